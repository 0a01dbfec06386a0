/*
 * Checks the tool's measurement outputs against what its own renders show. --response and
 * --saturation write CSV tables, which readTable parses and Table::at interpolates between rows.
 * The tests render sine signals from makeSines through the tool with the same settings, measure
 * each sine's amplitude with amplitudeAt, and expect the table to agree within 0.1 dB. Further
 * tests check that pictures decode at fixed sizes and that bad measurement requests give one line
 * of error and leave the work folder untouched.
 */
#include "RenderToolFixture.h"

// --response and --saturation checked against sines rendered through the tool with the
// same settings, as a user would check a plot.

namespace
{
// The sample rate of every test signal and of the analysis. With 48000 samples, one second of any
// whole-hertz frequency holds whole periods.
constexpr double rate = 48000.0;

/** The CSV as its header and its rows of numbers. */
struct Table
{
    juce::StringArray header;
    // Each line's numbers in header order; column 0 is the x value, a frequency or an input level.
    std::vector<std::vector<double>> rows;

    // Gives -1 when no header cell matches.
    int column (const juce::String& name) const { return header.indexOf (name); }

    /** A column's value at x, linear in log x between the rows around it, as a plot reads. */
    double at (const juce::String& name, double x, bool logarithmic) const
    {
        // The named column must exist.
        const auto index = (size_t) column (name);
        const auto position = [&] (double value) { return logarithmic ? std::log (value) : value; };

        // Rows must ascend in x, and the first pair around x wins; x may sit 1e-9 below a row to
        // absorb rounding. With rows at 1000 and 4000 Hz on a log axis, x = 2000 gives fraction ln
        // 2 / ln 4 = 0.5.
        for (size_t row = 0; row + 1 < rows.size(); ++row)
        {
            const auto low = rows[row][0], high = rows[row + 1][0];

            if (x >= low - 1.0e-9 && x <= high)
            {
                const auto fraction = (position (x) - position (low)) / (position (high) - position (low));
                return rows[row][index] + fraction * (rows[row + 1][index] - rows[row][index]);
            }
        }

        // An x below the first row or above the last records a non-fatal failure and returns 0.
        ADD_FAILURE() << x << " is outside the table";
        return 0.0;
    }
};

Table readTable (const juce::File& file)
{
    Table table;
    // trimEnd drops the final newline so no empty row is parsed; the first line is the header.
    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    table.header = juce::StringArray::fromTokens (lines[0], ",", {});

    for (int i = 1; i < lines.size(); ++i)
    {
        std::vector<double> row;

        for (const auto& cell : juce::StringArray::fromTokens (lines[i], ",", {}))
            row.push_back (cell.getDoubleValue());

        // Non-fatal, so a short row is still kept.
        EXPECT_EQ (row.size(), (size_t) table.header.size()) << lines[i];
        table.rows.push_back (row);
    }

    return table;
}

/** The amplitude of the component at a frequency with a whole number of periods in the
    samples given. */
double amplitudeAt (const float* samples, int length, double frequency)
{
    // One bin of a discrete Fourier transform at the given frequency. For A sin over N samples
    // with whole periods, the sum's magnitude is A N / 2, so the result is A, and components at
    // other whole-period frequencies sum to zero.
    double real = 0.0, imaginary = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / rate;
        real += samples[i] * std::cos (phase);
        imaginary -= samples[i] * std::sin (phase);
    }

    return 2.0 * std::sqrt (real * real + imaginary * imaginary) / length;
}

/** Sines of the given peak each, the same on both sides. */
juce::AudioBuffer<float> makeSines (const std::vector<double>& frequencies, double peakDecibels, double seconds)
{
    // The length is rate times seconds, so 2 s gives 96000 samples.
    juce::AudioBuffer<float> signal (2, (int) (rate * seconds));
    // Every sine gets the same peak: -50 dB is a gain of about 0.00316, so seven together stay
    // under 0.023.
    const auto amplitude = juce::Decibels::decibelsToGain (peakDecibels);

    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        auto value = 0.0;

        for (const auto frequency : frequencies)
            value += amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);

        // Both channels get the same signal, so any difference between the sides of the output
        // comes from the tool.
        signal.setSample (0, i, (float) value);
        signal.setSample (1, i, (float) value);
    }

    return signal;
}

// Side names as they appear in CSV column names, with index 0 for left.
const char* const sides[] { "left", "right" };

/** Whether two of the table's curves are told apart by more than the tolerance anywhere. */
bool curvesDiffer (const Table& table, const juce::String& a, const juce::String& b)
{
    // True when the curves are more than 0.2 dB apart at some row, twice the 0.1 dB tolerance the
    // curves are checked with.
    for (const auto& row : table.rows)
        if (std::abs (row[(size_t) table.column (a)] - row[(size_t) table.column (b)]) > 0.2)
            return true;

    return false;
}
}

class MeasurementTests : public RenderToolFixture
{
protected:
    /** The tool's render of a signal as 32-bit float, with the settings given. */
    juce::AudioBuffer<float> renderThroughTool (const juce::AudioBuffer<float>& signal, juce::StringArray settings)
    {
        // settings is taken by value, so the arguments appended here don't reach the caller.
        writeAudio (work.getChildFile ("sines.wav"), signal, rate, 32);
        // --force lets each call replace the previous rendered.wav; without it an existing output
        // is refused, as the last test expects.
        settings.addArray ({ "--force", "-q", "-o", "rendered.wav", "sines.wav" });
        const auto result = run (settings);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return readAudio (work.getChildFile ("rendered.wav")).samples;
    }

    /** On both sides, the curve is the gain of each sine through the tool with these settings. */
    void expectCurveIsGainOfSines (const Table& table, const char* curve, const juce::StringArray& settings,
                                   const juce::AudioBuffer<float>& signal, const std::vector<double>& frequencies)
    {
        const auto rendered = renderThroughTool (signal, settings);
        ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples());
        // The first second is skipped so the settings settle, and the next second is analysed:
        // 48000 samples, holding whole periods of every test frequency.
        const auto settled = (int) rate;

        for (int side = 0; side < 2; ++side)
        {
            // Column names join the curve, the side and dB, as in "N 3 | 4 left dB".
            const auto name = juce::String (curve) + " " + sides[side] + " dB";
            ASSERT_GE (table.column (name), 0) << name << " in " << table.header.joinIntoString (",");

            for (const auto frequency : frequencies)
            {
                const auto in = amplitudeAt (signal.getReadPointer (side, settled), settled, frequency);
                const auto out = amplitudeAt (rendered.getReadPointer (side, settled), settled, frequency);
                // The table, read at the frequency with log interpolation, must match the rendered
                // gain out / in in dB within 0.1.
                EXPECT_NEAR (table.at (name, frequency, true), juce::Decibels::gainToDecibels (out / in), 0.1) << name << " at " << frequency << " Hz";
            }
        }
    }
};

TEST_F (MeasurementTests, ResponseIsTheGainOfSinesThroughTheSameSettings)
{
    struct Case
    {
        juce::StringArray measured;
        // Each curve's CSV name and the render settings it must match.
        std::vector<std::pair<const char*, juce::StringArray>> curves;
    };

    // The second pair differs from its neighbour, the first; one case starts from a saved
    // state and runs through the oversampler with a dry share, set by --param and a unit.
    const Case cases[] {
        { { "--type", "N", "--channel", "all" }, { { "N 3 | 4", { "--type", "N", "--channel", "2" } }, { "N 5 | 6", { "--type", "N", "--channel", "3" } } } },
        { { "--state", "t.state", "--channel", "36", "--drive", "9 dB", "--param", "Mix=70" },
          { { "T 71 | 72", { "--state", "t.state", "--channel", "36", "--drive", "9 dB", "--param", "Mix=70", "--noise", "0" } } } },
    };

    // Saves type T, 2x oversampling and noise 30 into t.state for the second case; that case's
    // render adds --noise 0 to override the saved noise.
    ASSERT_EQ (run ({ "--type", "T", "--oversample", "2x", "--noise", "30", "--save-state", "t.state" }).exitCode, 0);

    const std::vector<double> frequencies { 10.0, 40.0, 250.0, 1000.0, 4000.0, 12000.0, 20000.0 };
    // Seven sines at -50 dB each over 2 s, giving a 1-s analysis window after 1 s of settling.
    const auto signal = makeSines (frequencies, -50.0, 2.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.measured.joinIntoString (" "));
        auto arguments = c.measured;
        // --force replaces the response.csv left by the previous case.
        arguments.addArray ({ "--response", "response.csv", "--force" });
        const auto measurement = run (arguments);
        ASSERT_EQ (measurement.exitCode, 0) << measurement.err;

        const auto table = readTable (work.getChildFile ("response.csv"));
        ASSERT_EQ (table.header[0], "frequency_Hz");
        // The frequency axis runs from 10 Hz to half the rate, 24000 Hz.
        EXPECT_DOUBLE_EQ (table.rows.front()[0], 10.0);
        EXPECT_DOUBLE_EQ (table.rows.back()[0], rate / 2.0);

        for (const auto& [curve, settings] : c.curves)
            ASSERT_NO_FATAL_FAILURE (expectCurveIsGainOfSines (table, curve, settings, signal, frequencies));

        // The sides, and neighbouring pairs, are told apart by more than the tolerance.
        const auto first = juce::String (c.curves.front().first);
        EXPECT_TRUE (curvesDiffer (table, first + " left dB", first + " right dB"));

        // Only with two curves is there a neighbouring pair, and their left curves must differ.
        if (c.curves.size() > 1)
        {
            EXPECT_TRUE (curvesDiffer (table, first + " left dB", juce::String (c.curves.back().first) + " left dB"));
        }
    }
}

TEST_F (MeasurementTests, SaturationIsTheLevelAndDistortionOfARenderedSine)
{
    const juce::StringArray settings { "--type", "A", "--drive", "9", "--channel", "4" };
    auto arguments = settings;
    arguments.addArray ({ "--saturation", "saturation.csv" });
    const auto measurement = run (arguments);
    ASSERT_EQ (measurement.exitCode, 0) << measurement.err;

    const auto table = readTable (work.getChildFile ("saturation.csv"));
    ASSERT_EQ (table.header[0], "input_dBFS");
    // The input axis runs from -40 to 12 dBFS.
    EXPECT_DOUBLE_EQ (table.rows.front()[0], -40.0);
    EXPECT_DOUBLE_EQ (table.rows.back()[0], 12.0);

    // The last 0.1 s, 4800 samples, holds exactly 100 periods of 1 kHz and a whole number of
    // periods of each harmonic.
    const auto window = (int) (rate / 10.0);

    for (const auto level : { -30.0, 0.0, 9.0 })
    {
        // The render turns noise off so only the sine and its harmonics are measured; the
        // --saturation run had no such setting.
        auto withNoiseOff = settings;
        withNoiseOff.addArray ({ "--noise", "0" });
        const auto rendered = renderThroughTool (makeSines ({ 1000.0 }, level, 0.5), withNoiseOff);
        ASSERT_GT (rendered.getNumSamples(), window);

        for (int side = 0; side < 2; ++side)
        {
            const auto* analysed = rendered.getReadPointer (side, rendered.getNumSamples() - window);
            const auto fundamental = amplitudeAt (analysed, window, 1000.0);
            auto harmonics = 0.0;

            // Harmonics run from 2 kHz to 23 kHz, every multiple of 1 kHz below 24000, summed as
            // power.
            for (auto frequency = 2000.0; frequency < rate / 2.0; frequency += 1000.0)
                harmonics += juce::square (amplitudeAt (analysed, window, frequency));

            // Column names give the drive with two decimals, though it was set as 9.
            const auto name = juce::String ("A drive 9.00 dB ") + sides[side];
            // Input level is on a linear dB axis, so no log interpolation.
            EXPECT_NEAR (table.at (name + " output dBFS", level, false), juce::Decibels::gainToDecibels (fundamental), 0.1) << name << " at " << level;
            // THD in dB is 10 log10 of harmonic power over fundamental power; harmonics with a
            // hundredth of the fundamental's power give -20 dB.
            EXPECT_NEAR (table.at (name + " THD dB", level, false), 10.0 * std::log10 (harmonics / juce::square (fundamental)), 0.1) << name << " at " << level;
        }
    }
}

TEST_F (MeasurementTests, PicturesDecodeAtTheirSize)
{
    struct Case
    {
        juce::StringArray arguments;
        int width, height;
    };

    // Coarse rates keep these quick; the layout does not depend on the rate.
    const Case cases[] {
        { { "--response", "types.png", "--type", "all", "--rate", "8000" }, 1734, 1396 },
        { { "--response", "pair.png", "--rate", "8000" }, 1214, 676 },
        { { "--saturation", "drives.png", "--drive", "all", "--rate", "8000" }, 1494, 456 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = run (c.arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // arguments[1], the picture's path, must appear on standard output.
        EXPECT_TRUE (result.out.contains (c.arguments[1])) << result.out;

        const auto picture = juce::ImageFileFormat::loadFrom (work.getChildFile (c.arguments[1]));
        // An invalid image means no decodable picture was written at that path.
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), c.width);
        EXPECT_EQ (picture.getHeight(), c.height);
    }
}

TEST_F (MeasurementTests, RefusalsAreOneLineAndWriteNothing)
{
    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        juce::StringArray named;
    };

    // Files for the refusals to run into: an audio input, an output that already exists, and a
    // plain file used as a folder.
    writeInput ("in.wav", 2, rate, 16, 0.02);
    work.getChildFile ("exists.csv").replaceWithText ("kept");
    work.getChildFile ("file").replaceWithText ("not a folder");

    // Exit code 2 for arguments the tool refuses outright, 1 for files it cannot use; named lists
    // the strings the line must contain.
    const Case cases[] {
        // clang-format off
        { { "--response", "out.svg" },                            2, { "--response", "out.svg", ".png" } },
        { { "--response", "out.csv", "in.wav" },                  2, { "--response", "in.wav" } },
        { { "--response", "out.csv", "-o", "elsewhere" },         2, { "-o", "--response" } },
        { { "--response", "out.csv", "--saturation", "out.csv" }, 2, { "same file" } },
        { { "--response", "out.csv", "--drive", "all" },          2, { "--drive all" } },
        { { "--saturation", "out.csv", "--channel", "all" },      2, { "--channel all" } },
        { { "--response", "out.csv", "--type", "Q" },             2, { "Type", "Q" } },
        { { "--response", "out.csv", "--rate", "4000" },          2, { "--rate", "8000" } },
        { { "--rate", "48000", "in.wav" },                        2, { "--rate", "--response" } },
        { { "--response", "out.csv", "--state", "none.state" },   1, { "none.state" } },
        { { "--response", "out.csv", "--plugin", "none.vst3" },   1, { "none.vst3" } },
        { { "--response", "exists.csv" },                         1, { "exists.csv", "--force" } },
        { { "--saturation", "file/out.png" },                     1, { "file" } },
        // clang-format on
    };

    // Taken after the setup files, so any output a refused run writes fails the comparison.
    const auto before = folderContents (work);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = run (c.arguments);
        // trimEnd removes the final newline, so any newline left means more than one line.
        const auto line = result.err.trimEnd();

        EXPECT_EQ (result.exitCode, c.exitCode) << line;
        EXPECT_FALSE (line.containsChar ('\n')) << line;

        for (const auto& name : c.named)
            EXPECT_TRUE (line.contains (name)) << line << "\n(should name " << name << ")";

        EXPECT_TRUE (folderContents (work) == before);
    }
}
