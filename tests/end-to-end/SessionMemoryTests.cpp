#include "RenderToolFixture.h"

// A session's memory goes with -j, not with its tracks: hundreds of short tracks render
// under an address-space limit that a few hundred live instances of the plug-in exceed.

namespace
{
constexpr int numTracks = 300;
constexpr int addressSpaceKilobytes = 400 * 1024;
}

class SessionMemoryTests : public RenderToolFixture
{
protected:
    void writeSessionOfShortTracks (int count)
    {
        juce::StringArray tracks;

        for (int i = 0; i < count; ++i)
        {
            const auto name = "t" + juce::String (i) + ".wav";
            writeInput (name, 1, 48000.0, 16, 0.01);
            tracks.add ("{ \"file\": \"" + name + "\" }");
        }

        ASSERT_TRUE (work.getChildFile ("session.json").replaceWithText ("{ \"tracks\": [ " + tracks.joinIntoString (", ") + " ], \"bus\": { \"file\": \"mix.wav\" } }"));
    }

    /** Runs the tool on the session under a shell's limit; its exit code and what it said. */
    std::pair<juce::uint32, juce::String> runLimited (const juce::String& limit, const juce::String& arguments)
    {
        juce::ChildProcess process;
        EXPECT_TRUE (process.start (juce::StringArray { "/bin/sh", "-c",
                                                        "cd '" + work.getFullPathName() + "' && ulimit " + limit
                                                            + " && exec \"$0\" --session session.json -q -j 2 " + arguments + " 2>&1",
                                                        tool.getFullPathName() }));
        auto output = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (toolTimeoutMs));
        return { process.getExitCode(), output };
    }
};

TEST_F (SessionMemoryTests, ManyTracksRenderUnderAMemoryLimit)
{
    writeSessionOfShortTracks (numTracks);
    const auto [exitCode, output] = runLimited ("-v " + juce::String (addressSpaceKilobytes), {});
    EXPECT_EQ (exitCode, 0u) << output;
    EXPECT_EQ (readAudio (work.getChildFile ("mix.wav")).samples.getNumSamples(), 480);
}

TEST_F (SessionMemoryTests, MoreStemsThanTheSystemLetsBeOpenAreRefusedBeforeRendering)
{
    // Each stem stays open until all take their names, so the limit is checked first.
    writeSessionOfShortTracks (40);
    const auto [exitCode, output] = runLimited ("-n 64", "--stems stems");
    EXPECT_EQ (exitCode, 1u) << output;
    EXPECT_EQ (output.trim(), "morvane-render: --stems: 40 stems would keep 80 files open at once, more than this system allows (64, ulimit -n)");
    EXPECT_FALSE (work.getChildFile ("stems").exists());
    EXPECT_FALSE (work.getChildFile ("mix.wav").exists());
}
