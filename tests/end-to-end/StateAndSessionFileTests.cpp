/*
 * Checks that the tool refuses broken, crafted or misplaced state and session files. Each refusal
 * must be one stderr line that names the file, with the expected exit code and no change to the
 * working folder. The cases are built from a state the tool itself saved and from an audio file,
 * so each differs from a usable file in one way. expectRefusedInOneLine writes each case, runs it
 * with a default or its own command line, then deletes it again. Two more tests pass file names
 * that are not UTF-8 through a shell and follow a console group through saving and loading.
 */
#include "BundleState.h"
#include "PluginHost.h"
#include "PluginSettings.h"
#include "RenderToolFixture.h"
#include "StateFile.h"

#include <sys/stat.h>

// Saved states and session files that the tool must refuse before any parser recurses
// into them, in one line naming the file, with the folder left as it was.
namespace
{
juce::MemoryBlock savedStateAround (const juce::MemoryBlock& pluginState)
{
    return pluginBlob ("<VST3PluginState><IComponent>" + pluginState.toBase64Encoding() + "</IComponent></VST3PluginState>");
}

juce::MemoryBlock fromText (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock withReplaced (const juce::MemoryBlock& block, const juce::String& from, const juce::String& to)
{
    // Reads the text between the blob's first 8 bytes and its last byte, edits it, and wraps the
    // result with pluginBlob again.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    return pluginBlob (text.replace (from, to));
}

/** What a case writes in place of a file: its bytes, or a FIFO that nothing will ever write. */
struct Contents
{
    juce::MemoryBlock bytes;
    // Checked before isMissing, so a FIFO wins if both are set; bytes are written only when
    // neither flag is set.
    bool isFifo = false;
    bool isMissing = false;
};

/** A file the tool must refuse: what it is, where it is written, the words the refusal
    names and, where the usual state or session command line does not reach it, its own. */
struct UnusableFile
{
    const char* what;
    juce::String name;
    Contents contents;
    // Every one of these must appear in the refusal line.
    juce::StringArray named;
    // When empty, expectRefusedInOneLine picks the usual --session or --state command line by the
    // file's suffix.
    juce::StringArray arguments = {};
    // Used only for states; session files are always expected to exit with 2.
    int exitCode = 1;
    // False where the refusal concerns an option rather than the file, so its path is not looked
    // for.
    bool namesThePath = true;
};

/** Broken, crafted and misplaced states and sessions, made from a state the tool saved and an audio file. */
std::vector<UnusableFile> unusableFiles (const juce::MemoryBlock& saved, const juce::MemoryBlock& audio)
{
    const auto deep = juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000);
    // JUCE's base64 text is the size, a dot, then the data, so this is the first data character; a
    // case below swaps it for another letter.
    const auto firstCharacter = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9)
                                    .fromFirstOccurrenceOf ("<IComponent>", false, false)
                                    .fromFirstOccurrenceOf (".", false, false)
                                    .substring (0, 1);
    juce::MemoryBlock pastItsEnd (saved);
    pastItsEnd.append ("tail", 4);
    const juce::MemoryBlock tooLarge (2 * 1024 * 1024, true);
    const auto track = R"({ "file": "in.wav" })";
    const auto* notUtf8 = "{ \"tracks\": [ { \"file\": \"in\xff.wav\" } ] }";

    return {
        { "text", "take.state", { fromText ("gain=3\n") }, { "not a saved state" } },
        { "cut short", "take.state", { juce::MemoryBlock (saved.getData(), saved.getSize() / 2) }, { "truncated" } },
        { "bytes past its end", "take.state", { pastItsEnd }, { "damaged" } },
        { "30000 levels deep", "take.state", { pluginBlob ("<VST3PluginState>" + deep + "</VST3PluginState>") }, { "unsafe" } },
        { "no component", "take.state", { pluginBlob ("<VST3PluginState/>") }, { "VST3" } },
        { "a negative base64 size", "take.state", { withReplaced (saved, "<IComponent>", "<IComponent>-1") }, { "base64" } },
        { "one base64 character changed", "take.state", { withReplaced (saved, "." + firstCharacter, "." + juce::String (firstCharacter == "A" ? "B" : "A")) }, { "damaged" } },
        { "another plug-in's state", "take.state", { savedStateAround (pluginBlob ("<OTHER/>")) }, { "another plug-in" } },
        { "a plug-in state nested too deep", "take.state", { savedStateAround (pluginBlob ("<PARAMETERS>" + deep + "</PARAMETERS>")) }, { "damaged" } },
        { "larger than a state can be", "take.state", { tooLarge }, { "larger" } },
        { "a FIFO", "take.state", { {}, true }, { "FIFO" } },
        { "missing", "take.state", { {}, false, true }, { "no such" } },
        { "a repeated key", "mix.json", { fromText (juce::String ("{ \"tracks\": [ ") + track + " ], \"tracks\": [] }") }, { "'tracks'", "repeated" } },
        { "a repeated key written with an escape", "mix.json", { fromText (R"({ "tracks": [ { "file": "in.wav", "gain": 1, "g\u0061in": 2 } ] })") }, { "'gain'", "line 1, column 46" } },
        { "a value after the document", "mix.json", { fromText (juce::String ("{ \"tracks\": [ ") + track + " ] }\n}") }, { "line 2, column 1" } },
        { "a number too long to add up", "mix.json", { fromText (R"({ "tracks": [ { "file": "in.wav", "gain": 7777777777777777777 } ] })") }, { "more than 18 digits", "line 1, column 61" } },
        { "nested too deep", "mix.json", { fromText ("{ \"tracks\": " + juce::String::repeatedString ("[", 100000)) }, { "nested deeper" } },
        { "a FIFO", "mix.json", { {}, true }, { "FIFO" } },
        { "a track name that is not UTF-8", "mix.json", { juce::MemoryBlock (notUtf8, std::strlen (notUtf8)) }, { "not UTF-8" } },
        { "a newline in its name", "take\nTWO.state", { {}, false, true }, { "no such" } },
        { "an audio file in place of a state, with --force", "take.wav", { audio }, { "not a saved state" }, { "--save-state", "take.wav", "--force" } },
        { "an option in place of a value", "x.wav", { audio }, { "--save-state needs a value", "'--force'" }, { "--save-state", "--force", "x.wav" }, 2, false },
        { "a joined option in place of a value", "x.wav", { audio }, { "--state needs a value", "'-j4'" }, { "--state", "-j4", "x.wav" }, 2, false },
    };
}
}

class StateAndSessionFileTests : public RenderToolFixture
{
protected:
    // A failed ASSERT here returns only from put; the caller still runs the tool and checks its
    // output.
    void put (const juce::File& file, const Contents& contents)
    {
        if (contents.isFifo)
        {
            ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
        }
        else if (! contents.isMissing)
        {
            ASSERT_TRUE (file.replaceWithData (contents.bytes.getData(), contents.bytes.getSize()));
        }
    }

    /** Writes the file, runs the tool on it and checks the refusal: one line naming the file,
        with the folder left as it was. */
    void expectRefusedInOneLine (const UnusableFile& c)
    {
        const auto file = work.getChildFile (c.name);
        put (file, c.contents);
        // Taken after the file is written, so the file is part of the snapshot and a refusal may
        // neither delete it nor add anything.
        const auto before = folderContents (work);
        const auto isSession = c.name.endsWith (".json");
        // A case's own arguments win. Otherwise a .json name runs as a session summed into
        // out.wav, and any other name runs as a --state for in.wav.
        const auto result = run (! c.arguments.isEmpty() ? c.arguments
                                 : isSession             ? juce::StringArray { "--session", c.name, "--sum", "out.wav" }
                                                         : juce::StringArray { "--state", c.name, "in.wav", "-o", "out.wav" });
        const auto line = result.err.trimEnd();

        EXPECT_EQ (result.exitCode, isSession ? 2 : c.exitCode) << c.what;
        EXPECT_FALSE (line.containsChar ('\n')) << c.what << ": " << line;
        // The path must be followed by ": ". A newline in the path is expected printed as a
        // backslash and n, so the message stays on one line.
        EXPECT_TRUE (line.isNotEmpty() && (! c.namesThePath || line.contains (file.getFullPathName().replace ("\n", "\\n") + ": "))) << c.what << ": " << line;

        for (const auto& name : c.named)
            EXPECT_TRUE (line.contains (name)) << c.what << ": " << line << " (should name " << name << ")";

        EXPECT_TRUE (folderContents (work) == before) << c.what;
        // Removed so that a later case with the same name starts from nothing; missing cases have
        // no file to delete.
        file.deleteFile();
    }
};

TEST_F (StateAndSessionFileTests, UnusableStateAndSessionFilesAreRefusedInOneLineWithNothingWritten)
{
    writeInput ("in.wav", 2, 48000.0, 16);
    // The tool writes its own state here, and the crafted cases are derived from it. It is deleted
    // before the cases run so that it is not part of any snapshot.
    ASSERT_EQ (run ({ "--save-state", "saved.state" }).exitCode, 0);
    juce::MemoryBlock saved;
    ASSERT_TRUE (work.getChildFile ("saved.state").loadFileAsData (saved));
    ASSERT_TRUE (work.getChildFile ("saved.state").deleteFile());
    juce::MemoryBlock audio;
    // These audio bytes are written where a state or a value is expected.
    ASSERT_TRUE (work.getChildFile ("in.wav").loadFileAsData (audio));

    for (const auto& c : unusableFiles (saved, audio))
        expectRefusedInOneLine (c);
}

TEST_F (StateAndSessionFileTests, NamesThatAreNotUtf8AreRefusedBeforeAnythingIsWritten)
{
    writeInput ("in.wav", 2, 48000.0, 16);
    const auto before = folderContents (work);

    // Through a shell, which alone passes such bytes on as they are.
    for (const auto* arguments : { "in.wav -o \"$(printf 'out\\377.wav')\"", "--save-state \"$(printf 'take\\377.state')\"",
                                   "--force \"$(printf 'in\\300.wav')\"" })
    {
        juce::ChildProcess process;
        // The shell changes into the working folder, replaces itself with the tool and merges
        // stderr into stdout, which readAllProcessOutput reads.
        ASSERT_TRUE (process.start (juce::StringArray { "/bin/sh", "-c", "cd '" + work.getFullPathName() + "' && exec '" + tool.getFullPathName() + "' " + arguments + " 2>&1" }));
        const auto line = process.readAllProcessOutput().trimEnd();
        ASSERT_TRUE (process.waitForProcessToFinish (toolTimeoutMs));

        EXPECT_EQ (process.getExitCode(), 2u) << arguments;
        EXPECT_FALSE (line.containsChar ('\n')) << line;
        // The refusal must show the bad byte as a \x escape.
        EXPECT_TRUE (line.contains ("\\x") && line.contains ("not valid UTF-8")) << line;
        EXPECT_TRUE (folderContents (work) == before) << arguments;
    }
}

TEST_F (StateAndSessionFileTests, AStatesConsoleGroupIsSavedAgainButLinksNoInstanceOfTheTool)
{
    const auto grouped = work.getChildFile ("grouped.state");
    // A state whose parameters carry group "3" and a drive of 5.0.
    const auto state = savedStateAround (pluginBlob ("<PARAMETERS group=\"3\"><PARAM id=\"drive\" value=\"5.0\"/></PARAMETERS>"));
    ASSERT_TRUE (grouped.replaceWithData (state.getData(), state.getSize()));

    // Rendering with --noise and saving again must still carry the group into the written state.
    ASSERT_EQ (run ({ "--state", "grouped.state", "--noise", "2", "--save-state", "again.state" }).exitCode, 0);
    juce::MemoryBlock saved;
    ASSERT_TRUE (work.getChildFile ("again.state").loadFileAsData (saved));
    EXPECT_TRUE (StateFile::namesConsoleGroup (saved));

    // Instances that render keep the settings but leave the group, so that tracks with
    // settings of their own cannot hand them to each other.
    std::unique_ptr<juce::AudioPluginInstance> loaded;
    const auto loading = PluginHost::load (bundle, 48000.0, 512, loaded);
    ASSERT_TRUE (loading.wasOk()) << loading.getErrorMessage();
    PluginSettings settings;
    settings.setStateFile (grouped);
    ASSERT_TRUE (settings.loadState (*loaded).wasOk());

    juce::MemoryBlock rendering;
    loaded->getStateInformation (rendering);
    // The group is gone from the live instance's state, while drive keeps its value and reads
    // "5.00".
    EXPECT_FALSE (StateFile::namesConsoleGroup (rendering));
    EXPECT_EQ (PluginHost::findParameter (*loaded, "Drive")->getCurrentValueAsText(), "5.00");
}
