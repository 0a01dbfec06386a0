/*
 * Checks the two pan laws at fixed pan positions from -100 (left) to 100 (right). For mono, left
 * is cos and right is sin of (pan + 100) / 200 · π/2. For example, pan 50 gives 0.375π, and the
 * two gains' squares always sum to one. For stereo, the side away from the pan is scaled by 1 -
 * |pan|/100, and the near side stays at 1.
 */
#include "PanLaw.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (PanLawTests, ConstantPowerForMonoAndBalanceForStereo)
{
    const auto minus3dB = std::sqrt (0.5);
    const struct
    {
        double pan;
        // Each expected law is given as its left and right gains.
        PanLaw mono, stereo;
    } cases[] {
        // clang-format off
        { 0.0,    { minus3dB, minus3dB }, { 1.0, 1.0 } },
        { -100.0, { 1.0, 0.0 },           { 1.0, 0.0 } },
        { 100.0,  { 0.0, 1.0 },           { 0.0, 1.0 } },
        { 50.0,   { std::cos (0.375 * juce::MathConstants<double>::pi), std::sin (0.375 * juce::MathConstants<double>::pi) }, { 0.5, 1.0 } },
        { -25.0,  { std::cos (0.1875 * juce::MathConstants<double>::pi), std::sin (0.1875 * juce::MathConstants<double>::pi) }, { 1.0, 0.75 } },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        const auto mono = PanLaw::forMono (c.pan);
        const auto stereo = PanLaw::forStereo (c.pan);
        EXPECT_NEAR (mono.left, c.mono.left, 1.0e-12) << c.pan;
        EXPECT_NEAR (mono.right, c.mono.right, 1.0e-12) << c.pan;
        // This is the constant-power rule: at every pan, the two mono gains' squares sum to one.
        EXPECT_NEAR (mono.left * mono.left + mono.right * mono.right, 1.0, 1.0e-12) << c.pan;
        // The balance gains are simple ratios, so they are compared exactly and not within a
        // tolerance.
        EXPECT_DOUBLE_EQ (stereo.left, c.stereo.left) << c.pan;
        EXPECT_DOUBLE_EQ (stereo.right, c.stereo.right) << c.pan;
    }
}
