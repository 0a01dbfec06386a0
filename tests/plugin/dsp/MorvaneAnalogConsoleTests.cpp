/*
 * Tests the console model's biquad designs and its filter stage. Free helpers design the same
 * sections in double with the bilinear-transform formulas, evaluate a design's magnitude on the
 * unit circle, and run a plain transposed second-order cascade as a reference. designedConsole
 * builds a model for a pair, type and rate. Pair k takes per-side table entries 2k (left) and 2k+1
 * (right), and type t takes peak entries t (left) and t+5 (right). The tests compare coefficients,
 * responses, pole positions, block-wise processing and the stereo path against these references.
 */
#include "ProcessorTest.h"
#include <complex>

namespace
{
using Coefficients = std::array<double, 5>; // b0 b1 b2 a1 a2, normalised

Coefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2)
{
    // Dividing every term by a0 leaves a0 implied as 1, which gives the five-value layout that
    // ConsoleFilter::coefficients is compared against.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

// Textbook bilinear-transform biquads, in double.
Coefficients textbookHighPass (double f, double fs, double q)
{
    // w is the corner as an angle per sample, e.g. 1 kHz at 48 kHz gives 2π/48; alpha grows as q
    // drops.
    const auto w = juce::MathConstants<double>::twoPi * f / fs, alpha = std::sin (w) / (2 * q), c = std::cos (w);
    return normalise ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Coefficients textbookHighShelf (double f, double fs, double q, double gain)
{
    // gain is a linear factor; taking a as its square root makes the shelf's high-frequency level
    // a squared, that is gain itself.
    const auto a = std::sqrt (gain), w = juce::MathConstants<double>::twoPi * f / fs;
    const auto c = std::cos (w), beta = 2 * std::sqrt (a) * std::sin (w) / (2 * q);
    return normalise (a * ((a + 1) + (a - 1) * c + beta), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - beta),
                      (a + 1) - (a - 1) * c + beta, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - beta);
}

Coefficients textbookPeak (double f, double fs, double q, double gain)
{
    const auto a = std::sqrt (gain), w = juce::MathConstants<double>::twoPi * f / fs;
    const auto alpha = std::sin (w) / (2 * q), c = std::cos (w);
    // With gain 1, a is 1 and numerator and denominator are identical, so the section is flat; in
    // general the centre gain is a squared, the gain factor.
    return normalise (1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

double magnitudeAt (const ConsoleFilter& filter, double f, double fs)
{
    const auto& c = filter.coefficients;
    // z here stands for z to the minus one, e to the minus j times the angle, so the ratio below
    // is the transfer function's magnitude at f.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * f / fs);
    return std::abs ((c[0] + c[1] * z + c[2] * z * z) / (1.0 + c[3] * z + c[4] * z * z));
}

void expectCoefficients (const ConsoleFilter& filter, const Coefficients& expected, const std::string& what)
{
    // 1e-12 allows only rounding differences, since both sides are computed in double.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (filter.coefficients[i], expected[i], 1.0e-12) << what << " coefficient " << i;
}
}

TEST (ConsoleModelTests, TablesAsTheConsoleWasMeasured)
{
    // Entry 54 of the trim is a negative zero, which EXPECT_EQ alone could not tell from +0, hence
    // the signbit check before it.
    const Morvane<float> model;
    EXPECT_EQ (model.highPassFrequency[0], 5.01f);
    EXPECT_EQ (model.highPassFrequency[1], 15.88f);
    EXPECT_EQ (model.highShelfFrequency[15], 14957.88f);
    EXPECT_EQ (model.highShelfGain[71], 0.95f);
    EXPECT_EQ (model.levelTrimDb[0], -0.23f);
    EXPECT_TRUE (std::signbit (model.levelTrimDb[54]));
    EXPECT_EQ (model.levelTrimDb[54], 0.0f);
    EXPECT_EQ (model.peak1Frequency[1], 100.0f);
    EXPECT_EQ (model.peak1Q[6], 0.32f);
    EXPECT_EQ (model.peak1Gain[6], 1.11f);
    EXPECT_EQ (model.peak5Frequency[0], 8899.0f);
    // Indices 72 and -1 lie outside the entries the pair loops use (2·35+1 = 71 is the highest),
    // and tableEntry must read them as 0.
    EXPECT_EQ (Morvane<float>::tableEntry (model.levelTrimDb, 72), 0.0f);
    EXPECT_EQ (Morvane<float>::tableEntry (model.levelTrimDb, -1), 0.0f);
}

TEST (ConsoleModelTests, DesignsMatchTheTextbookBiquads)
{
    struct Case
    {
        float pair, type, rate;
    };

    for (const auto& c : { Case { 0, 0, 44100 }, Case { 35, 4, 48000 }, Case { 17, 1, 96000 }, Case { 9, 3, 192000 } })
    {
        const auto model = designedConsole (c.pair, c.type, c.rate);
        const auto k = (size_t) c.pair, t = (size_t) c.type;
        const auto label = "pair " + std::to_string (k) + " type " + std::to_string (t) + " at " + std::to_string ((int) c.rate);
        // 1/(2 cos(π/12)) is about 0.5176, the q every high-pass section is expected to use.
        const auto hpQ = 1.0 / (2.0 * std::cos (juce::MathConstants<double>::pi / 12.0));

        expectCoefficients (model.highPassLeft, textbookHighPass (model.highPassFrequency[2 * k], c.rate, hpQ), label + " high-pass L");
        expectCoefficients (model.highPassRight, textbookHighPass (model.highPassFrequency[2 * k + 1], c.rate, hpQ), label + " high-pass R");
        expectCoefficients (model.highShelfLeft, textbookHighShelf (model.highShelfFrequency[2 * k], c.rate, model.highShelfQ[2 * k], model.highShelfGain[2 * k]), label + " shelf L");
        expectCoefficients (model.highShelfRight, textbookHighShelf (model.highShelfFrequency[2 * k + 1], c.rate, model.highShelfQ[2 * k + 1], model.highShelfGain[2 * k + 1]), label + " shelf R");
        expectCoefficients (model.peak1Left, textbookPeak (model.peak1Frequency[t], c.rate, model.peak1Q[t], model.peak1Gain[t]), label + " peak 1 L");
        // Entries t + 5 are the right side's peaks; here only a sample of the sections is checked,
        // and all seven of one side are checked in FilterStageMatchesPlainDoublePrecisionFilters.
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
        // A second-order high-pass has magnitude q at its corner, so 0.5176 here confirms the q
        // from above.
        EXPECT_NEAR (magnitudeAt (model.highPassLeft, model.highPassFrequency[2 * k], 48000), 0.5176, 1.0e-3);
        EXPECT_NEAR (magnitudeAt (model.highPassRight, model.highPassFrequency[2 * k + 1], 48000), 0.5176, 1.0e-3);
        // Twelve decibels per octave below the corner, not thirty-six.
        EXPECT_NEAR (magnitudeAt (model.highPassLeft, model.highPassFrequency[2 * k] / 8.0, 48000), 1.0 / 64.0, 2.0e-3);
    }

    const auto flat = designedConsole (0, 0, 48000);
    // Any frequency would do here: with gain factor 1 the peak section's numerator equals its
    // denominator.
    EXPECT_NEAR (magnitudeAt (flat.peak1Left, 90.0, 48000), 1.0, 1.0e-6) << "gain factor 1 is flat";
}

TEST (ConsoleModelTests, RedesignKeepsFilterStates)
{
    auto model = designedConsole (5, 2, 44100);
    // A hundred one-sample calls of 0.5 on entry 10, the left side of pair 5, move the states away
    // from where they started.
    for (int i = 0; i < 100; ++i)
        model.processLeft (std::array<float, 1> { 0.5f }.data(), 1, 10);

    const auto stateBefore = model.peak2Left.state;
    const auto coefficientsBefore = model.peak2Left.coefficients;
    // Redesigning for the same pair and type must leave both the state and the coefficients
    // untouched, bit for bit.
    model.updateEQCurves (5, 2);
    EXPECT_EQ (model.peak2Left.state, stateBefore);
    EXPECT_EQ (model.peak2Left.coefficients, coefficientsBefore);
}

TEST (ConsoleModelTests, EveryFilterStaysStableFrom8To384kHz)
{
    // Every pair and type is designed at each of ten rates, 1800 designs of fourteen sections
    // each.
    for (const auto rate : { 8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 96000.0f, 176400.0f, 192000.0f, 352800.0f, 384000.0f })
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
                    // ASSERT stops at the first unstable section, so one bad design does not flood
                    // the output.
                    ASSERT_LT (std::abs (a2), 1.0) << rate << " pair " << pair << " type " << type;
                    ASSERT_LT (std::abs (a1), 1.0 + a2) << rate << " pair " << pair << " type " << type;
                }
            }

    // Rates from 44.1 kHz up keep the highest shelf corner where it is.
    const auto untouched = designedConsole (7, 0, 44100);
    // Entry 15 is the right side of pair 7, at 14957.88 Hz in the table, and it must come out
    // designed from that table value as it stands.
    expectCoefficients (untouched.highShelfRight, textbookHighShelf (untouched.highShelfFrequency[15], 44100, untouched.highShelfQ[15], untouched.highShelfGain[15]), "44.1 kHz shelf");
}

namespace
{
/** One side's seven sections of a pair at a type, as the textbook designs them. */
std::array<Coefficients, 7> textbookSections (const Morvane<float>& model, double rate, int pair, int side, size_t type)
{
    const auto hpQ = 1.0 / (2.0 * std::cos (juce::MathConstants<double>::pi / 12.0));
    // e picks the per-side high-pass and shelf entry and p the peak entry, e.g. pair 23 on the
    // right at type 3 gives e = 47 and p = 8.
    const auto e = 2 * (size_t) pair + (size_t) side, p = type + 5 * (size_t) side;
    const auto peak = [&] (const auto& f, const auto& q, const auto& g) { return textbookPeak (f[p], rate, q[p], g[p]); };
    // High-pass, shelf, then peaks 1 to 5; in exact arithmetic cascaded sections commute, so the
    // order only shifts rounding.
    return {
        textbookHighPass (model.highPassFrequency[e], rate, hpQ),
        textbookHighShelf (model.highShelfFrequency[e], rate, model.highShelfQ[e], model.highShelfGain[e]),
        peak (model.peak1Frequency, model.peak1Q, model.peak1Gain), peak (model.peak2Frequency, model.peak2Q, model.peak2Gain),
        peak (model.peak3Frequency, model.peak3Q, model.peak3Gain), peak (model.peak4Frequency, model.peak4Q, model.peak4Gain),
        peak (model.peak5Frequency, model.peak5Q, model.peak5Gain)
    };
}

/** Two seconds of full-scale programme: a low sine, a sweep and noise. */
std::vector<float> fullScaleProgramme (double rate)
{
    // At 44.1 kHz this is 88200 samples.
    const auto length = (int) (2.0 * rate);
    std::vector<float> samples ((size_t) length);
    // The fixed seed keeps the noise the same on every run.
    juce::Random random (11);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        // The weights 0.6, 0.3 and 0.1 add to 1, so the clamp only catches rounding. The chirp's
        // phase 2π·2000·t² gives an instantaneous frequency of 4000·t Hz, rising to 8 kHz at two
        // seconds.
        samples[(size_t) i] = (float) juce::jlimit (-1.0, 1.0, 0.6 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 2000.0 * t * t) + 0.1 * (2.0 * random.nextDouble() - 1.0));
    }

    return samples;
}

/** The largest difference between the processed samples and the input run through the
    sections and the trim in double precision. */
double worstDifferenceFromSections (const std::array<Coefficients, 7>& sections, double trim, const std::vector<float>& input, const std::vector<float>& processed)
{
    // One pair of transposed-form states per section, all starting at zero.
    std::array<std::array<double, 2>, 7> states {};
    double worst = 0.0;

    for (size_t i = 0; i < input.size(); ++i)
    {
        auto x = (double) input[i];

        for (size_t s = 0; s < sections.size(); ++s)
        {
            const auto& c = sections[s];
            auto& z = states[s];
            // Transposed direct form II: the output is b0 times the input plus the first state,
            // and both states are then updated from the input and this output, which feeds the
            // next section.
            const auto y = c[0] * x + z[0];
            z[0] = c[1] * x - c[3] * y + z[1];
            z[1] = c[2] * x - c[4] * y;
            x = y;
        }

        // The trim multiplies the output of all seven sections, so the processed samples are
        // expected to include it.
        worst = std::max (worst, std::abs (x * trim - (double) processed[i]));
    }

    return worst;
}
}

TEST (ConsoleModelTests, FilterStageMatchesPlainDoublePrecisionFilters)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto pair : { 0, 23 })
            for (const auto side : { 0, 1 })
            {
                // Type 3 is fixed here; the designs of every type are checked above, and this test
                // checks how the sections are run.
                constexpr size_t type = 3;
                auto model = designedConsole ((float) pair, (float) type, (float) rate);
                const auto e = 2 * (size_t) pair + (size_t) side;
                const auto sections = textbookSections (model, rate, pair, side, type);
                // levelTrimDb holds decibels, and the reference needs the linear factor.
                const auto trim = (double) juce::Decibels::decibelsToGain (model.levelTrimDb[e]);

                auto samples = fullScaleProgramme (rate);
                const auto length = (int) samples.size();
                const auto input = samples;

                // Blocks of 1000 with a shorter last one (200 at 44.1 kHz) require the state to
                // carry across calls.
                for (int start = 0; start < length; start += 1000)
                {
                    auto* block = samples.data() + start;
                    const auto n = std::min (1000, length - start);
                    // The third argument is the per-side table index e, 2·pair on the left and
                    // 2·pair + 1 on the right.
                    side == 0 ? model.processLeft (block, n, (int) e) : model.processRight (block, n, (int) e);
                }

                // 1e-6 bounds the float processing against the double reference over two seconds
                // of full-scale input.
                EXPECT_LT (worstDifferenceFromSections (sections, trim, input, samples), 1.0e-6) << rate << " Hz, pair " << pair << ", side " << side;
            }
}

TEST (ConsoleModelTests, StereoPairInLanesMatchesEachSideAlone)
{
    for (const auto rate : { 44100.0, 96000.0 })
        for (const auto pair : { 0, 17, 35 })
        {
            auto pairModel = designedConsole ((float) pair, 2.0f, (float) rate);
            // The copy starts the side-by-side model from exactly the same coefficients and state.
            auto sideModel = pairModel;
            juce::Random random (pair);

            // Blocks of uneven length, so the states have to carry over between calls.
            for (const auto n : { 1, 37, 512, 0, 999 })
            {
                std::vector<float> left ((size_t) n), right ((size_t) n);

                for (int i = 0; i < n; ++i)
                {
                    left[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
                    right[(size_t) i] = 0.5f * std::sin (0.01f * (float) i);
                }

                auto expectedLeft = left, expectedRight = right;
                // processPair must give exactly the output of the two sides run separately, block
                // after block, the empty block included.
                sideModel.processLeft (expectedLeft.data(), n, 2 * pair);
                sideModel.processRight (expectedRight.data(), n, 2 * pair + 1);
                pairModel.processPair (left.data(), right.data(), n, 2 * pair, 2 * pair + 1);

                // EXPECT_EQ on the vectors compares every float exactly.
                EXPECT_EQ (left, expectedLeft) << rate << " Hz, pair " << pair << ", block " << n;
                EXPECT_EQ (right, expectedRight) << rate << " Hz, pair " << pair << ", block " << n;
            }
        }
}
