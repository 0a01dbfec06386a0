/*
 * Checks that DryDelay::processPair, which delays two channels in one call, gives the same bits as
 * calling process once for each channel. It covers several delays, block sizes and a change of
 * delay between blocks.
 */
#include "DryDelay.h"
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (DryDelayTests, PairInOnePassMatchesEachChannelAlone)
{
    // Whole and fractional delays, none, and a change of delay between blocks.
    for (const auto delay : { 0.0f, 1.0f, 3.4f, 7.9f })
    {
        DryDelay pair, single;
        pair.prepare (2, 16.0f);
        single.prepare (2, 16.0f);
        juce::Random random (7);

        // The blocks run one after another on the same delays, so each continues from the last.
        // The sizes include 1 and 0, and the 300-sample block switches to a delay of 2.5.
        for (const auto n : { 64, 1, 0, 300 })
        {
            const auto blockDelay = n == 300 ? 2.5f : delay;
            pair.setDelay (blockDelay);
            single.setDelay (blockDelay);
            std::vector<float> left ((size_t) n), right ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = random.nextFloat() - 0.5f;
                // Index 20 exists only in the 64- and 300-sample blocks, so the infinity reaches
                // the right channel only there.
                right[(size_t) i] = i == 20 ? std::numeric_limits<float>::infinity() : random.nextFloat();
            }

            auto expectedLeft = left, expectedRight = right;
            single.process (expectedLeft.data(), n, 0);
            single.process (expectedRight.data(), n, 1);
            pair.processPair (left.data(), right.data(), n);

            // Compared bit for bit, as an infinity turns some samples into NaN.
            const auto sameBits = [] (const std::vector<float>& a, const std::vector<float>& b) {
                // The empty check keeps memcmp from being called on the buffers of the zero-length
                // block.
                return a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
            };

            EXPECT_TRUE (sameBits (left, expectedLeft)) << delay << ", block " << n;
            EXPECT_TRUE (sameBits (right, expectedRight)) << delay << ", block " << n;
        }
    }
}
