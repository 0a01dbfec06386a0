/*
 * Checks the oversampled saturation against a plain chain built from JUCE oversampling.
 * StereoSaturator::processOversampled runs with StereoOversampler on one side, and
 * makeJuceOversampling with saturatePlainly on the other. Each side has its own SmoothedValue for
 * the console type, ramped identically, so the type moves within blocks on both. Every factor,
 * channel count and type is run over 80 blocks.
 */
#include "FastTanh.h"
#include "OversamplingProgramme.h"
#include "ReferenceChain.h"
#include "StereoOversampler.h"
#include "StereoSaturator.h"
#include <gtest/gtest.h>

TEST (OversampledSaturationTests, MatchesJuceOversamplingWithStdTanhAtEveryFactorAndType)
{
    constexpr int maximumBlock = 64;

    for (int stages = 1; stages <= 4; ++stages)
        for (const auto channels : { 1, 2 })
            for (int type = 0; type < 5; ++type)
            {
                SCOPED_TRACE (testing::Message() << (1 << stages) << "x, " << channels << " channel(s), type " << type);

                StereoOversampler oversampler (stages);
                oversampler.prepare (maximumBlock);
                StereoSaturator saturator;
                // The saturator works on the oversampled buffer, so it needs the factor times the
                // largest block.
                saturator.prepare (oversampler.getFactor() * maximumBlock);
                const auto plain = makeJuceOversampling (channels, stages, maximumBlock);

                juce::SmoothedValue<float> ourType, theirType;

                for (auto* t : { &ourType, &theirType })
                {
                    // 0.0002 s at 48 kHz is 9.6 samples, which SmoothedValue takes as nine steps.
                    t->reset (48000.0, 0.0002);
                    t->setCurrentAndTargetValue ((float) type);
                }

                juce::int64 position = 0;
                float worst = 0.0f;

                for (int block = 0; block < 80; ++block)
                {
                    // Type automation: a ramp of nine steps to the next type, now and then.
                    if (block % 7 == 3)
                        for (auto* t : { &ourType, &theirType })
                            t->setTargetValue ((float) ((type + block) % 5));

                    const auto length = blockSizes[(size_t) block % blockSizes.size()];
                    juce::AudioBuffer<float> ours (channels, length), theirs (channels, length);
                    fillProgramme (ours, position);
                    theirs.makeCopyOf (ours);
                    position += length;

                    auto* left = ours.getWritePointer (0);
                    auto* right = channels > 1 ? ours.getWritePointer (1) : nullptr;
                    saturator.processOversampled (oversampler, left, right, length, channels, ourType);

                    juce::dsp::AudioBlock<float> theirBlock (theirs);
                    auto up = plain->processSamplesUp (theirBlock);
                    saturatePlainly (up, theirType);
                    plain->processSamplesDown (theirBlock);

                    // The two type values must match after each block, so both sides used up the
                    // same number of ramp steps.
                    ASSERT_EQ (ourType.getCurrentValue(), theirType.getCurrentValue()) << "block " << block;

                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < length; ++i)
                            worst = std::max (worst, std::abs (ours.getSample (c, i) - theirs.getSample (c, i)));
                }

                // 1e-6 allows rounding differences between the two chains.
                EXPECT_LE (worst, 1.0e-6f);
            }
}
