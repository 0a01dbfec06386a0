/*
 * Compares StereoOversampler with JUCE's polyphase half-band IIR oversampling at factors 2 to 16,
 * mono and stereo. It checks that the single process call with a shaping callback equals separate
 * up, shape and down passes. It repeats the fastTanh checks through the saturate interface and
 * compares StereoSaturator with a JUCE chain that uses saturatePlainly while the curve type is
 * automated. It checks DryDelay's paired pass against one channel at a time. Input comes from
 * fillProgramme, keyed by absolute sample position, while block lengths cycle through blockSizes.
 */
#include "DryDelay.h"
#include "FastTanh.h"
#include "ReferenceChain.h"
#include "SaturationAvx2.h"
#include "SaturationAvx512.h"
#include "StereoOversampler.h"
#include "StereoSaturator.h"
#include <gtest/gtest.h>

namespace
{
using JuceOversampling = juce::dsp::Oversampling<float>;

// The arguments are channels, number of 2x stages, filter type, maximum quality on and integer
// latency off. initProcessing sizes the buffers for the largest block the caller will pass.
std::unique_ptr<JuceOversampling> makeJuceOversampling (int channels, int stages, int maximumBlock)
{
    auto oversampling = std::make_unique<JuceOversampling> ((size_t) channels, (size_t) stages,
                                                            JuceOversampling::filterHalfBandPolyphaseIIR, true, false);
    oversampling->initProcessing ((size_t) maximumBlock);
    return oversampling;
}

/** Full-scale programme with the reach of the wet path after 12 dB of drive: two sines,
    a sweep and noise, up to 4 in magnitude; a different mixture on each channel. */
void fillProgramme (juce::AudioBuffer<float>& buffer, juce::int64 firstSample)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // The seed depends on the block start and the channel, so two buffers filled at the same
        // position get identical noise.
        juce::Random random (firstSample * 3 + c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Time comes from the absolute position at 48 kHz, so the sines and sweep continue
            // across blocks of any length. The peak is at most 2.5 + 1 + 0.5 = 4. The sweep's
            // phase 4000·t² gives 8000·t Hz. Channel 1's sine is at 140 Hz against channel 0's 90
            // Hz.
            const auto t = (double) (firstSample + i) / 48000.0;
            const auto value = 2.5 * std::sin (juce::MathConstants<double>::twoPi * (90.0 + 50.0 * c) * t)
                               + 1.0 * std::sin (juce::MathConstants<double>::twoPi * 4000.0 * t * t)
                               + 0.5 * (random.nextDouble() * 2.0 - 1.0);
            buffer.setSample (c, i, (float) value);
        }
    }
}

std::int64_t ulpsBetween (float a, float b)
{
    const auto ordered = [] (float f) {
        std::int32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - bits : (std::int64_t) bits;
    };

    return std::abs (ordered (a) - ordered (b));
}

float fastTanhOf (float x)
{
    return fastTanh (Float4::broadcast (x)).toLanes()[0];
}

// These lengths are cycled by block index: a full 64, one sample, an odd 17, an empty block and 3.
// State carried between calls is thus exercised with lengths that are not multiples of four and
// with nothing at all.
const std::vector<int> blockSizes { 64, 1, 17, 0, 64, 3 };
}

TEST (StereoOversamplerTests, SameSamplesAndLatencyAsJuceAtEveryFactor)
{
    constexpr int maximumBlock = 64;

    // Stages 1 to 4 give factors 2, 4, 8 and 16, as the trace shows with 1 << stages.
    for (int stages = 1; stages <= 4; ++stages)
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << (1 << stages) << "x, " << channels << " channel(s)");

            StereoOversampler ours (stages);
            ours.prepare (maximumBlock);
            const auto theirs = makeJuceOversampling (channels, stages, maximumBlock);
            // Integer latency is off, so the latency compared here may be fractional. It must
            // still equal JUCE's value exactly.
            EXPECT_EQ (ours.getLatencyInSamples(), theirs->getLatencyInSamples());
            EXPECT_EQ (ours.getFactor(), (int) theirs->getOversamplingFactor());

            juce::int64 position = 0;
            float worstUp = 0.0f, worstDown = 0.0f;

            // Programme, then silence long enough for the states to decay into the snapping,
            // then programme again after a reset of both.
            for (int block = 0; block < 300; ++block)
            {
                // Both are reset at the same block, so the programme resuming at 250 starts from
                // fresh states on each side.
                if (block == 250)
                {
                    ours.reset();
                    theirs->reset();
                }

                const auto length = blockSizes[(size_t) block % blockSizes.size()];
                juce::AudioBuffer<float> input (channels, length);
                fillProgramme (input, position);
                position += length;

                // Blocks 60 to 249 are cleared after filling, so position keeps advancing through
                // the silence.
                if (block >= 60 && block < 250)
                    input.clear();

                juce::dsp::AudioBlock<float> inputBlock (input);
                auto up = theirs->processSamplesUp (inputBlock);
                ours.processSamplesUp (input.getReadPointer (0), channels > 1 ? input.getReadPointer (1) : nullptr, length);

                // Both go down from the same oversampled signal, bent by a curve.
                auto* frames = ours.getOversampledFrames();

                // Our oversampled samples sit in interleaved pairs, frames[2·i + c], even with one
                // channel. After comparison, both sides receive tanh of JUCE's value, so the down
                // pass starts from identical input and worstDown measures only the downsampling.
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < (int) up.getNumSamples(); ++i)
                    {
                        auto& sample = up.getChannelPointer ((size_t) c)[i];
                        worstUp = std::max (worstUp, std::abs (frames[2 * i + c] - sample));
                        sample = std::tanh (sample);
                        frames[2 * i + c] = sample;
                    }

                // Both outputs are new buffers of the block length and are written only by the
                // down pass.
                juce::AudioBuffer<float> ourOutput (channels, length), theirOutput (channels, length);
                juce::dsp::AudioBlock<float> theirBlock (theirOutput);
                theirs->processSamplesDown (theirBlock);
                ours.processSamplesDown (ourOutput.getWritePointer (0), channels > 1 ? ourOutput.getWritePointer (1) : nullptr, length);

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < length; ++i)
                    {
                        worstDown = std::max (worstDown, std::abs (ourOutput.getSample (c, i) - theirOutput.getSample (c, i)));

                        // Blocks 201 to 249 lie deep in the silence, so any nonzero output there
                        // comes from state that should have reached zero.
                        if (block > 200 && block < 250)
                        {
                            ASSERT_EQ (ourOutput.getSample (c, i), 0.0f) << "the states were not snapped to zero";
                        }
                    }
            }

            // Bit for bit where no multiply-add is fused (x86-64); elsewhere within rounding.
            constexpr auto tolerance = MORVANE_FLOAT4_SSE2 ? 0.0f : 1.0e-7f;
            EXPECT_LE (worstUp, tolerance);
            EXPECT_LE (worstDown, tolerance);
        }
}

TEST (StereoOversamplerTests, OnePassGivesTheSameSamplesAsUpShapeAndDown)
{
    constexpr int maximumBlock = 200;
    // The lambda drives by 3, takes fastTanh, and steps four samples at a time, so count must be a
    // multiple of four. 2 × factor × length is, because the factor here is at least 2: factor 2
    // and one sample give 4.
    const auto shape = [] (float* samples, int count) {
        for (int i = 0; i < count; i += 4)
            fastTanh (Float4::load (samples + i) * Float4::broadcast (3.0f)).store (samples + i);
    };

    for (int stages = 1; stages <= 4; ++stages)
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << (1 << stages) << "x, " << channels << " channel(s)");

            // Two oversamplers are built alike so their states advance in lock step while taking
            // different routes.
            StereoOversampler onePass (stages), threePasses (stages);
            onePass.prepare (maximumBlock);
            threePasses.prepare (maximumBlock);
            juce::int64 position = 0;

            // Blocks shorter and longer than the oversampler's internal runs.
            for (const auto length : { 64, 1, 17, 0, 200, 3, 150 })
            {
                juce::AudioBuffer<float> ours (channels, length), theirs (channels, length);
                fillProgramme (ours, position);
                // Both buffers hold the same input. One goes through process with the callback;
                // the other through the three separate calls.
                theirs.makeCopyOf (ours);
                position += length;

                onePass.process (ours.getWritePointer (0), channels > 1 ? ours.getWritePointer (1) : nullptr, length, shape);

                auto* left = theirs.getWritePointer (0);
                auto* right = channels > 1 ? theirs.getWritePointer (1) : nullptr;
                threePasses.processSamplesUp (left, right, length);

                // The oversampled block holds factor frames per input sample, each a left/right
                // pair, so it spans 2 × factor × length floats.
                shape (threePasses.getOversampledFrames(), 2 * threePasses.getFactor() * length);

                threePasses.processSamplesDown (left, right, length);

                // Exact equality is required: the two routes must do the same arithmetic.
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (ours.getSample (c, i), theirs.getSample (c, i)) << "sample " << position - length + i;
            }
        }
}

TEST (FastTanhTests, WithinTwoUlpsOfStdTanhOverTheWholeRange)
{
    std::int64_t worst = 0;
    float worstAt = 0.0f;

    // Every 1021st bit pattern covers every binade of both signs many times over.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 1021)
    {
        // A 64-bit counter lets the sweep pass 0xffffffff and end. The cast takes the low 32 bits.
        const auto pattern = (std::uint32_t) bits;
        float x;
        std::memcpy (&x, &pattern, sizeof (x));

        // NaN is left out of the ulp sweep, since its distance means nothing, and is tested on its
        // own below.
        if (std::isnan (x))
            continue;

        if (const auto ulps = ulpsBetween (fastTanhOf (x), std::tanh (x)); ulps > worst)
        {
            worst = ulps;
            worstAt = x;
        }
    }

    EXPECT_LE (worst, 2) << "at " << worstAt;

    const auto infinity = std::numeric_limits<float>::infinity();
    const auto largest = std::numeric_limits<float>::max();
    const auto tiny = std::numeric_limits<float>::denorm_min();

    // The signbit check below requires odd symmetry down to -0 and the negative denormal.
    for (const auto x : { 0.0f, -0.0f, tiny, -tiny, 1.0e-30f, 0.6249999f, 0.625f, 0.6250001f, 1.0f, 8.9f, 9.1f, 10.0f,
                          20.0f, 44.4f, 88.8f, 1.0e30f, largest, -largest, infinity, -infinity })
    {
        EXPECT_LE (ulpsBetween (fastTanhOf (x), std::tanh (x)), 2) << x;
        EXPECT_EQ (std::signbit (fastTanhOf (x)), std::signbit (x)) << x;
    }

    EXPECT_EQ (fastTanhOf (infinity), 1.0f);
    EXPECT_EQ (fastTanhOf (-infinity), -1.0f);
    EXPECT_TRUE (std::isnan (fastTanhOf (std::numeric_limits<float>::quiet_NaN())));

    // Lanes are independent of each other.
    const auto lanes = fastTanh (Float4::fromLanes ({ std::numeric_limits<float>::quiet_NaN(), -3.0f, 0.1f, infinity })).toLanes();
    EXPECT_TRUE (std::isnan (lanes[0]));
    EXPECT_EQ (lanes[1], fastTanhOf (-3.0f));
    EXPECT_EQ (lanes[2], fastTanhOf (0.1f));
    EXPECT_EQ (lanes[3], 1.0f);
}

TEST (FastTanhTests, WiderLanesGiveTheSameSamplesAsFour)
{
    EXPECT_EQ (saturation::saturationGain, std::pow (10.0f, 0.125f));

    // Every 4099th bit pattern, NaN and infinities included, through every curve.
    std::vector<float> input;

    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099)
    {
        const auto pattern = (std::uint32_t) bits;
        float x;
        std::memcpy (&x, &pattern, sizeof (x));
        input.push_back (x);
    }

    // Cutting to a multiple of 16 lets both vector widths finish on whole vectors.
    input.resize (input.size() - input.size() % 16);

    // Each entry pairs a CPU-support check with a shaper taking buffer, count and curve. The
    // shaper returns how many samples it processed. Unsupported widths are skipped.
    const std::vector<std::pair<bool, int (*) (float*, int, saturation::Curve) noexcept>> widths {
        { canSaturateWithAvx2(), saturateWithAvx2 }, { canSaturateWithAvx512(), saturateWithAvx512 }
    };

    for (const auto& [available, shapeWide] : widths)
    {
        if (! available)
            continue;

        for (int type = 0; type < 5; ++type)
        {
            auto wide = input;
            ASSERT_EQ (shapeWide (wide.data(), (int) wide.size(), saturation::curveOf (type)), (int) wide.size());

            saturation::withCurve (saturation::curveOf (type), [&] (auto curve) {
                for (size_t i = 0; i < input.size(); i += 4)
                {
                    // saturate on four lanes is the reference each wide result must match. curveOf
                    // maps the indices 0 to 4 to a Curve.
                    const auto four = saturation::saturate<decltype (curve)::value> (Float4::load (input.data() + i)).toLanes();

                    // A NaN stays a NaN, but which one (its sign) follows the operand order the
                    // compiler chose, which differs between widths under clang.
                    for (size_t k = 0; k < 4; ++k)
                        ASSERT_TRUE (std::isnan (four[k]) ? std::isnan (wide[i + k])
                                                          : std::memcmp (&four[k], &wide[i + k], sizeof (float)) == 0)
                            << "type " << type << " input " << input[i + k];
                }
            });
        }
    }
}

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
                // The saturator runs on the oversampled block, so it is prepared for factor × 64
                // samples.
                saturator.prepare (oversampler.getFactor() * maximumBlock);
                const auto plain = makeJuceOversampling (channels, stages, maximumBlock);

                juce::SmoothedValue<float> ourType, theirType;

                // A ramp of 0.0002 s at 48 kHz is 9.6 samples, which SmoothedValue floors to 9
                // steps. Both smoothers start on the same type.
                for (auto* t : { &ourType, &theirType })
                {
                    t->reset (48000.0, 0.0002);
                    t->setCurrentAndTargetValue ((float) type);
                }

                juce::int64 position = 0;
                float worst = 0.0f;

                // Every seventh block, starting at block 3, retargets both smoothers to (type +
                // block) mod 5. Ramps therefore span block boundaries, including empty blocks.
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
                    // One call upsamples, saturates and downsamples in place, advancing ourType.
                    // The JUCE chain below does the same in three steps with theirType.
                    saturator.processOversampled (oversampler, left, right, length, channels, ourType);

                    juce::dsp::AudioBlock<float> theirBlock (theirs);
                    auto up = plain->processSamplesUp (theirBlock);
                    saturatePlainly (up, theirType);
                    plain->processSamplesDown (theirBlock);

                    // Both smoothers must have taken the same number of steps, or the compared
                    // samples used different curves.
                    ASSERT_EQ (ourType.getCurrentValue(), theirType.getCurrentValue()) << "block " << block;

                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < length; ++i)
                            worst = std::max (worst, std::abs (ours.getSample (c, i) - theirs.getSample (c, i)));
                }

                // The tolerance allows for rounding differences between our chain and the JUCE
                // chain with saturatePlainly.
                EXPECT_LE (worst, 1.0e-6f);
            }
}

TEST (DryDelayTests, PairInOnePassMatchesEachChannelAlone)
{
    // Whole and fractional delays, none, and a change of delay between blocks.
    for (const auto delay : { 0.0f, 1.0f, 3.4f, 7.9f })
    {
        // Both delays are prepared alike. One handles both channels in a single pass; the other
        // handles one channel per call.
        DryDelay pair, single;
        pair.prepare (2, 16.0f);
        single.prepare (2, 16.0f);
        juce::Random random (7);

        for (const auto n : { 64, 1, 0, 300 })
        {
            // The 300-sample block switches to 2.5 samples, testing a delay change between blocks.
            const auto blockDelay = n == 300 ? 2.5f : delay;
            pair.setDelay (blockDelay);
            single.setDelay (blockDelay);
            std::vector<float> left ((size_t) n), right ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = random.nextFloat() - 0.5f;
                // The infinity at index 20 is reached only by the 64- and 300-sample blocks.
                right[(size_t) i] = i == 20 ? std::numeric_limits<float>::infinity() : random.nextFloat();
            }

            auto expectedLeft = left, expectedRight = right;
            single.process (expectedLeft.data(), n, 0);
            single.process (expectedRight.data(), n, 1);
            pair.processPair (left.data(), right.data(), n);

            // Compared bit for bit, as an infinity turns some samples into NaN.
            const auto sameBits = [] (const std::vector<float>& a, const std::vector<float>& b) {
                // The zero-length block has empty vectors whose data() may be null, so memcmp is
                // skipped for them.
                return a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
            };

            EXPECT_TRUE (sameBits (left, expectedLeft)) << delay << ", block " << n;
            EXPECT_TRUE (sameBits (right, expectedRight)) << delay << ", block " << n;
        }
    }
}
