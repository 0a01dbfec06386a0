/*
 * Runs the render tool against a home folder that holds a copy of the build's factory presets. It
 * checks that --preset gives the same result whether it is given a name or a path, and that
 * --list-presets prints each preset with its path. It also checks that damaged, foreign, over-deep
 * or non-regular preset files and unknown names are refused with one error line and nothing
 * written. SetUp must point HOME at the copy before any run, and TearDown puts the old value back.
 */
#include "BundleState.h"
#include "FactoryPresets.h"
#include "PresetFile.h"
#include "RenderToolFixture.h"

#include <sys/stat.h>

// --preset and --list-presets, with the factory presets the build writes in a home of the
// test's own.
namespace
{
const juce::File factoryPresetFolder { MORVANE_TEST_FACTORY_PRESETS };
}

class PresetOptionTests : public RenderToolFixture
{
protected:
    // Read when the fixture is built, before SetUp changes HOME, so TearDown can restore the
    // caller's value.
    const juce::String realHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    void SetUp() override
    {
        RenderToolFixture::SetUp();
        const auto home = work.getChildFile ("home");
        // The copy sits where the tool looks up presets by name under HOME. If the copy fails, the
        // assertion ends SetUp before HOME is changed.
        ASSERT_TRUE (factoryPresetFolder.copyDirectoryTo (home.getChildFile (".vst3/presets/Tessivo/Morvane Analog Console")));
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("HOME", realHome.toRawUTF8(), 1);
        RenderToolFixture::TearDown();
    }

    juce::MemoryBlock bytesOf (const juce::String& name) const
    {
        juce::MemoryBlock bytes;
        // A missing file fails the test but still returns an empty block, so the comparisons that
        // follow still run.
        EXPECT_TRUE (work.getChildFile (name).loadFileAsData (bytes));
        return bytes;
    }
};

TEST_F (PresetOptionTests, ANameRendersAsItsFileDoesAndTheListShowsEveryPreset)
{
    writeInput ("in.wav", 2, 48000.0, 24);
    const auto file = factoryPresetFolder.getChildFile ("Drum Bus Punch.vstpreset").getFullPathName();

    ASSERT_EQ (run ({ "in.wav", "--preset", "Drum Bus Punch", "-o", "by-name.wav", "-q" }).exitCode, 0);
    ASSERT_EQ (run ({ "in.wav", "--preset", file, "-o", "by-file.wav", "-q" }).exitCode, 0);
    ASSERT_EQ (run ({ "in.wav", "-o", "defaults.wav", "-q" }).exitCode, 0);

    // Equal bytes from the name and the path show the name resolved to that very file, and
    // differing from the defaults shows the preset changed the sound.
    EXPECT_EQ (bytesOf ("by-name.wav"), bytesOf ("by-file.wav"));
    EXPECT_NE (bytesOf ("by-name.wav"), bytesOf ("defaults.wav"));

    const auto listed = run ({ "--list-presets" });
    EXPECT_EQ (listed.exitCode, 0);

    // Each entry must print as "name: description", with its path indented four spaces on the next
    // line, under the test's own home.
    for (const auto& preset : factoryPresets)
        EXPECT_TRUE (listed.out.contains (juce::String (preset.name) + ": " + preset.description + "\n    " + work.getFullPathName() + "/home/"))
            << listed.out;
}

TEST_F (PresetOptionTests, UnusablePresetsAreRefusedInOneLineWithNothingWritten)
{
    writeInput ("in.wav", 2, 48000.0, 16);
    PresetFile good;
    ASSERT_TRUE (PresetFile::read (factoryPresetFolder.getChildFile ("Bass Weight.vstpreset"), good).wasOk());

    const auto withState = [&good] (const juce::MemoryBlock& state) {
        auto preset = good;
        preset.state = state;
        return preset.toBytes();
    };
    auto otherClass = good.toBytes();
    // Rewrites the byte at offset 8 of an otherwise good file, which the first case expects the
    // tool to report as another plug-in's class.
    otherClass[8] = '0';
    auto damagedList = good.toBytes();
    // Dropping the last 10 bytes leaves a chunk list that ends short.
    damagedList.setSize (damagedList.getSize() - 10);
    // 30000 tags each opened inside the last, which the tool must refuse as unsafe rather than
    // parse.
    const auto deep = juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* named;
    } cases[] {
        { "another plug-in's class", otherClass, "another plug-in" },
        { "a damaged chunk list", damagedList, "chunk list" },
        { "a state nested 30000 deep", withState (pluginBlob ("<PARAMETERS>" + deep + "</PARAMETERS>")), "unsafe" },
        { "another plug-in's state", withState (pluginBlob ("<OTHER/>")), "another plug-in" },
        { "a state that is no state", withState (juce::MemoryBlock ("hello", 5)), "not a saved state" },
    };

    for (const auto& c : cases)
    {
        const auto file = work.getChildFile ("take.vstpreset");
        // Written before the snapshot, so the folder check can only catch a change the run itself
        // made.
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto before = folderContents (work);
        const auto result = run ({ "in.wav", "--preset", "take.vstpreset", "-o", "out.wav" });
        const auto line = result.err.trimEnd();

        EXPECT_EQ (result.exitCode, 1) << c.what;
        EXPECT_FALSE (line.containsChar ('\n')) << c.what << ": " << line;
        // The single line must begin with the preset file's full path and a colon, then name the
        // cause.
        EXPECT_TRUE (line.contains (file.getFullPathName() + ": ") && line.contains (c.named)) << c.what << ": " << line;
        EXPECT_TRUE (folderContents (work) == before) << c.what;
    }

    // A named pipe carries a preset's name but is not a regular file, and the tool must refuse it
    // with exit code 1.
    ASSERT_EQ (::mkfifo (work.getChildFile ("pipe.vstpreset").getFullPathName().toRawUTF8(), 0644), 0);
    const auto fromPipe = run ({ "in.wav", "--preset", "pipe.vstpreset", "-o", "out.wav" });
    EXPECT_EQ (fromPipe.exitCode, 1);
    EXPECT_TRUE (fromPipe.err.contains ("not a regular file")) << fromPipe.err;

    const auto unknown = run ({ "in.wav", "--preset", "No Such Preset", "-o", "out.wav" });
    // An unknown name is a usage error with exit code 2, unlike the 1 that a bad file gets, and
    // the message points to --list-presets.
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.err.contains ("no preset named 'No Such Preset'") && unknown.err.contains ("--list-presets")) << unknown.err;
    EXPECT_FALSE (work.getChildFile ("out.wav").exists());
}
