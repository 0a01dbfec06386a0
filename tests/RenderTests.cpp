/*
 * Runs the command-line render tool as a separate process on audio files written into the
 * fixture's work folder, then checks exit status, standard output, standard error, the files
 * written and that the folder is otherwise untouched. renderInProcess loads the same bundle
 * through PluginHost and processes the same input in host-sized blocks, giving a reference the
 * tool's output must match within the rounding of its bit depth. makeWav builds WAV files byte by
 * byte with arbitrary extra chunks for the metadata tests, and measureError reduces quantisation
 * error to statistics for the dither tests. snapshot records every file in a folder so refused
 * runs can be shown to write nothing, and SampleQuantiser and ProgressDisplay are also tested
 * directly.
 */
#include "AudioFileOpener.h"
#include "PluginHost.h"
#include "ProgressDisplay.h"
#include "RenderToolFixture.h"
#include "SampleQuantiser.h"

#include <csignal>

// morvane-render run as a user runs it, on small files it generates, checked against the
// same processing done here through the hosted bundle.

namespace
{
/** What the tool should do, done directly: a fresh instance, the bus layout of the
    file, the parameters set from the plug-in's own texts, then host-sized blocks. */
juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                          int tailSamples, const ParameterTexts& texts)
{
    // Loads the plug-in bundle prepared for this rate and block size.
    auto loaded = PluginHost::load (bundle, sampleRate, blockSize);
    // EXPECT rather than ASSERT because Google Test's ASSERT macros can only return from void
    // functions; a failed load returns an empty buffer instead.
    EXPECT_NE (loaded.instance, nullptr) << loaded.error;

    if (loaded.instance == nullptr)
        return {};

    auto& plugin = *loaded.instance;
    // Mono input gives a mono layout and stereo a stereo one, used on both sides.
    const auto channels = juce::AudioChannelSet::canonicalChannelSet (input.getNumChannels());
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    EXPECT_TRUE (plugin.setBusesLayout (layout));

    // Each parameter is set from its text, as the tool's options set them, so both paths go
    // through the plug-in's own text parsing.
    for (const auto& [name, text] : texts)
    {
        auto* parameter = PluginHost::findParameter (plugin, name);
        EXPECT_NE (parameter, nullptr) << name;
        // Short-circuits so a missing parameter is reported without being dereferenced.
        EXPECT_TRUE (parameter != nullptr && PluginHost::setParameterText (*parameter, text)) << name;
    }

    // Marked offline before prepareToPlay, as a render runs rather than live playback.
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (sampleRate, blockSize);

    // Input followed by tailSamples of silence, processed in place.
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples() + tailSamples);
    output.clear();

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        output.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

    juce::MidiBuffer midi;

    // Host-sized blocks with a shorter last one: 2205 samples at block 512 go as four blocks of
    // 512 and one of 157.
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // This constructor refers to the output's own channel data from start, so processBlock
        // writes straight into output without a copy.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        juce::jmin (blockSize, output.getNumSamples() - start));
        plugin.processBlock (block, midi);
    }

    plugin.releaseResources();
    return output;
}

/** Every file in a folder, hidden ones too, with its contents. */
std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
{
    // Keys are paths relative to the folder, so runs can be compared by value.
    std::map<juce::String, juce::MemoryBlock> files;

    // Recursive over files and folders; folders are kept too, so a run that only creates a folder
    // still changes the snapshot.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock contents;

        // Folders map to an empty block.
        if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData (contents);

        files[entry.getFile().getRelativePathFrom (folder)] = contents;
    }

    return files;
}

/** A 16-bit PCM WAV file built by hand, with extra chunks before the data chunk. */
juce::MemoryBlock makeWav (int numChannels, int numFrames, const std::vector<std::pair<juce::String, juce::MemoryBlock>>& extraChunks)
{
    // JUCE's MemoryOutputStream writes integers little-endian, as RIFF needs; the body starts with
    // the form type because the RIFF size counts it.
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    body.write ("fmt ", 4);
    // A 16-byte fmt chunk: format 1 for PCM, channel count, 44100 Hz, byte rate, block align and
    // 16 bits per sample.
    body.writeInt (16);
    body.writeShort (1);
    body.writeShort ((short) numChannels);
    body.writeInt (44100);
    // Byte rate is rate times channels times two bytes, e.g. 176400 for stereo.
    body.writeInt (44100 * numChannels * 2);
    body.writeShort ((short) (numChannels * 2));
    body.writeShort (16);

    for (const auto& [id, contents] : extraChunks)
    {
        // Exactly four bytes of the id are written, so each id must be four characters.
        body.write (id.toRawUTF8(), 4);
        body.writeInt ((int) contents.getSize());
        body << contents;

        // RIFF pads an odd-sized chunk with a zero byte that the size does not count.
        if (contents.getSize() % 2 != 0)
            body.writeByte (0);
    }

    body.write ("data", 4);
    // In the hand-built file of the huge-ixml case the extra chunk's id sits at bytes 36 to 39 and
    // its size at 40 to 43, after the 12-byte RIFF header and the 24-byte fmt chunk.
    body.writeInt (numFrames * numChannels * 2);

    // Interleaved samples of a sine with amplitude 8000 out of 32767; i counts samples across
    // channels, so the channels of one frame get neighbouring phases.
    for (int i = 0; i < numFrames * numChannels; ++i)
        body.writeShort ((short) juce::roundToInt (8000.0 * std::sin (i * 0.05)));

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    // The RIFF size is the whole body, form type included.
    file.writeInt ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

// The string's UTF-8 bytes without the terminating null.
juce::MemoryBlock textBlock (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock repeatedByte (juce::uint8 value, size_t count)
{
    juce::MemoryBlock block (count);
    block.fillWith (value);
    return block;
}

// depth copies of open followed by depth copies of close, e.g. ("<a>", "</a>", 2) gives
// "<a><a></a></a>"; an empty close leaves every element open.
juce::String nested (const juce::String& open, const juce::String& close, int depth)
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}

/** The file cut to its first bytes. */
void truncate (const juce::File& file, size_t numBytes)
{
    juce::MemoryBlock contents;
    ASSERT_TRUE (file.loadFileAsData (contents));
    // Shrinking keeps the first numBytes bytes.
    contents.setSize (numBytes);
    ASSERT_TRUE (file.replaceWithData (contents.getData(), contents.getSize()));
}

// Files only, without following links; a name starting with a dot counts. The signal test takes
// such a file in the output folder as the sign that an output is being written.
bool hasHiddenFile (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        if (entry.getFile().getFileName().startsWithChar ('.'))
            return true;

    return false;
}

/** How far apart the rounded samples are from the source, in steps of the output. */
struct QuantisationError
{
    // mean and power are the average and the mean square of the error; largest is its largest
    // magnitude.
    double mean = 0.0, power = 0.0, largest = 0.0;

    /** Correlation of the error with itself a few samples later, the largest of lags
        1 to 32: near 0 for white (flat-spectrum) error. */
    double largestAutocorrelation = 0.0;

    /** Correlation of the error with the signal: near 0 when it does not follow it. */
    double signalCorrelation = 0.0;
};

// Both vectors must have the same length; the loops take their count from source.
QuantisationError measureError (const std::vector<double>& source, const std::vector<double>& rounded)
{
    QuantisationError result;
    const auto n = source.size();
    std::vector<double> error (n);

    for (size_t i = 0; i < n; ++i)
    {
        error[i] = rounded[i] - source[i];
        // Each term is divided by n as it is added, giving the average after the loop.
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

    // The average of error times signal over the square root of both mean squares, a correlation
    // coefficient from -1 to 1.
    result.signalCorrelation = crossProduct / std::sqrt (result.power * sourcePower);

    for (size_t lag = 1; lag <= 32; ++lag)
    {
        double sum = 0.0;

        // Products of mean-removed errors lag samples apart.
        for (size_t i = lag; i < n; ++i)
            sum += (error[i] - result.mean) * (error[i - lag] - result.mean);

        const auto variance = result.power - result.mean * result.mean;
        // Each lag's sum is divided by its own count n - lag and by the error variance, so 1 means
        // the error repeats exactly after that lag.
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

// Adds nothing to the fixture, which supplies run, start, writeInput, readAudio, writeAudio, work
// and errors.
class RenderTests : public RenderToolFixture
{
};

TEST_F (RenderTests, OutputEqualsTheSameProcessingInProcess)
{
    struct Case
    {
        // Input file name, also the name of its output inside the out folder.
        const char* input;
        int channels;
        double sampleRate;
        int bitDepth;
        // Options passed to the tool.
        juce::StringArray arguments;
        // The same settings as parameter texts for renderInProcess.
        ParameterTexts texts;
        // Block size the tool uses: 512 unless --block is given.
        int blockSize;
        // Silence the tool appends, as --tail asks.
        double tailSeconds;
    };

    // Covers float WAV, 24-bit AIFF and 16-bit FLAC at three rates. The first case selects the
    // channel by number 10, whose text is "19 | 20 ", and the second adds a 0.05 s tail, 2400
    // samples at 48000 Hz.
    const Case cases[] {
        { "float.wav", 2, 44100.0, 32,
          { "--channel", "10", "--type", "W", "--drive", "6.5", "--oversample", "2x", "--mix", "80", "--output", "-3" },
          { { "Channel", "19 | 20 " }, { "Type", "W" }, { "Drive", "6.5" }, { "Oversample", "2x" }, { "Mix", "80" }, { "Output", "-3" } },
          512, 0.0 },
        { "mono.aiff", 1, 48000.0, 24,
          { "--type", "N", "--drive", "9", "--block", "100", "--tail", "0.05" },
          { { "Type", "N" }, { "Drive", "9" } },
          100, 0.05 },
        { "stereo.flac", 2, 96000.0, 16,
          { "--channel", "33 | 34", "--type", "T", "--drive", "3", "--oversample", "4x" },
          { { "Channel", "33 | 34" }, { "Type", "T" }, { "Drive", "3" }, { "Oversample", "4x" } },
          512, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        const auto input = writeInput (c.input, c.channels, c.sampleRate, c.bitDepth);
        // The reference is rendered from the samples as read back, so both start from the same
        // decoded audio.
        const auto source = readAudio (input);

        auto arguments = c.arguments;
        // Writes into a folder named out, keeping each input's own file name.
        arguments.addArray ({ "-o", "out", input.getFileName() });
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto output = readAudio (work.getChildFile ("out").getChildFile (c.input));
        const auto tailSamples = juce::roundToInt (c.tailSeconds * c.sampleRate);
        const auto expected = renderInProcess (source.samples, c.sampleRate, c.blockSize, tailSamples, c.texts);

        ASSERT_EQ (output.samples.getNumChannels(), c.channels);
        // Output length is the input plus the tail.
        ASSERT_EQ (output.samples.getNumSamples(), source.samples.getNumSamples() + tailSamples);
        EXPECT_EQ (output.sampleRate, c.sampleRate);
        // Rate and bit depth follow the input when not asked for.
        EXPECT_EQ (output.bitDepth, c.bitDepth);

        // Integer files differ from the float result by the rounding to their last bit, and
        // 16-bit files by their dither too; they hold nothing beyond full scale.
        const auto isInteger = c.bitDepth != 32;
        // 1.51 steps at 16 bits for rounding plus dither and 1.01 at 24 bits for rounding alone,
        // so 16-bit allows 1.51 / 32768, about 4.6e-5, and 24-bit 1.01 / 8388608.
        const auto steps = c.bitDepth == 16 ? 1.51f : 1.01f;
        const auto tolerance = isInteger ? steps / (float) (1 << (c.bitDepth - 1)) : 1.0e-6f;
        auto largestDifference = 0.0f;

        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < output.samples.getNumSamples(); ++i)
            {
                // Integer formats cannot hold values beyond full scale, so the reference is
                // clipped before comparing.
                const auto wanted = isInteger ? juce::jlimit (-1.0f, 1.0f, expected.getSample (channel, i)) : expected.getSample (channel, i);
                largestDifference = juce::jmax (largestDifference, std::abs (output.samples.getSample (channel, i) - wanted));
            }

        EXPECT_LE (largestDifference, tolerance);

        // The settings change the sound, so a render that ignored them would not pass.
        auto unprocessedDifference = 0.0f;

        for (int i = 0; i < source.samples.getNumSamples(); ++i)
            unprocessedDifference = juce::jmax (unprocessedDifference, std::abs (output.samples.getSample (0, i) - source.samples.getSample (0, i)));

        EXPECT_GT (unprocessedDifference, 0.01f);
        // Each output is reported on standard output with its full path, two spaces and its input
        // peak.
        EXPECT_TRUE (result.out.contains (work.getChildFile ("out").getChildFile (c.input).getFullPathName() + "  in: peak "));
    }
}

TEST_F (RenderTests, ParameterTextsReachThePlugin)
{
    // The option texts are loose ("n", "4X", a channel without its trailing space) and Bypass is
    // set through --param; the expected texts below show how the plug-in stores each.
    const auto saved = run ({ "--save-state", "settings.state", "--channel", "19 | 20", "--type", "n", "--drive", "6.5",
                              "--noise", "12", "--output", "-3", "--oversample", "4X", "--mix", "80", "--param", "Bypass=On" });
    ASSERT_EQ (saved.exitCode, 0) << saved.err;

    juce::MemoryBlock state;
    ASSERT_TRUE (work.getChildFile ("settings.state").loadFileAsData (state));

    auto loaded = PluginHost::load (bundle, 48000.0, 512);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    // Loading the saved state into a fresh instance shows what a host would get from it.
    loaded.instance->setStateInformation (state.getData(), (int) state.getSize());

    // The values the plug-in reads back as text, in its own formatting.
    const std::pair<const char*, const char*> expected[] {
        { "Channel", "19 | 20 " }, { "Drive", "6.50" }, { "Type", "N" }, { "Noise", "12.00" },
        { "Output", "-3.00" }, { "Oversample", "4x" }, { "Mix", "80.00" }, { "Bypass", "On" },
    };

    for (const auto& [name, text] : expected)
        EXPECT_EQ (PluginHost::findParameter (*loaded.instance, name)->getCurrentValueAsText(), text) << name;

    // A state loaded back, with one setting on top, as --info shows it.
    const auto info = run ({ "--info", "--state", "settings.state", "--drive", "2" });
    ASSERT_EQ (info.exitCode, 0) << info.err;
    // --info prints each parameter indented two spaces, its name padded to a column, then its
    // text.
    EXPECT_TRUE (info.out.contains ("  Type        N\n"));
    EXPECT_TRUE (info.out.contains ("  Channel     19 | 20 \n"));
    EXPECT_TRUE (info.out.contains ("  Drive       2.00\n"));
}

TEST_F (RenderTests, InfoAndParameterListShowWhatTheDawSees)
{
    const auto info = run ({ "--info" });
    ASSERT_EQ (info.exitCode, 0) << info.err;

    // --info describes the plug-in itself and its current parameter texts, as a host would list
    // them.
    for (const auto* expected : { "Morvane Analog Console\n", "  Vendor      Tessivo\n", "  Version     1.3.0\n",
                                  "  Category    Fx\n", "  Format      VST3\n", "ABCDEF019182FAEB546573734D72766E  Audio Module Class",
                                  "  Oversample  OFF\n", "  Mix         100.00\n" })
        EXPECT_TRUE (info.out.contains (expected)) << expected;

    const auto list = run ({ "--list-params" });
    ASSERT_EQ (list.exitCode, 0) << list.err;

    // --list-params shows choice parameters as "one of" their texts, numeric ones as a range, the
    // channel as also taking its index 1 to 36, and Bypass as set only with --param.
    for (const auto* expected : { "Channel     one of 1 | 2, 3 | 4,", "69 | 70, 71 | 72 (or its number 1..36)",
                                  "Drive       0.00 to 12.00\n", "Type        one of S, N, A, W, T\n",
                                  "Output      -36.00 to 0.00\n", "Oversample  one of OFF, 2x, 4x, 8x, 16x\n",
                                  "set with --param \"Bypass=...\"" })
        EXPECT_TRUE (list.out.contains (expected)) << expected;

    EXPECT_EQ (run ({ "--help" }).exitCode, 0);
}

TEST_F (RenderTests, FormatAndBitDepthFollowTheInputUnlessAsked)
{
    struct Case
    {
        const char* input;
        int bitDepth;
        juce::StringArray arguments;
        const char* output;
        const char* formatName;
        int outputBitDepth;
        bool isFloat;
    };

    // Without options the output goes next to the input with a suffix on its name, in the input's
    // format and depth. A 32-bit WAV asked as FLAC drops to 24 bits, --bits 32 gives a float WAV,
    // an -o name with an extension picks the format, and an -o name without one is a folder that
    // keeps the input's name.
    const Case cases[] {
        { "a.wav",   24, {},                                   "a-morvane.wav",   "WAV file",  24, false },
        { "b.aiff",  16, {},                                   "b-morvane.aiff",  "AIFF file", 16, false },
        { "c.flac",  24, {},                                   "c-morvane.flac",  "FLAC file", 24, false },
        { "d.wav",   32, { "--format", "flac" },               "d-morvane.flac",  "FLAC file", 24, false },
        { "e.wav",   16, { "--bits", "32" },                   "e-morvane.wav",   "WAV file",  32, true },
        { "f.flac",  16, { "--format", "AIFF", "--bits", "24" }, "f-morvane.aiff", "AIFF file", 24, false },
        { "g.wav",   16, { "-o", "named.flac" },               "named.flac",      "FLAC file", 16, false },
        { "h.aiff",  24, { "-o", "folder" },                   "folder/h.aiff",   "AIFF file", 24, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        // A short mono file is enough; only format and depth are checked.
        writeInput (c.input, 1, 44100.0, c.bitDepth, 0.02);

        auto arguments = c.arguments;
        arguments.add (c.input);
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto output = readAudio (work.getChildFile (c.output));
        EXPECT_EQ (output.formatName, c.formatName);
        EXPECT_EQ (output.bitDepth, c.outputBitDepth);
        EXPECT_EQ (output.isFloat, c.isFloat);
    }
}

TEST_F (RenderTests, SeveralInputsIntoAFolderAndForceReplaces)
{
    writeInput ("one.wav", 2, 44100.0, 16, 0.02);
    writeInput ("two.flac", 1, 48000.0, 24, 0.02);

    const auto first = run ({ "--quiet", "-o", "renders", "one.wav", "two.flac" });
    ASSERT_EQ (first.exitCode, 0) << first.err;
    // --quiet prints nothing to standard output.
    EXPECT_TRUE (first.out.isEmpty());
    EXPECT_EQ (readAudio (work.getChildFile ("renders/one.wav")).samples.getNumChannels(), 2);
    EXPECT_EQ (readAudio (work.getChildFile ("renders/two.flac")).sampleRate, 48000.0);

    // The outputs exist now, so this run needs --force to replace them; it reports one line per
    // input.
    const auto again = run ({ "--force", "--type", "A", "-o", "renders", "one.wav", "two.flac" });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_EQ (juce::StringArray::fromLines (again.out.trim()).size(), 2);
}

TEST_F (RenderTests, DemoWritesItsSignalAndOneRenderPerSetting)
{
    const auto result = run ({ "--demo", "demo" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto lines = juce::StringArray::fromLines (result.out.trim());
    // Three lines of output for the demo run.
    ASSERT_EQ (lines.size(), 3);

    const auto input = readAudio (work.getChildFile ("demo/demo-input.wav"));
    EXPECT_EQ (input.samples.getNumChannels(), 2);
    EXPECT_GT (input.samples.getMagnitude (0, input.samples.getNumSamples()), 0.1f);

    const auto clean = readAudio (work.getChildFile ("demo/demo-S-drive0.wav"));
    const auto driven = readAudio (work.getChildFile ("demo/demo-A-drive12.wav"));
    // The two renders are compared sample for sample in length first.
    ASSERT_EQ (clean.samples.getNumSamples(), driven.samples.getNumSamples());
    // Type A with drive 12 must come out louder than type S with drive 0.
    EXPECT_GT (driven.samples.getRMSLevel (0, 0, driven.samples.getNumSamples()),
               clean.samples.getRMSLevel (0, 0, clean.samples.getNumSamples()));
}

TEST_F (RenderTests, BadInputIsRefusedAndNothingIsWritten)
{
    struct Case
    {
        juce::StringArray arguments;
        int exitStatus;
        const char* message;
    };

    // Status 2 is a mistake in the options and 1 a problem with a file, bundle or state. The same
    // FLAC bit depth message is 2 when --format asks for FLAC and 1 when FLAC comes from the input
    // file.
    const Case cases[] {
        { { "missing.wav" },                                 1, "missing.wav: no such file" },
        { { "notes.txt" },                                   1, "notes.txt: not a WAV, AIFF or FLAC file" },
        { { "folder" },                                      1, "folder: is a folder, not an audio file" },
        { { "surround.wav" },                                1, "surround.wav: has 3 channels; only mono and stereo" },
        { { "truncated.wav" },                               1, "truncated.wav: truncated: its data chunk says 529200 bytes of audio but the file holds 61736 bytes" },
        { { "truncated.aiff" },                              1, "truncated.aiff: truncated: its SSND chunk says" },
        { { "truncated.flac" },                              1, "truncated.flac: truncated: its stream says 132300 samples but" },
        { { "corrupt.flac" },                                1, "corrupt.flac: damaged: the FLAC decoder reports" },
        { { "header.wav" },                                  1, "header.wav: truncated: its 'fmt ' chunk runs past the end of the file" },
        { { "huge-ixml.wav" },                               1, "huge-ixml.wav: truncated: its 'iXML' chunk runs past the end of the file" },
        { { "in.wav", "truncated.wav" },                     1, "truncated.wav: truncated" },
        { { "--info", "truncated.flac" },                    1, "truncated.flac: truncated" },
        { { "--colour", "red", "in.wav" },                   2, "unknown option '--colour'" },
        { { "--param", "Warmth=3", "in.wav" },               2, "unknown parameter 'Warmth'" },
        { { "--param", "Warmth", "in.wav" },                 2, "--param takes NAME=VALUE" },
        { { "--type", "X", "in.wav" },                       2, "Type takes one of S, N, A, W, T, not 'X'" },
        { { "--drive", "15", "in.wav" },                     2, "Drive takes a number from 0.00 to 12.00, not '15'" },
        { { "--drive", "13 dB", "in.wav" },                  2, "Drive takes a number from 0.00 to 12.00, not '13 dB'" },
        { { "--drive", "6 dBu", "in.wav" },                  2, "Drive takes a number from 0.00 to 12.00, not '6 dBu'" },
        { { "--mix", "50 dB", "in.wav" },                    2, "Mix takes a number from 0.00 to 100.00, not '50 dB'" },
        { { "--channel", "37", "in.wav" },                   2, "Channel takes one of 1 | 2, 3 | 4 ... 71 | 72 (or its number 1..36), not '37'" },
        { { "--oversample", "3x", "in.wav" },                2, "Oversample takes one of OFF, 2x, 4x, 8x, 16x, not '3x'" },
        { { "--force", "-o", ".", "in.wav" },                1, "in.wav: is an input" },
        { { "-o", "out.wav", "in.wav" },                     1, "out.wav: exists (--force replaces it)" },
        { { "--format", "wav", "-o", "o", "in.wav", "in.flac" }, 2, "o/in.wav: two inputs would both be rendered to it" },
        { { "-o", "named.wav", "--format", "flac", "in.wav" }, 2, "the output name says WAV but --format asks for FLAC" },
        { { "--format", "flac", "--bits", "32", "in.wav" },  2, "--bits 32: FLAC output takes 16 or 24 bits" },
        { { "--bits", "32", "in.flac" },                     1, "--bits 32: FLAC output takes 16 or 24 bits" },
        { { "--format", "mp3", "in.wav" },                   2, "--format takes wav, aiff or flac, not 'mp3'" },
        { { "--bits", "20", "in.wav" },                      2, "--bits takes 16, 24 or 32, not '20'" },
        { { "--dither", "rectangular", "in.wav" },           2, "--dither takes tpdf or none, not 'rectangular'" },
        { { "--block", "0", "in.wav" },                      2, "--block takes a whole number from 1 to 65536, not '0'" },
        { { "--block", "many", "in.wav" },                   2, "--block takes a whole number" },
        { { "--tail", "-1", "in.wav" },                      2, "--tail takes a number from 0 to 60 s, not '-1'" },
        { { "--tail", "61s", "in.wav" },                     2, "--tail takes a number from 0 to 60 s, not '61s'" },
        { { "--tail" },                                      2, "--tail needs a value" },
        { { "--quiet=yes", "in.wav" },                       2, "--quiet takes no value" },
        { { "-o", "out.mp3", "in.wav" },                     2, "-o 'out.mp3': unknown extension '.mp3'; an output file ends in .wav, .wave, .aif, .aiff or .flac (add a / to mean a folder)" },
        { { "-o", "two.wav", "in.wav", "in.flac" },          2, "-o 'two.wav' names one file but 2 inputs are given" },
        { { "--null", "-o", "folder", "in.wav" },            2, "--null and -o 'folder' contradict each other" },
        { { "--plugin", "nowhere.vst3", "in.wav" },          1, "no plug-in bundle at " },
        { { "--plugin", "folder", "in.wav" },                1, "not a loadable VST3 bundle" },
        { { "--state", "missing.state", "in.wav" },          1, "missing.state: no such state file" },
        { { "--state", "notes.txt", "in.wav" },              1, "notes.txt: not a saved state of a VST3 plug-in" },
        { { "--save-state", "out.wav" },                     1, "out.wav: exists (--force replaces it)" },
        { {},                                                2, "nothing to do" },
    };

    writeInput ("in.wav", 2, 44100.0, 16, 0.02);
    writeInput ("in.flac", 2, 44100.0, 16, 0.02);
    writeInput ("out.wav", 1, 44100.0, 16, 0.01);
    writeInput ("surround.wav", 3, 44100.0, 16, 0.01);

    // Headers that promise 3 s on files cut far shorter, and one cut inside its header.
    writeInput ("truncated.wav", 2, 44100.0, 16, 3.0);
    truncate (work.getChildFile ("truncated.wav"), 61840);
    writeInput ("truncated.aiff", 2, 44100.0, 24, 3.0);
    truncate (work.getChildFile ("truncated.aiff"), 90000);
    // 132300 is 3 s at 44100 Hz, the sample count the FLAC stream promises.
    writeInput ("truncated.flac", 1, 44100.0, 16, 3.0);
    truncate (work.getChildFile ("truncated.flac"), 30000);
    writeInput ("header.wav", 2, 44100.0, 16, 1.0);
    // 86 bytes ends inside the header, so the fmt chunk cannot be complete.
    truncate (work.getChildFile ("header.wav"), 86);

    // An iXML chunk that says it holds 4 GB.
    auto huge = makeWav (2, 100, { { "iXML", textBlock ("<BWFXML/>") } });
    // Bytes 40 to 43 hold the iXML chunk's size, set here to all ones.
    huge[40] = huge[41] = huge[42] = huge[43] = (char) 0xff;
    ASSERT_TRUE (work.getChildFile ("huge-ixml.wav").replaceWithData (huge.getData(), huge.getSize()));

    // One byte changed in the middle of the audio.
    const auto corrupt = writeInput ("corrupt.flac", 1, 44100.0, 16, 1.0);
    juce::MemoryBlock flac;
    ASSERT_TRUE (corrupt.loadFileAsData (flac));
    // XOR with 0x5a flips four bits of one byte in the middle of the encoded audio.
    flac[flac.getSize() / 2] = (char) (flac[flac.getSize() / 2] ^ 0x5a);
    ASSERT_TRUE (corrupt.replaceWithData (flac.getData(), flac.getSize()));

    work.getChildFile ("notes.txt").replaceWithText ("not audio");
    work.getChildFile ("folder").createDirectory();
    // Taken after every input is in place; each refused case below must leave exactly this.
    const auto before = snapshot (work);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = run (c.arguments);

        EXPECT_EQ (result.exitCode, c.exitStatus);
        // Every refusal is one line on standard error prefixed with the tool's name.
        EXPECT_TRUE (result.err.startsWith ("morvane-render: ")) << result.err;
        EXPECT_TRUE (result.err.contains (c.message)) << result.err;
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trim()).size(), 1) << result.err;
        // A refused run prints nothing to standard output.
        EXPECT_TRUE (result.out.isEmpty()) << result.out;
        EXPECT_TRUE (snapshot (work) == before);
    }
}

TEST_F (RenderTests, CraftedMetadataIsNeverParsed)
{
    // JUCE's reader would parse these with its recursive XML parser on opening the file.
    const std::pair<const char*, std::vector<std::pair<juce::String, juce::MemoryBlock>>> cases[] {
        { "deep-ixml.wav",  { { "iXML", textBlock (nested ("<a>", "</a>", 300000)) } } },
        { "deep-axml.wav",  { { "axml", textBlock (nested ("<ebucore:ebuCoreMain>", "", 200000)) } } },
        { "malformed.wav",  { { "iXML", textBlock ("<BWFXML><ASWG><<<&&&\"" + nested ("<x y='", "", 50000)) },
                              { "axml", textBlock ("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>") } } },
        { "huge-ixml.wav",  { { "iXML", textBlock ("<BWFXML>" + juce::String::repeatedString ("<NOTE>take</NOTE>", 600000) + "</BWFXML>") } } },
        { "odd-chunks.wav", { { "LIST", textBlock ("adtl" + juce::String::repeatedString ("labl", 1000)) },
                              { "cue ", repeatedByte (0xff, 500) },
                              { "smpl", repeatedByte (0xff, 4) },
                              { "bext", textBlock (juce::String::repeatedString ("B", 340) + "\x10\x27") } } },
    };

    for (const auto& [name, chunks] : cases)
    {
        SCOPED_TRACE (name);
        // 2000 stereo frames after the crafted chunks.
        const auto wav = makeWav (2, 2000, chunks);
        ASSERT_TRUE (work.getChildFile (name).replaceWithData (wav.getData(), wav.getSize()));

        // The trailing slash makes out a folder even before it exists.
        const auto rendered = run ({ "-o", "out/", name });
        EXPECT_EQ (rendered.exitCode, 0) << rendered.err;

        // The output keeps the chunks, so it is read as the tool reads it.
        const auto output = AudioFileOpener::open (work.getChildFile ("out").getChildFile (name));
        ASSERT_NE (output.reader, nullptr) << output.problem;
        EXPECT_EQ (output.reader->lengthInSamples, 2000);

        const auto info = run ({ "--info", name });
        EXPECT_EQ (info.exitCode, 0) << info.err;
        // --info lists chunks by id and byte size; the bext case may instead be shown on a line of
        // its own.
        EXPECT_TRUE (info.out.contains (chunks[0].first + " chunk, " + juce::String (chunks[0].second.getSize()) + " bytes")
                     || info.out.contains ("bext ")) << info.out;
    }
}

TEST_F (RenderTests, TypeComesFromTheContentsNotTheName)
{
    writeInput ("disguised.wav", 1, 44100.0, 24, 0.02);
    // A WAV renamed .flac must still be read as WAV.
    ASSERT_TRUE (work.getChildFile ("disguised.wav").moveFileTo (work.getChildFile ("disguised.flac")));
    writeInput ("plain.aiff", 2, 48000.0, 16, 0.02);
    ASSERT_TRUE (work.getChildFile ("plain.aiff").moveFileTo (work.getChildFile ("plain")));

    const auto result = run ({ "disguised.flac", "plain" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // The output takes the extension of the format actually read, not the name given.
    EXPECT_EQ (readAudio (work.getChildFile ("disguised-morvane.wav")).formatName, "WAV file");
    EXPECT_EQ (readAudio (work.getChildFile ("plain-morvane.aiff")).formatName, "AIFF file");
}

TEST_F (RenderTests, OutputPathRules)
{
    struct Case
    {
        juce::StringArray arguments;
        juce::StringArray written;
        const char* formatName;
    };

    // A trailing slash or an existing folder means a folder even when the name looks like a file;
    // one input with an extension names a file whose extension picks the format, in any case.
    // /dev/null, --null and the informational options write nothing. formatName null means the
    // format is not checked.
    const Case cases[] {
        { { "-o", "folder/", "in.wav" },             { "folder/in.wav" },                      "WAV file" },
        { { "-o", "plain", "in.wav", "in.aiff" },     { "plain/in.wav", "plain/in.aiff" },      nullptr },
        { { "-o", "looks.wav", "in.wav", "in.aiff" }, { "looks.wav/in.wav", "looks.wav/in.aiff" }, nullptr },
        { { "-o", "take.wave", "in.aiff" },           { "take.wave" },                          "WAV file" },
        { { "-o", "take.AIF", "in.wav" },             { "take.AIF" },                           "AIFF file" },
        { { "-o", "sub/take.flac", "in.wav" },        { "sub/take.flac" },                      "FLAC file" },
        { { "-o", "/dev/null", "in.wav", "in.aiff" }, {},                                       nullptr },
        { { "--null", "in.wav" },                     {},                                       nullptr },
        { { "--info", "in.wav" },                     {},                                       nullptr },
        { { "--list-params", "in.wav" },              {},                                       nullptr },
        { { "--help", "in.wav" },                     {},                                       nullptr },
        { { "--version", "in.wav" },                  {},                                       nullptr },
    };

    writeInput ("in.wav", 2, 44100.0, 16, 0.02);
    writeInput ("in.aiff", 1, 48000.0, 24, 0.02);
    // The inputs alone; anything else at the top of the work folder is removed after each case.
    const auto inputs = snapshot (work);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));

        // An existing folder is a folder whatever its name.
        work.getChildFile ("looks.wav").createDirectory();
        const auto before = snapshot (work);
        const auto result = run (c.arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        for (const auto& path : c.written)
            EXPECT_TRUE (work.getChildFile (path).existsAsFile()) << path;

        if (c.formatName != nullptr)
        {
            EXPECT_EQ (readAudio (work.getChildFile (c.written[0])).formatName, c.formatName);
        }

        // Cases that write nothing must leave the folder, including looks.wav, as it was.
        if (c.written.isEmpty())
        {
            EXPECT_TRUE (snapshot (work) == before);
        }

        // Top level only; deleting recursively takes written folders with their contents.
        for (const auto& entry : juce::RangedDirectoryIterator (work, false, "*", juce::File::findFilesAndDirectories))
            if (inputs.count (entry.getFile().getFileName()) == 0)
                entry.getFile().deleteRecursively();
    }

    const auto measured = run ({ "-o", "/dev/null", "in.wav" });
    // Writing to /dev/null still measures the input and reports it as not written.
    EXPECT_TRUE (measured.out.startsWith (work.getChildFile ("in.wav").getFullPathName() + " (not written)  in: peak ")) << measured.out;

    const auto info = run ({ "--info", "in.aiff" });

    // 0.020 s at 48000 Hz is 960 samples.
    for (const auto* expected : { "Morvane Analog Console\n", "Input ", "in.aiff\n", "  Format      AIFF, 24-bit integer\n",
                                  "  Rate        48000 Hz\n", "  Channels    1\n", "  Length      0.020 s (960 samples)\n" })
        EXPECT_TRUE (info.out.contains (expected)) << expected << "\n" << info.out;

    EXPECT_TRUE (run ({ "--version" }).out.startsWith ("morvane-render "));
    EXPECT_TRUE (run ({ "--help" }).out.contains ("Exit status"));
}

TEST_F (RenderTests, ValuesTakeTheirUnitAsTheWindowDoes)
{
    // Units are taken with or without a space, and --param Drive=6.5 dB given later replaces the
    // 6dB from --drive.
    const auto info = run ({ "--info", "--drive", "6dB", "--output", "-3 dB", "--mix", "50%", "--noise", "20 %",
                             "--param", "Drive=6.5 dB", "--tail", "0.5s" });
    ASSERT_EQ (info.exitCode, 0) << info.err;

    for (const auto* expected : { "  Drive       6.50\n", "  Output      -3.00\n", "  Mix         50.00\n", "  Noise       20.00\n" })
        EXPECT_TRUE (info.out.contains (expected)) << expected;
}

TEST_F (RenderTests, IntegerOutputIsRoundedAndDitheredBelow24Bits)
{
    // 131072 samples of the quiet sine.
    constexpr int numSamples = 1 << 17;
    const auto source = quietSineIn16BitSteps (numSamples);
    std::vector<float> input (source.size());

    // Steps of 16 bits become float full scale by dividing by 32768.
    for (size_t i = 0; i < source.size(); ++i)
        input[i] = (float) (source[i] / 32768.0);

    const auto quantise = [&] (bool dither, juce::int64 seed)
    {
        // 16 bits, dither on or off, and a seed; one quantiser per call, so the same seed restarts
        // the same dither.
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
    // Half a step of rounding plus at most one step of triangular dither gives at most 1.5.
    EXPECT_LE (dithered.largest, 1.5);

    // Plain rounding: never more than half a step off, and no offset either; on so quiet a
    // sine its error follows the signal, which is what the dither removes.
    const auto rounded = measureError (source, quantise (false, 1));
    EXPECT_LE (rounded.largest, 0.5);
    EXPECT_LT (std::abs (rounded.mean), 0.01);
    // Without dither the error repeats with the signal, so some lag correlates above 0.1.
    EXPECT_GT (rounded.largestAutocorrelation, 0.1);

    // The dither is determined by the seed: equal seeds give equal output, different seeds
    // different output.
    EXPECT_EQ (quantise (true, 7), quantise (true, 7));
    EXPECT_NE (quantise (true, 7), quantise (true, 8));

    // Full scale and beyond clip to the largest step instead of wrapping.
    const float extremes[] { 1.0f, 2.0f, -1.0f, -2.0f, std::numeric_limits<float>::quiet_NaN() };
    int clipped[5] {};
    // NaN must come out as 0 rather than as an extreme value.
    SampleQuantiser (16, true, 1, 1).process (0, extremes, clipped, 5);
    EXPECT_EQ (clipped[0], 32767 * 65536);
    EXPECT_EQ (clipped[1], 32767 * 65536);
    EXPECT_EQ (clipped[2], -32768 * 65536);
    EXPECT_EQ (clipped[3], -32768 * 65536);
    EXPECT_EQ (clipped[4] / 65536, 0);
}

TEST_F (RenderTests, RenderedDepthsThroughTheTool)
{
    // The hosted plug-in bypassed passes the audio as it is, so what the file holds is
    // the conversion alone.
    constexpr int numSamples = 1 << 16;
    const auto source = quietSineIn16BitSteps (numSamples);
    juce::AudioBuffer<float> signal (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        signal.setSample (0, i, (float) (source[(size_t) i] / 32768.0));

    // Written at 24 bits, which holds the source exactly since it was built on the 24-bit grid.
    writeAudio (work.getChildFile ("quiet.wav"), signal, 44100.0, 24);

    struct Case
    {
        juce::StringArray arguments;
        const char* output;
        double largestError, largestAutocorrelation;
    };

    // 16 bits without --dither must be dithered (autocorrelation at most 0.02); --dither none must
    // round within half a step; 24-bit tpdf stays within 1.5 of its own steps, 1.5 / 256 in 16-bit
    // steps, with the correlation limit of 1 leaving that unchecked; FLAC at 16 bits behaves as
    // WAV.
    const Case cases[] {
        { { "--bits", "16" },                      "a/quiet.wav", 1.5, 0.02 },
        { { "--bits", "16", "--dither", "none" },  "b/quiet.wav", 0.5, 1.0 },
        { { "--bits", "24", "--dither", "tpdf" },  "c/quiet.wav", 1.5 / 256.0, 1.0 },
        { { "--format", "flac", "--bits", "16" },  "d/quiet.flac", 1.5, 0.02 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        auto arguments = c.arguments;
        // Bypass keeps the plug-in out of the result; the output goes to a folder named by the
        // case, e.g. "a/".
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
    // --force replaces the first file with a second render of the same command.
    ASSERT_EQ (run ({ "--bits", "16", "--param", "Bypass=On", "--force", "-o", "a/", "quiet.wav" }).exitCode, 0);
    ASSERT_TRUE (work.getChildFile ("a/quiet.wav").loadFileAsData (second));
    EXPECT_TRUE (first == second);
}

TEST_F (RenderTests, SignalsRemoveTheOutputBeingWritten)
{
    writeInput ("first.wav", 2, 48000.0, 16, 0.05);
    writeInput ("long.wav", 2, 48000.0, 16, 60.0);
    const auto renders = work.getChildFile ("renders");

    // Each signal must end the run the same way.
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE })
    {
        SCOPED_TRACE (signal);
        // Cleared each round so the files checked come from this run.
        renders.deleteRecursively();

        // Both render at once; the signal stops the one still running.
        const auto pid = start ({ "-j", "2", "--oversample", "16x", "-o", "renders/", "first.wav", "long.wav" });
        ASSERT_GT (pid, 0);

        // The signal comes once the first output is in place and the second is being written.
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;

        // Polls every 5 ms, up to 60 s, for the first output to be finished while a hidden file
        // shows the second still being written.
        while (! (renders.getChildFile ("first.wav").existsAsFile() && hasHiddenFile (renders))
               && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);

        ASSERT_TRUE (hasHiddenFile (renders));
        kill (pid, signal);

        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        // The tool must catch each signal and exit with status 1 itself, not be killed by it.
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 1);

        // The fixture's file of the started process's standard error.
        const auto message = errors.loadFileAsString();
        EXPECT_EQ (juce::StringArray::fromLines (message.trim()).size(), 1) << message;
        // One line naming the finished output as written and the interrupted one as not written.
        EXPECT_TRUE (message.contains ("written: " + renders.getChildFile ("first.wav").getFullPathName()
                                       + "; not written: " + renders.getChildFile ("long.wav").getFullPathName())) << message;
        EXPECT_TRUE (message.startsWith ("morvane-render: stopped by SIG")) << message;
        EXPECT_TRUE (renders.getChildFile ("first.wav").existsAsFile());
        // The interrupted output and its hidden file are both gone.
        EXPECT_FALSE (renders.getChildFile ("long.wav").exists());
        EXPECT_FALSE (hasHiddenFile (renders));
    }
}

TEST (RenderProgress, TheLineFitsTheTerminal)
{
    const juce::String name = "a-very-long-session-name-take-12-of-the-evening-mix-bus-print-final-final.wav";

    for (const auto width : { 200, 80, 60, 40, 24, 10 })
    {
        SCOPED_TRACE (width);
        const auto line = ProgressDisplay::formatLine (0.42, 12.3, name, width);
        // The line must leave the terminal's last column free, down to a width of 10.
        EXPECT_LE (line.length(), width - 1);
        EXPECT_TRUE (line.contains ("42%"));

        // From 40 columns the name is shortened in the middle, keeping its start and its
        // extension.
        if (width >= 40)
        {
            EXPECT_TRUE (line.contains ("a-very") && line.endsWith (".wav")) << line;
        }
    }

    EXPECT_TRUE (ProgressDisplay::formatLine (0.42, 12.3, name, 200).endsWith (name));
    // Shortened to 7 characters: two from the start, three dots, two from the end; a string
    // already within the limit is returned unchanged.
    EXPECT_EQ (ProgressDisplay::shortenMiddle ("abcdefghij", 7), "ab...ij");
    EXPECT_EQ (ProgressDisplay::shortenMiddle ("short", 7), "short");
}
