/*
 * Tests StereoOversampler against JUCE's oversampling at factors 2 to 16, and its one-call process
 * against separate up, shape and down calls. compareBlock takes one block up through both
 * oversamplers and measures the upsampled difference. It then bends both with std::tanh, so the
 * down paths start from the same signal, and measures the downsampled difference. The oversampled
 * buffer is read as interleaved frames, left at even and right at odd positions, even with one
 * channel. Each oversampler keeps filter state between calls, so blocks run in sequence and a
 * reset is part of the test.
 */
#include "FastTanh.h"
#include "OversamplingProgramme.h"
#include "ReferenceChain.h"
#include "StereoOversampler.h"
#include "StereoSaturator.h"
#include <gtest/gtest.h>

namespace
{
struct Worst
{
    // The largest absolute differences seen over a whole run, one for each direction.
    float up = 0.0f, down = 0.0f;
};

/** Takes one block up through both, bends both oversampled signals by the same curve and
    takes them down again, keeping the largest differences. */
void compareBlock (StereoOversampler& ours, JuceOversampling& theirs, juce::AudioBuffer<float>& input, bool mustBeSilent, Worst& worst)
{
    const auto channels = input.getNumChannels();
    const auto length = input.getNumSamples();
    juce::dsp::AudioBlock<float> inputBlock (input);
    auto up = theirs.processSamplesUp (inputBlock);
    // A null right pointer processes one channel.
    ours.processSamplesUp (input.getReadPointer (0), channels > 1 ? input.getReadPointer (1) : nullptr, length);

    // Both go down from the same oversampled signal, bent by a curve.
    auto* frames = ours.getOversampledFrames();

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < (int) up.getNumSamples(); ++i)
        {
            auto& sample = up.getChannelPointer ((size_t) c)[i];
            worst.up = std::max (worst.up, std::abs (frames[2 * i + c] - sample));
            // JUCE's upsampled block is bent in place and copied into ours, so any later
            // difference comes from the down paths alone.
            sample = std::tanh (sample);
            frames[2 * i + c] = sample;
        }

    juce::AudioBuffer<float> ourOutput (channels, length), theirOutput (channels, length);
    juce::dsp::AudioBlock<float> theirBlock (theirOutput);
    theirs.processSamplesDown (theirBlock);
    ours.processSamplesDown (ourOutput.getWritePointer (0), channels > 1 ? ourOutput.getWritePointer (1) : nullptr, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            worst.down = std::max (worst.down, std::abs (ourOutput.getSample (c, i) - theirOutput.getSample (c, i)));

            // Blocks 201 to 249 follow over 140 blocks of silence; by then our output must be
            // exactly zero, not a decaying tail.
            if (mustBeSilent)
            {
                ASSERT_EQ (ourOutput.getSample (c, i), 0.0f) << "the states were not snapped to zero";
            }
        }
}
}

TEST (StereoOversamplerTests, SameSamplesAndLatencyAsJuceAtEveryFactor)
{
    constexpr int maximumBlock = 64;

    // s stages give a factor of 2 to the s, from 2 up to 16.
    for (int stages = 1; stages <= 4; ++stages)
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << (1 << stages) << "x, " << channels << " channel(s)");

            StereoOversampler ours (stages);
            ours.prepare (maximumBlock);
            const auto theirs = makeJuceOversampling (channels, stages, maximumBlock);
            // Equal latency is needed for the sample-by-sample comparison to line up.
            EXPECT_EQ (ours.getLatencyInSamples(), theirs->getLatencyInSamples());
            EXPECT_EQ (ours.getFactor(), (int) theirs->getOversamplingFactor());

            juce::int64 position = 0;
            Worst worst;

            // Programme, then silence long enough for the states to decay into the snapping,
            // then programme again after a reset of both.
            for (int block = 0; block < 300; ++block)
            {
                // Both are reset at the same block, so their states restart together.
                if (block == 250)
                {
                    ours.reset();
                    theirs->reset();
                }

                const auto length = blockSizes[(size_t) block % blockSizes.size()];
                juce::AudioBuffer<float> input (channels, length);
                fillProgramme (input, position);
                position += length;

                // Silence from block 60 to 249, while position keeps advancing, so programme
                // resumes where it would have been.
                if (block >= 60 && block < 250)
                    input.clear();

                // ASSERT_NO_FATAL_FAILURE ends the run when an ASSERT_EQ in compareBlock fails.
                ASSERT_NO_FATAL_FAILURE (compareBlock (ours, *theirs, input, block > 200 && block < 250, worst));
            }

            // Bit for bit where no multiply-add is fused (x86-64); elsewhere within rounding.
            constexpr auto tolerance = MORVANE_FLOAT4_SSE2 ? 0.0f : 1.0e-7f;
            EXPECT_LE (worst.up, tolerance);
            EXPECT_LE (worst.down, tolerance);
        }
}

TEST (StereoOversamplerTests, OnePassGivesTheSameSamplesAsUpShapeAndDown)
{
    constexpr int maximumBlock = 200;
    // Steps of four suit Float4; the count passed below, 2·factor·length with a factor of at least
    // 2, is always a multiple of four.
    const auto shape = [] (float* samples, int count) {
        for (int i = 0; i < count; i += 4)
            fastTanh (Float4::load (samples + i) * Float4::broadcast (3.0f)).store (samples + i);
    };

    for (int stages = 1; stages <= 4; ++stages)
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << (1 << stages) << "x, " << channels << " channel(s)");

            StereoOversampler onePass (stages), threePasses (stages);
            onePass.prepare (maximumBlock);
            threePasses.prepare (maximumBlock);
            juce::int64 position = 0;

            // Blocks shorter and longer than the oversampler's internal runs.
            for (const auto length : { 64, 1, 17, 0, 200, 3, 150 })
            {
                // Length 0 is among the blocks and must leave both oversamplers in step.
                juce::AudioBuffer<float> ours (channels, length), theirs (channels, length);
                fillProgramme (ours, position);
                theirs.makeCopyOf (ours);
                position += length;

                onePass.process (ours.getWritePointer (0), channels > 1 ? ours.getWritePointer (1) : nullptr, length, shape);

                auto* left = theirs.getWritePointer (0);
                auto* right = channels > 1 ? theirs.getWritePointer (1) : nullptr;
                threePasses.processSamplesUp (left, right, length);

                // The frames hold both channels interleaved, two floats per oversampled frame: a
                // factor of 2 and 17 samples give 68 floats.
                shape (threePasses.getOversampledFrames(), 2 * threePasses.getFactor() * length);

                threePasses.processSamplesDown (left, right, length);

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (ours.getSample (c, i), theirs.getSample (c, i)) << "sample " << position - length + i;
            }
        }
}
