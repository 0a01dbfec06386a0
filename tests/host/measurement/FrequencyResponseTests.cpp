/*
 * Measures frequency response through SampleFunctionPlugin, whose gain is known beforehand, at 48
 * kHz. Each test builds a measuring instance, runs FrequencyResponse::measure, and reads one gain
 * list per side, each holding one value for every frequency in getFrequencies.
 */
#include "FrequencyResponse.h"
#include "SampleFunctionPlugin.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
}

TEST (FrequencyResponseTests, EachSideReadsItsOwnGainAtEveryFrequency)
{
    // Left halves each sample, and 20 log10 (0.5) is -6.0206 dB. Right doubles it, and 20 log10
    // (2) is +6.0206 dB. The same gain is expected at every frequency.
    const auto instance = SampleFunctionPlugin::measuring ([] (float x) { return 0.5f * x; }, [] (float x) { return 2.0f * x; }, sampleRate);
    FrequencyResponse response (sampleRate);
    const auto gains = response.measure (*instance);

    const auto& frequencies = response.getFrequencies();

    for (size_t side = 0; side < 2; ++side)
    {
        ASSERT_EQ (gains[side].size(), frequencies.size());

        for (size_t i = 0; i < frequencies.size(); ++i)
            EXPECT_NEAR (gains[side][i], side == 0 ? -6.0206 : 6.0206, 0.001) << "side " << side << " at " << frequencies[i] << " Hz";
    }
}

// The response is half the difference of a positive and a negative impulse's, in which
// even-order saturation cancels.
TEST (FrequencyResponseTests, EvenOrderSaturationLeavesTheResponseFlat)
{
    // For an impulse of height a, the left side gives a + 10a² and, for -a, gives -a + 10a². Half
    // their difference is a, so the gain reads 0 dB. The right side passes samples through
    // unchanged.
    const auto instance = SampleFunctionPlugin::measuring ([] (float x) { return x + 10.0f * x * x; }, [] (float x) { return x; }, sampleRate);
    FrequencyResponse response (sampleRate);
    const auto gains = response.measure (*instance);

    for (const auto& side : gains)
        for (const auto gain : side)
            EXPECT_NEAR (gain, 0.0, 0.001);
}
