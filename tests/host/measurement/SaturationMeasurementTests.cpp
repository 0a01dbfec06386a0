/*
 * Checks the saturation measurement on a plug-in that hard-clips its left side and cleanly cuts
 * its right. For each level from getLevels, the clean side must follow the level 6 dB lower with
 * no distortion. The clipped side must stay clean under its clip point and show lost level and
 * strong distortion from full scale up.
 */
#include "SampleFunctionPlugin.h"
#include "SaturationMeasurement.h"

#include <gtest/gtest.h>

// The left side clips at half scale (-6.02 dBFS); the right is a clean 6 dB cut.
TEST (SaturationMeasurementTests, ClippingShowsAsDistortionAndALowerFundamental)
{
    constexpr double sampleRate = 48000.0;
    // jlimit holds left samples within ±0.5, the -6.02 dBFS named above; right samples are halved.
    const auto instance = SampleFunctionPlugin::measuring ([] (float x) { return juce::jlimit (-0.5f, 0.5f, x); },
                                                           [] (float x) { return 0.5f * x; }, sampleRate);
    SaturationMeasurement saturation (sampleRate);
    const auto sides = saturation.measure (*instance);
    const auto& levels = saturation.getLevels();

    for (size_t i = 0; i < levels.size(); ++i)
    {
        const auto level = levels[i];
        const auto& clipped = sides[0];
        const auto& clean = sides[1];

        EXPECT_NEAR (clean.outputDecibels[i], level - 6.0206, 0.01) << level << " dBFS";
        EXPECT_LT (clean.distortionDecibels[i], -90.0) << level << " dBFS";

        // At -7 dBFS and below, the peak stays under the clip point, so the left side passes
        // unchanged.
        if (level <= -7.0)
        {
            EXPECT_NEAR (clipped.outputDecibels[i], level, 0.01) << level << " dBFS";
            EXPECT_LT (clipped.distortionDecibels[i], -90.0) << level << " dBFS";
        }
        else if (level >= 0.0)
        {
            // From 0 dBFS up, clipping takes away more than 1 dB of fundamental and puts
            // distortion above -30 dB.
            EXPECT_LT (clipped.outputDecibels[i], level - 1.0) << level << " dBFS";
            EXPECT_GT (clipped.distortionDecibels[i], -30.0) << level << " dBFS";
        }
    }
}
