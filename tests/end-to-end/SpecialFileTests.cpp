/*
 * Runs the tool on names that are not regular files and kills it in the middle of a render. It
 * checks the exit status, that the message is a single line, and that the watched folder keeps the
 * same contents. The first test shares one set of FIFOs across all cases and compares the folder
 * after each run. The second starts the tool in the background, waits for it to write, then kills
 * it.
 */
#include "RenderToolFixture.h"

#include <csignal>
#include <thread>

// What an unattended batch meets besides audio files: names that are not regular files,
// which must be refused at once rather than waited on, and a kill that must leave the
// output folder as it was.

class SpecialFileTests : public RenderToolFixture
{
};

TEST_F (SpecialFileTests, NamesThatAreNotRegularFilesAreRefusedWithoutWaiting)
{
    struct Case
    {
        juce::StringArray arguments;
        int exitStatus;
        const char* message;
    };

    // Nothing ever writes to these FIFOs, so a tool that opened one before checking its type would
    // block and the case would hang. A session file that is itself a FIFO exits 2, while a valid
    // session whose track is a FIFO exits 1.
    const Case cases[] {
        // clang-format off
        { { "pipe.wav" },                                 1, "pipe.wav: is a FIFO (named pipe), not a regular file" },
        { { "--info", "pipe.wav" },                       1, "pipe.wav: is a FIFO (named pipe), not a regular file" },
        { { "--dry-run", "pipe.wav" },                    1, "pipe.wav: is a FIFO (named pipe), not a regular file" },
        { { "--info", "/dev/zero" },                      1, "/dev/zero: is a device, not a regular file" },
        { { "--session", "pipe.json", "--print" },        2, "pipe.json: is a FIFO (named pipe), not a regular file" },
        { { "--session", "piped.json", "--print" },       1, "track 1 'pipe.wav': " },
        { { "--session", "piped.json" },                  1, "pipe.wav: is a FIFO (named pipe), not a regular file" },
        { { "--console", "in.wav", "pipe.wav", "--sum", "mix.wav" }, 1, "pipe.wav: is a FIFO (named pipe), not a regular file" },
        // clang-format on
    };

    writeInput ("in.wav", 2, 48000.0, 16, 0.02);
    ASSERT_EQ (::mkfifo (work.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::mkfifo (work.getChildFile ("pipe.json").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (work.getChildFile ("piped.json").replaceWithText (R"({ "tracks": [ { "file": "pipe.wav" } ], "bus": { "file": "mix.wav" } })"));
    // Taken after the FIFOs and piped.json exist, so only what a run adds or removes shows up.
    const auto before = folderContents (work);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = run (c.arguments);
        EXPECT_EQ (result.exitCode, c.exitStatus);
        EXPECT_TRUE (result.err.contains (c.message)) << result.err;
        // Once trailing whitespace is trimmed, no newline may remain, so the refusal is exactly
        // one line.
        EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << result.err;
        EXPECT_EQ (folderContents (work), before);
    }
}

TEST_F (SpecialFileTests, KillMidRenderLeavesTheOutputFolderAsItWas)
{
    const auto output = work.getChildFile ("out");
    ASSERT_TRUE (output.createDirectory());
    // The input is endless so the render cannot finish before the kill arrives.
    ASSERT_TRUE (writeEndlessInput (work.getChildFile ("in.wav"), 48000.0));
    // An existing output that --force would overwrite; the kill must leave it as it was.
    writeInput ("out/in.wav", 1, 48000.0, 16, 0.01);
    const auto before = folderContents (output);

    const auto pid = start ({ "--oversample", "16x", "--force", "-o", "out/in.wav", "in.wav" });
    ASSERT_GT (pid, 0);

    ASSERT_TRUE (waitUntilWriting (pid, output));
    int status = 0;
    ::kill (pid, SIGKILL);
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    // Confirms the tool died from the signal rather than exiting on its own.
    EXPECT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (folderContents (output), before);
}
