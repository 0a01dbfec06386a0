#include "RenderToolFixture.h"
#include "SampleQuantiser.h"

// Integer output: rounded to the nearest step, with dither below 24 bits, checked by the
// error it leaves rather than by its exact bytes.

namespace
{
/** How far apart the rounded samples are from the source, in steps of the output. */
struct QuantisationError
{
    double mean = 0.0, power = 0.0, largest = 0.0;

    /** Correlation of the error with itself a few samples later, the largest of lags
        1 to 32: near 0 for white (flat-spectrum) error. */
    double largestAutocorrelation = 0.0;

    /** Correlation of the error with the signal: near 0 when it does not follow it. */
    double signalCorrelation = 0.0;
};

QuantisationError measureError (const std::vector<double>& source, const std::vector<double>& rounded)
{
    QuantisationError result;
    const auto n = source.size();
    std::vector<double> error (n);

    for (size_t i = 0; i < n; ++i)
    {
        error[i] = rounded[i] - source[i];
        result.mean += error[i] / (double) n;
        result.largest = juce::jmax (result.largest, std::abs (error[i]));
    }

    double sourcePower = 0.0, crossProduct = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        result.power += error[i] * error[i] / (double) n;
        sourcePower += source[i] * source[i] / (double) n;
        crossProduct += error[i] * source[i] / (double) n;
    }

    result.signalCorrelation = crossProduct / std::sqrt (result.power * sourcePower);

    for (size_t lag = 1; lag <= 32; ++lag)
    {
        double sum = 0.0;

        for (size_t i = lag; i < n; ++i)
            sum += (error[i] - result.mean) * (error[i - lag] - result.mean);

        const auto variance = result.power - result.mean * result.mean;
        result.largestAutocorrelation = juce::jmax (result.largestAutocorrelation, std::abs (sum / (double) (n - lag) / variance));
    }

    return result;
}

/** A sine at -60 dBFS, on the 24-bit grid as a 24-bit file holds it, in 16-bit steps. */
std::vector<double> quietSineIn16BitSteps (int numSamples)
{
    std::vector<double> sine ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        sine[(size_t) i] = std::round (0.001 * std::sin (i * juce::MathConstants<double>::twoPi * 997.0 / 44100.0) * 8388608.0) / 256.0;

    return sine;
}
}

class RenderDepthTests : public RenderToolFixture
{
};

TEST_F (RenderDepthTests, IntegerOutputIsRoundedAndDitheredBelow24Bits)
{
    constexpr int numSamples = 1 << 17;
    const auto source = quietSineIn16BitSteps (numSamples);
    std::vector<float> input (source.size());

    for (size_t i = 0; i < source.size(); ++i)
        input[i] = (float) (source[i] / 32768.0);

    const auto quantise = [&] (bool dither, juce::int64 seed) {
        SampleQuantiser quantiser (16, dither, seed, 1);
        std::vector<int> integers (source.size());
        quantiser.process (0, input.data(), integers.data(), numSamples);
        std::vector<double> steps (source.size());

        for (size_t i = 0; i < steps.size(); ++i)
            steps[i] = (double) (integers[i] / 65536);

        return steps;
    };

    // TPDF dither: no offset, a flat error spectrum and an error that does not follow the
    // signal, at the power of a rounding plus the dither (1/12 + 2/12 of a step squared).
    const auto dithered = measureError (source, quantise (true, 1));
    EXPECT_LT (std::abs (dithered.mean), 0.01);
    EXPECT_NEAR (dithered.power, 0.25, 0.01);
    EXPECT_LT (dithered.largestAutocorrelation, 0.02);
    EXPECT_LT (std::abs (dithered.signalCorrelation), 0.02);
    EXPECT_LE (dithered.largest, 1.5);

    // Plain rounding: never more than half a step off, and no offset either; on so quiet a
    // sine its error follows the signal, which is what the dither removes.
    const auto rounded = measureError (source, quantise (false, 1));
    EXPECT_LE (rounded.largest, 0.5);
    EXPECT_LT (std::abs (rounded.mean), 0.01);
    EXPECT_GT (rounded.largestAutocorrelation, 0.1);

    EXPECT_EQ (quantise (true, 7), quantise (true, 7));
    EXPECT_NE (quantise (true, 7), quantise (true, 8));

    // Full scale and beyond clip to the largest step instead of wrapping.
    const float extremes[] { 1.0f, 2.0f, -1.0f, -2.0f, std::numeric_limits<float>::quiet_NaN() };
    int clipped[5] {};
    SampleQuantiser (16, true, 1, 1).process (0, extremes, clipped, 5);
    EXPECT_EQ (clipped[0], 32767 * 65536);
    EXPECT_EQ (clipped[1], 32767 * 65536);
    EXPECT_EQ (clipped[2], -32768 * 65536);
    EXPECT_EQ (clipped[3], -32768 * 65536);
    EXPECT_EQ (clipped[4] / 65536, 0);
}

TEST_F (RenderDepthTests, RenderedDepthsThroughTheTool)
{
    // The hosted plug-in bypassed passes the audio as it is, so what the file holds is
    // the conversion alone.
    constexpr int numSamples = 1 << 16;
    const auto source = quietSineIn16BitSteps (numSamples);
    juce::AudioBuffer<float> signal (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        signal.setSample (0, i, (float) (source[(size_t) i] / 32768.0));

    writeAudio (work.getChildFile ("quiet.wav"), signal, 44100.0, 24);

    struct Case
    {
        juce::StringArray arguments;
        const char* output;
        double largestError, largestAutocorrelation;
    };

    const Case cases[] {
        // clang-format off
        { { "--bits", "16" },                      "a/quiet.wav", 1.5, 0.02 },
        { { "--bits", "16", "--dither", "none" },  "b/quiet.wav", 0.5, 1.0 },
        { { "--bits", "24", "--dither", "tpdf" },  "c/quiet.wav", 1.5 / 256.0, 1.0 },
        { { "--format", "flac", "--bits", "16" },  "d/quiet.flac", 1.5, 0.02 },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        auto arguments = c.arguments;
        arguments.addArray ({ "--param", "Bypass=On", "-o", juce::File (c.output).getParentDirectory().getFileName() + "/", "quiet.wav" });
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto output = readAudio (work.getChildFile (c.output));
        ASSERT_EQ (output.samples.getNumSamples(), numSamples);
        std::vector<double> steps ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            steps[(size_t) i] = std::round ((double) output.samples.getSample (0, i) * 8388608.0) / 256.0;

        const auto error = measureError (source, steps);
        EXPECT_LT (std::abs (error.mean), 0.01);
        EXPECT_LE (error.largest, c.largestError);
        EXPECT_LE (error.largestAutocorrelation, c.largestAutocorrelation);
    }

    // The same command gives the same bytes: the dither is seeded from the output's name.
    juce::MemoryBlock first, second;
    ASSERT_TRUE (work.getChildFile ("a/quiet.wav").loadFileAsData (first));
    ASSERT_EQ (run ({ "--bits", "16", "--param", "Bypass=On", "--force", "-o", "a/", "quiet.wav" }).exitCode, 0);
    ASSERT_TRUE (work.getChildFile ("a/quiet.wav").loadFileAsData (second));
    EXPECT_TRUE (first == second);
}
