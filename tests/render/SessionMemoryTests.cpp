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
};

TEST_F (SessionMemoryTests, ManyTracksRenderUnderAMemoryLimit)
{
    juce::StringArray tracks;

    for (int i = 0; i < numTracks; ++i)
    {
        const auto name = "t" + juce::String (i) + ".wav";
        writeInput (name, 1, 48000.0, 16, 0.01);
        tracks.add ("{ \"file\": \"" + name + "\" }");
    }

    ASSERT_TRUE (work.getChildFile ("session.json").replaceWithText ("{ \"tracks\": [ " + tracks.joinIntoString (", ") + " ], \"bus\": { \"file\": \"mix.wav\" } }"));

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "/bin/sh", "-c",
                                                    "cd '" + work.getFullPathName() + "' && ulimit -v " + juce::String (addressSpaceKilobytes)
                                                        + " && exec \"$0\" --session session.json -q -j 2 2>&1",
                                                    tool.getFullPathName() }));
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (toolTimeoutMs));
    EXPECT_EQ (process.getExitCode(), 0u) << output;
    EXPECT_EQ (readAudio (work.getChildFile ("mix.wav")).samples.getNumSamples(), 480);
}
