#include "BrownNoise.h"
#include <gtest/gtest.h>

TEST (BrownNoiseTests, SegmentsAreNormalisedAndContinueTheIntegrator)
{
    constexpr juce::int64 seed = 99;
    BrownNoise noise { juce::Random (seed) };
    juce::Random mirror (seed);

    // The first segment: a start value and 20000 steps from the same uniform source.
    for (int i = 0; i < 20001; ++i)
        mirror.nextFloat();

    float lowest = 1.0f, highest = -1.0f;

    for (int i = 0; i < 20001; ++i)
    {
        const auto sample = noise.getNextSample();
        lowest = std::min (lowest, sample);
        highest = std::max (highest, sample);
    }

    EXPECT_FLOAT_EQ (lowest, -0.8f);
    EXPECT_FLOAT_EQ (highest, 0.8f);

    // The integrator, step by step, from juce::Random itself.
    {
        juce::Random steps (seed);
        auto previous = steps.nextFloat();
        ASSERT_EQ (noise.getRawBuffer().front(), previous);

        for (size_t i = 1; i < 20001; ++i)
        {
            previous = (2.0f * steps.nextFloat() + 0.95f * previous) - 1.0f;
            ASSERT_EQ (noise.getRawBuffer()[i], previous) << "step " << i;
        }
    }

    const auto lastRaw = noise.getRawBuffer().back();
    const auto firstSegmentMinimum = noise.getMinValue();

    // Call 20002 refills: the new segment starts at the last raw value plus a uniform offset.
    const auto next = noise.getNextSample();
    EXPECT_GE (next, -0.8f);
    EXPECT_LE (next, 0.8f);
    ASSERT_EQ (noise.getRawBuffer().size(), 20001u);
    EXPECT_EQ (noise.getRawBuffer().front(), mirror.nextFloat() + lastRaw);
    EXPECT_NE (noise.getMinValue(), firstSegmentMinimum);

    // Skipping hands out exactly what getNextSample would have.
    BrownNoise skipped { juce::Random (5) }, stepped { juce::Random (5) };
    skipped.skip (45000);
    for (int i = 0; i < 45000; ++i)
        stepped.getNextSample();
    EXPECT_EQ (skipped.getNextSample(), stepped.getNextSample());
}
