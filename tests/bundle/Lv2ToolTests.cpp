#include "RenderToolFixture.h"

#include <cstdlib>

// The built LV2 in Debian's LV2 tools: lv2_validate and lv2info read its description, lv2file
// (a host that does not bound its blocks) renders through it.

namespace
{
const juce::File lv2Bundle { MORVANE_TEST_LV2_BUNDLE };
const juce::String lv2Uri { MORVANE_TEST_LV2_URI };

/** Runs a program to its end; its stdout and stderr together. */
ToolRun runProgram (const juce::StringArray& command)
{
    juce::ChildProcess process;
    ToolRun result;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    result.out = process.readAllProcessOutput();
    EXPECT_TRUE (process.waitForProcessToFinish (toolTimeoutMs));
    result.exitCode = (int) process.getExitCode();
    return result;
}

} // namespace

class Lv2Test : public RenderToolFixture
{
protected:
    void SetUp() override
    {
        RenderToolFixture::SetUp();
        ASSERT_TRUE (lv2Bundle.isDirectory()) << lv2Bundle.getFullPathName();
        // The LV2 hosts find the plug-in here and nowhere else.
        ::setenv ("LV2_PATH", lv2Bundle.getParentDirectory().getFullPathName().toRawUTF8(), 1);
    }
};

TEST_F (Lv2Test, DescriptionPassesLv2ValidateWithoutErrorsOrWarnings)
{
    // lv2_validate splits file names at blanks, so it reads copies from a folder without any.
    juce::StringArray command { "lv2_validate" };

    for (const auto& file : lv2Bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
    {
        const auto copy = work.getChildFile (file.getFileName());
        ASSERT_TRUE (file.copyFileTo (copy));
        command.add (copy.getFullPathName());
    }

    ASSERT_EQ (command.size(), 4) << command.joinIntoString (" ");
    const auto result = runProgram (command);

    EXPECT_EQ (result.exitCode, 0) << result.out;
    EXPECT_TRUE (result.out.contains ("Found 0 errors among")) << result.out;
    EXPECT_FALSE (result.out.contains ("Skipping file " + work.getFullPathName())) << result.out;
    EXPECT_FALSE (result.out.containsIgnoreCase ("warning")) << result.out;
}

TEST_F (Lv2Test, HostsShowTheSupportAddressAsMail)
{
    const auto result = runProgram ({ "lv2info", lv2Uri });
    ASSERT_EQ (result.exitCode, 0) << result.out;
    EXPECT_TRUE (result.out.contains ("Author Email:      mailto:support@tessivo.com")) << result.out;
}

struct Lv2FileCase
{
    const char* name;
    double sampleRate;
    juce::StringArray hostArguments;

    // The same settings as the renderer takes them.
    juce::StringArray renderArguments = {};
};

class Lv2FileRender : public Lv2Test, public ::testing::WithParamInterface<Lv2FileCase>
{
};

// lv2file offers no bounded block length; the plug-in takes its blocks anyway and sounds as in
// the renderer, to the last bit of the 32-bit float samples. Its -p sets a setting's control
// port by the port's symbol, as the renderer's own option sets the setting. lv2file clips its
// output at full scale, so the renders stay below it.
TEST_P (Lv2FileRender, EqualsTheRenderersVst3Render)
{
    const auto& testCase = GetParam();
    const auto input = writeInput ("in.wav", 2, testCase.sampleRate, 32, 0.5);

    juce::StringArray render { "--plugin", bundle.getFullPathName(), "--bits", "32", "-o", "vst3.wav", input.getFullPathName() };
    render.addArray (testCase.renderArguments);
    const auto vst3 = run (render);
    ASSERT_EQ (vst3.exitCode, 0) << vst3.err;

    juce::StringArray command { "lv2file", "-i", input.getFullPathName(), "-o", work.getChildFile ("lv2.wav").getFullPathName() };
    command.addArray (testCase.hostArguments);
    command.add (lv2Uri);
    const auto lv2 = runProgram (command);
    ASSERT_EQ (lv2.exitCode, 0) << lv2.out;

    const auto expected = readAudio (work.getChildFile ("vst3.wav"));
    const auto actual = readAudio (work.getChildFile ("lv2.wav"));
    ASSERT_TRUE (actual.isFloat) << actual.bitDepth;
    ASSERT_EQ (actual.samples.getNumChannels(), 2);
    ASSERT_EQ (actual.samples.getNumSamples(), expected.samples.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < actual.samples.getNumSamples(); ++i)
            ASSERT_EQ (actual.samples.getSample (channel, i), expected.samples.getSample (channel, i)) << "channel " << channel << ", frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Blocks,
                          Lv2FileRender,
                          ::testing::Values (Lv2FileCase { "DefaultBlocks", 48000.0, {} },
                                             Lv2FileCase { "OddBlocks", 44100.0, { "-b", "333" } },
                                             Lv2FileCase { "LongBlocks", 96000.0, { "-b", "20000" } },
                                             Lv2FileCase { "Channel", 48000.0, { "-p", "channel:9" }, { "--channel", "10" } },
                                             Lv2FileCase { "Drive", 48000.0, { "-p", "drive:6" }, { "--drive", "6" } },
                                             Lv2FileCase { "Type", 48000.0, { "-p", "type:3" }, { "--type", "W" } },
                                             Lv2FileCase { "Output", 48000.0, { "-p", "output:-6.5" }, { "--output", "-6.5" } },
                                             Lv2FileCase { "Oversample", 44100.0, { "-p", "oversample:2" }, { "--oversample", "4x" } },
                                             Lv2FileCase { "Mix", 48000.0, { "-p", "mix:35" }, { "--mix", "35" } },
                                             Lv2FileCase { "Together", 48000.0, { "-p", "channel:20", "-p", "drive:9.5", "-p", "type:4", "-p", "oversample:1", "-p", "mix:70", "-p", "output:-6", "-b", "777" }, { "--channel", "21", "--drive", "9.5", "--type", "T", "--oversample", "2x", "--mix", "70", "--output", "-6" } }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
