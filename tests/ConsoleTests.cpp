/*
 * Checks the console model and other parts of the plug-in's signal path. The console's tables are
 * checked against fixed values. Its filter designs are compared with bilinear-transform biquads
 * computed here in double, and its high-pass shape, its pair-index handling, redesign and
 * stability are tested across sample rates. Separate tests check the five saturation curves one
 * sample at a time, and how BrownNoise fills, normalises and skips its segments. The helpers build
 * reference coefficients normalised by a0, and evaluate a filter's magnitude on the unit circle.
 */
#include "ProcessorFixture.h"
#include <complex>

namespace
{
using Coefficients = std::array<double, 5>;   // b0 b1 b2 a1 a2, normalised

// Dividing every term by a0 leaves the form the filters store, with an implied leading 1 in the
// denominator.
Coefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2)
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

// Textbook bilinear-transform biquads, in double.
Coefficients textbookHighPass (double f, double fs, double q)
{
    const auto w = juce::MathConstants<double>::twoPi * f / fs, alpha = std::sin (w) / (2 * q), c = std::cos (w);
    return normalise ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Coefficients textbookHighShelf (double f, double fs, double q, double gain)
{
    const auto a = std::sqrt (gain), w = juce::MathConstants<double>::twoPi * f / fs;
    const auto c = std::cos (w), beta = 2 * std::sqrt (a) * std::sin (w) / (2 * q);
    return normalise (a * ((a + 1) + (a - 1) * c + beta), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - beta),
                      (a + 1) - (a - 1) * c + beta, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - beta);
}

Coefficients textbookPeak (double f, double fs, double q, double gain)
{
    const auto a = std::sqrt (gain), w = juce::MathConstants<double>::twoPi * f / fs;
    const auto alpha = std::sin (w) / (2 * q), c = std::cos (w);
    return normalise (1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

double magnitudeAt (const ConsoleFilter& filter, double f, double fs)
{
    const auto& c = filter.coefficients;
    // z here is e^(-jw), so the expression below is the biquad's transfer function at frequency f.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * f / fs);
    return std::abs (((double) c[0] + (double) c[1] * z + (double) c[2] * z * z) / (1.0 + (double) c[3] * z + (double) c[4] * z * z));
}

void expectCoefficients (const ConsoleFilter& filter, const Coefficients& expected, const std::string& what)
{
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (filter.coefficients[i], expected[i], 2.0e-5) << what << " coefficient " << i;
}

bool sameDesign (const ConsoleFilter& a, const ConsoleFilter& b)
{
    return a.coefficients == b.coefficients;
}
}

TEST (ConsoleModelTests, TablesAsTheConsoleWasMeasured)
{
    const Morvane<float> model;
    EXPECT_EQ (model.highPassFrequency[0], 5.01f);
    EXPECT_EQ (model.highPassFrequency[1], 15.88f);
    EXPECT_EQ (model.highShelfFrequency[15], 14957.88f);
    EXPECT_EQ (model.highShelfGain[71], 0.95f);
    EXPECT_EQ (model.levelTrimDb[0], -0.23f);
    // EXPECT_EQ treats -0.0f and 0.0f as equal, so the stored sign is checked separately.
    EXPECT_TRUE (std::signbit (model.levelTrimDb[54]));
    EXPECT_EQ (model.levelTrimDb[54], 0.0f);
    EXPECT_EQ (model.peak1Frequency[1], 100.0f);
    EXPECT_EQ (model.peak1Q[6], 0.32f);
    EXPECT_EQ (model.peak1Gain[6], 1.11f);
    EXPECT_EQ (model.peak5Frequency[0], 8899.0f);
    // Indexes outside the table, on either side, read as 0.
    EXPECT_EQ (Morvane<float>::tableEntry (model.levelTrimDb, 72), 0.0f);
    EXPECT_EQ (Morvane<float>::tableEntry (model.levelTrimDb, -1), 0.0f);
}

TEST (ConsoleModelTests, DesignsMatchTheTextbookBiquads)
{
    struct Case { float pair, type, rate; };

    for (const auto& c : { Case { 0, 0, 44100 }, Case { 35, 4, 48000 }, Case { 17, 1, 96000 }, Case { 9, 3, 192000 } })
    {
        const auto model = designedConsole (c.pair, c.type, c.rate);
        // For pair k, the left and right channels read table entries 2k and 2k+1. Peak tables are
        // indexed by type t for the left channel and t + 5 for the right.
        const auto k = (size_t) c.pair, t = (size_t) c.type;
        const auto label = "pair " + std::to_string (k) + " type " + std::to_string (t) + " at " + std::to_string ((int) c.rate);
        // 1 / (2 cos(pi/12)) is about 0.5176. The next test expects this value as the gain at the
        // corner.
        const auto hpQ = 1.0 / (2.0 * std::cos (juce::MathConstants<double>::pi / 12.0));

        expectCoefficients (model.highPassLeft, textbookHighPass (model.highPassFrequency[2 * k], c.rate, hpQ), label + " high-pass L");
        expectCoefficients (model.highPassRight, textbookHighPass (model.highPassFrequency[2 * k + 1], c.rate, hpQ), label + " high-pass R");
        expectCoefficients (model.highShelfLeft, textbookHighShelf (model.highShelfFrequency[2 * k], c.rate, model.highShelfQ[2 * k],
                                                                    model.highShelfGain[2 * k]), label + " shelf L");
        expectCoefficients (model.highShelfRight, textbookHighShelf (model.highShelfFrequency[2 * k + 1], c.rate, model.highShelfQ[2 * k + 1],
                                                                     model.highShelfGain[2 * k + 1]), label + " shelf R");
        expectCoefficients (model.peak1Left, textbookPeak (model.peak1Frequency[t], c.rate, model.peak1Q[t], model.peak1Gain[t]), label + " peak 1 L");
        expectCoefficients (model.peak3Right, textbookPeak (model.peak3Frequency[t + 5], c.rate, model.peak3Q[t + 5], model.peak3Gain[t + 5]), label + " peak 3 R");
        expectCoefficients (model.peak5Left, textbookPeak (model.peak5Frequency[t], c.rate, model.peak5Q[t], model.peak5Gain[t]), label + " peak 5 L");
        expectCoefficients (model.peak5Right, textbookPeak (model.peak5Frequency[t + 5], c.rate, model.peak5Q[t + 5], model.peak5Gain[t + 5]), label + " peak 5 R");
    }
}

TEST (ConsoleModelTests, HighPassIsOneSecondOrderSectionWithGainQAtItsCorner)
{
    for (const auto pair : { 0.0f, 12.0f, 35.0f })
    {
        const auto model = designedConsole (pair, 0, 48000);
        const auto k = (size_t) pair;
        // At its corner, a second-order high-pass has a magnitude equal to its Q, here about
        // 0.5176.
        EXPECT_NEAR (magnitudeAt (model.highPassLeft, model.highPassFrequency[2 * k], 48000), 0.5176, 1.0e-3);
        EXPECT_NEAR (magnitudeAt (model.highPassRight, model.highPassFrequency[2 * k + 1], 48000), 0.5176, 1.0e-3);
        // Twelve decibels per octave below the corner, not thirty-six.
        EXPECT_NEAR (magnitudeAt (model.highPassLeft, model.highPassFrequency[2 * k] / 8.0, 48000), 1.0 / 64.0, 2.0e-3);
    }

    const auto flat = designedConsole (0, 0, 48000);
    EXPECT_NEAR (magnitudeAt (flat.peak1Left, 90.0, 48000), 1.0, 1.0e-6) << "gain factor 1 is flat";
}

TEST (ConsoleModelTests, PairIndexTruncatesAndRedesignKeepsFilterStates)
{
    // 3.9 must design exactly as pair 3, so the pair value is truncated, not rounded.
    const auto truncated = designedConsole (3.9f, 0, 44100);
    const auto pairThree = designedConsole (3, 0, 44100);
    EXPECT_TRUE (sameDesign (truncated.highPassLeft, pairThree.highPassLeft));
    EXPECT_TRUE (sameDesign (truncated.highShelfRight, pairThree.highShelfRight));

    auto model = designedConsole (5, 2, 44100);
    // Running samples first gives the filter states non-zero values, so the check below can see
    // whether they survive.
    for (int i = 0; i < 100; ++i)
        model.processLeft (std::array<float, 1> { 0.5f }.data(), 1, 10);

    const auto stateBefore = model.peak2Left.state;
    const auto coefficientsBefore = model.peak2Left.coefficients;
    // Redesigning with unchanged parameters must leave both the running state and the coefficients
    // exactly as they were.
    model.updateEQCurves();
    EXPECT_EQ (model.peak2Left.state, stateBefore);
    EXPECT_EQ (model.peak2Left.coefficients, coefficientsBefore);
}

TEST (ConsoleModelTests, EveryFilterStaysStableFrom8To384kHz)
{
    // This covers 9 rates × 36 pairs × 5 types, checking 14 filters each time. ASSERT stops at the
    // first unstable case.
    for (const auto rate : { 8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 176400.0f, 192000.0f, 352800.0f, 384000.0f })
        for (int pair = 0; pair < 36; ++pair)
            for (int type = 0; type < 5; ++type)
            {
                auto model = designedConsole ((float) pair, (float) type, rate);

                for (auto* filter : { &model.highPassLeft, &model.highPassRight, &model.highShelfLeft, &model.highShelfRight,
                                      &model.peak1Left, &model.peak1Right, &model.peak2Left, &model.peak2Right,
                                      &model.peak3Left, &model.peak3Right, &model.peak4Left, &model.peak4Right,
                                      &model.peak5Left, &model.peak5Right })
                {
                    // Poles strictly inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
                    const auto a1 = filter->coefficients[3], a2 = filter->coefficients[4];
                    ASSERT_LT (std::abs (a2), 1.0f) << rate << " pair " << pair << " type " << type;
                    ASSERT_LT (std::abs (a1), 1.0f + a2) << rate << " pair " << pair << " type " << type;
                }
            }

    // Rates from 44.1 kHz up keep the highest shelf corner where it is.
    const auto untouched = designedConsole (7, 0, 44100);
    // Pair 7's right shelf reads entry 15, whose corner the table test pins at 14957.88 Hz.
    expectCoefficients (untouched.highShelfRight, textbookHighShelf (14957.88, 44100, 0.5, 1.03), "44.1 kHz shelf");
}

//==============================================================================
TEST (SaturationTests, CurvesOfTheFiveTypes)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KestruneAudioProcessor processor;

    struct Case { float type, input, expected; };
    const Case cases[] = {
        { 0, 0.0f, 0.0f }, { 1, 0.0f, 0.0f }, { 2, 0.0f, 0.0f }, { 3, 0.0f, 0.0f }, { 4, 0.0f, 0.0f },
        { 0, 1.0f, 1.01560f }, { 3, 1.0f, 1.01560f },
        { 1, -1.0f, -0.71617f }, { 1, 1.0f, 1.01560f },
        { 2, -5.0f, 1.01560f }, { 2, -1.0f, -0.71617f },
        { 4, 2.0f, 1.32910f }, { 4, 1.0e30f, 1.3335215f }, { 4, -1.0e30f, -1.3335215f },
    };

    for (const auto& c : cases)
    {
        // Setting both the current and the target value gives the curve the chosen type at once,
        // with no ramp from the previous case.
        processor.console.smoothedType.setCurrentAndTargetValue (c.type);
        float sample = c.input;
        float* channels[] = { &sample };
        // A one-channel, one-sample block wrapping the local variable lets applySaturation process
        // that single value in place.
        juce::dsp::AudioBlock<float> block (channels, 1, 1);
        processor.applySaturation (juce::dsp::ProcessContextReplacing<float> (block));
        EXPECT_NEAR (sample, c.expected, 1.0e-5f) << "type " << c.type << " input " << c.input;
    }
}

//==============================================================================
TEST (BrownNoiseTests, SegmentsAreNormalisedAndContinueTheIntegrator)
{
    constexpr juce::int64 seed = 99;
    // The mirror draws from a generator with the same seed, so it can predict the values the noise
    // uses.
    BrownNoise noise { juce::Random (seed) };
    juce::Random mirror (seed);

    // The first segment: a start value and 20000 steps from the same uniform source.
    for (int i = 0; i < 20001; ++i)
        mirror.nextFloat();

    float lowest = 1.0f, highest = -1.0f;

    // 20001 samples is exactly the first segment, so the extremes seen are that segment's after
    // normalisation: -0.8 and 0.8.
    for (int i = 0; i < 20001; ++i)
    {
        const auto sample = noise.getNextSample();
        lowest = std::min (lowest, sample);
        highest = std::max (highest, sample);
    }

    EXPECT_FLOAT_EQ (lowest, -0.8f);
    EXPECT_FLOAT_EQ (highest, 0.8f);

    const auto lastRaw = noise.getRawBuffer().back();
    const auto firstSegmentMinimum = noise.getMinValue();

    // Call 20002 refills: the new segment starts at the last raw value plus a uniform offset.
    const auto next = noise.getNextSample();
    EXPECT_GE (next, -0.8f);
    EXPECT_LE (next, 0.8f);
    ASSERT_EQ (noise.getRawBuffer().size(), 20001u);
    // Exact equality holds because the new segment's first raw value is the next uniform draw
    // added to the previous segment's last raw value.
    EXPECT_EQ (noise.getRawBuffer().front(), mirror.nextFloat() + lastRaw);
    // The new segment is renormalised over its own values, so its minimum moves.
    EXPECT_NE (noise.getMinValue(), firstSegmentMinimum);

    // Skipping hands out exactly what getNextSample would have.
    BrownNoise skipped { juce::Random (5) }, stepped { juce::Random (5) };
    // 45000 samples cross two segment boundaries, at 20001 and 40002. skip must therefore refill
    // twice, just as stepping does.
    skipped.skip (45000);
    for (int i = 0; i < 45000; ++i)
        stepped.getNextSample();
    EXPECT_EQ (skipped.getNextSample(), stepped.getNextSample());
}
