#include "PluginHost.h"
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

// morvane-render run as a user runs it, on small files it generates, checked against the
// same processing done here through the hosted bundle.

namespace
{
const juce::File bundle { MORVANE_TEST_BUNDLE };
const juce::File tool { MORVANE_RENDER_TOOL };

constexpr int toolTimeoutMs = 120000;

struct ToolRun
{
    int exitCode = -1;
    juce::String out, err;
};

struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitDepth = 0;
    bool isFloat = false;
    juce::String formatName;
};

using ParameterTexts = std::vector<std::pair<juce::String, juce::String>>;

std::unique_ptr<juce::AudioFormat> formatFor (const juce::String& extension)
{
    if (extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();

    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();

    return std::make_unique<juce::WavAudioFormat>();
}

/** Two tones and a short burst, different on each channel, so that every stage of the
    chain has something to change. */
juce::AudioBuffer<float> makeSignal (int numChannels, double sampleRate, double seconds)
{
    juce::AudioBuffer<float> signal (numChannels, (int) (sampleRate * seconds));
    juce::Random random (7);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const auto time = i / sampleRate;
            const auto burst = i < 200 ? 0.3 * (random.nextDouble() - 0.5) : 0.0;
            const auto value = 0.2 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 55.0 * channel) * time)
                             + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 2500.0 * time) + burst;
            signal.setSample (channel, i, (float) value);
        }
    }

    return signal;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate, int bitDepth)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    const std::unique_ptr<juce::AudioFormatWriter> writer (formatFor (file.getFileExtension())
        ->createWriterFor (stream.get(), sampleRate, (unsigned int) signal.getNumChannels(), bitDepth, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
}

AudioFile readAudio (const juce::File& file)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    AudioFile audio;

    if (reader == nullptr)
        return audio;

    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.bitDepth = (int) reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    audio.formatName = reader->getFormatName();
    return audio;
}

/** What the tool should do, done directly: a fresh instance, the bus layout of the
    file, the parameters set from the plug-in's own texts, then host-sized blocks. */
juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                          int tailSamples, const ParameterTexts& texts)
{
    auto loaded = PluginHost::load (bundle, sampleRate, blockSize);
    EXPECT_NE (loaded.instance, nullptr) << loaded.error;

    if (loaded.instance == nullptr)
        return {};

    auto& plugin = *loaded.instance;
    const auto channels = juce::AudioChannelSet::canonicalChannelSet (input.getNumChannels());
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    EXPECT_TRUE (plugin.setBusesLayout (layout));

    for (const auto& [name, text] : texts)
    {
        auto* parameter = PluginHost::findParameter (plugin, name);
        EXPECT_NE (parameter, nullptr) << name;
        EXPECT_TRUE (parameter != nullptr && PluginHost::setParameterText (*parameter, text)) << name;
    }

    plugin.setNonRealtime (true);
    plugin.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples() + tailSamples);
    output.clear();

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        output.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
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
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock contents;

        if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData (contents);

        files[entry.getFile().getRelativePathFrom (folder)] = contents;
    }

    return files;
}
}

class RenderTests : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File work = juce::File::createTempFile ("morvane-render-tests");
    const juce::File errors = juce::File::createTempFile ("stderr");

    void SetUp() override
    {
        ASSERT_TRUE (tool.existsAsFile()) << tool.getFullPathName();
        ASSERT_TRUE (work.createDirectory());
    }

    void TearDown() override
    {
        work.deleteRecursively();
        errors.deleteFile();
    }

    ToolRun run (const juce::StringArray& arguments)
    {
        // Through a shell only to keep stderr apart from stdout.
        juce::StringArray command { "/bin/sh", "-c", "cd '" + work.getFullPathName() + "' && exec \"$0\" \"$@\" 2>'"
                                                     + errors.getFullPathName() + "'",
                                    tool.getFullPathName() };
        command.addArray (arguments);

        juce::ChildProcess process;
        ToolRun result;

        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return result;

        result.out = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (toolTimeoutMs));
        result.exitCode = (int) process.getExitCode();
        result.err = errors.loadFileAsString();
        return result;
    }

    juce::File writeInput (const juce::String& name, int numChannels, double sampleRate, int bitDepth, double seconds = 0.1)
    {
        const auto file = work.getChildFile (name);
        writeAudio (file, makeSignal (numChannels, sampleRate, seconds), sampleRate, bitDepth);
        return file;
    }
};

TEST_F (RenderTests, OutputEqualsTheSameProcessingInProcess)
{
    struct Case
    {
        const char* input;
        int channels;
        double sampleRate;
        int bitDepth;
        juce::StringArray arguments;
        ParameterTexts texts;
        int blockSize;
        double tailSeconds;
    };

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
        const auto source = readAudio (input);

        auto arguments = c.arguments;
        arguments.addArray ({ "-o", "out", input.getFileName() });
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto output = readAudio (work.getChildFile ("out").getChildFile (c.input));
        const auto tailSamples = juce::roundToInt (c.tailSeconds * c.sampleRate);
        const auto expected = renderInProcess (source.samples, c.sampleRate, c.blockSize, tailSamples, c.texts);

        ASSERT_EQ (output.samples.getNumChannels(), c.channels);
        ASSERT_EQ (output.samples.getNumSamples(), source.samples.getNumSamples() + tailSamples);
        EXPECT_EQ (output.sampleRate, c.sampleRate);
        EXPECT_EQ (output.bitDepth, c.bitDepth);

        // Integer files differ from the float result by the rounding to their last bit,
        // and hold nothing beyond full scale.
        const auto isInteger = c.bitDepth != 32;
        const auto tolerance = isInteger ? 1.01f / (float) (1 << (c.bitDepth - 1)) : 1.0e-6f;
        auto largestDifference = 0.0f;

        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < output.samples.getNumSamples(); ++i)
            {
                const auto wanted = isInteger ? juce::jlimit (-1.0f, 1.0f, expected.getSample (channel, i)) : expected.getSample (channel, i);
                largestDifference = juce::jmax (largestDifference, std::abs (output.samples.getSample (channel, i) - wanted));
            }

        EXPECT_LE (largestDifference, tolerance);

        // The settings change the sound, so a render that ignored them would not pass.
        auto unprocessedDifference = 0.0f;

        for (int i = 0; i < source.samples.getNumSamples(); ++i)
            unprocessedDifference = juce::jmax (unprocessedDifference, std::abs (output.samples.getSample (0, i) - source.samples.getSample (0, i)));

        EXPECT_GT (unprocessedDifference, 0.01f);
        EXPECT_TRUE (result.out.contains (work.getChildFile ("out").getChildFile (c.input).getFullPathName() + "  in: peak "));
    }
}

TEST_F (RenderTests, ParameterTextsReachThePlugin)
{
    const auto saved = run ({ "--save-state", "settings.state", "--channel", "19 | 20", "--type", "n", "--drive", "6.5",
                              "--noise", "12", "--output", "-3", "--oversample", "4X", "--mix", "80", "--param", "Bypass=On" });
    ASSERT_EQ (saved.exitCode, 0) << saved.err;

    juce::MemoryBlock state;
    ASSERT_TRUE (work.getChildFile ("settings.state").loadFileAsData (state));

    auto loaded = PluginHost::load (bundle, 48000.0, 512);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    loaded.instance->setStateInformation (state.getData(), (int) state.getSize());

    const std::pair<const char*, const char*> expected[] {
        { "Channel", "19 | 20 " }, { "Drive", "6.50" }, { "Type", "N" }, { "Noise", "12.00" },
        { "Output", "-3.00" }, { "Oversample", "4x" }, { "Mix", "80.00" }, { "Bypass", "On" },
    };

    for (const auto& [name, text] : expected)
        EXPECT_EQ (PluginHost::findParameter (*loaded.instance, name)->getCurrentValueAsText(), text) << name;

    // A state loaded back, with one setting on top, as --info shows it.
    const auto info = run ({ "--info", "--state", "settings.state", "--drive", "2" });
    ASSERT_EQ (info.exitCode, 0) << info.err;
    EXPECT_TRUE (info.out.contains ("  Type        N\n"));
    EXPECT_TRUE (info.out.contains ("  Channel     19 | 20 \n"));
    EXPECT_TRUE (info.out.contains ("  Drive       2.00\n"));
}

TEST_F (RenderTests, InfoAndParameterListShowWhatTheDawSees)
{
    const auto info = run ({ "--info" });
    ASSERT_EQ (info.exitCode, 0) << info.err;

    for (const auto* expected : { "Morvane Analog Console\n", "  Vendor      Tessivo\n", "  Version     1.3.0\n",
                                  "  Category    Fx\n", "  Format      VST3\n", "ABCDEF019182FAEB546573734D72766E  Audio Module Class",
                                  "  Oversample  OFF\n", "  Mix         100.00\n" })
        EXPECT_TRUE (info.out.contains (expected)) << expected;

    const auto list = run ({ "--list-params" });
    ASSERT_EQ (list.exitCode, 0) << list.err;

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
    EXPECT_TRUE (first.out.isEmpty());
    EXPECT_EQ (readAudio (work.getChildFile ("renders/one.wav")).samples.getNumChannels(), 2);
    EXPECT_EQ (readAudio (work.getChildFile ("renders/two.flac")).sampleRate, 48000.0);

    const auto again = run ({ "--force", "--type", "A", "-o", "renders", "one.wav", "two.flac" });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_EQ (juce::StringArray::fromLines (again.out.trim()).size(), 2);
}

TEST_F (RenderTests, DemoWritesItsSignalAndOneRenderPerSetting)
{
    const auto result = run ({ "--demo", "demo" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto lines = juce::StringArray::fromLines (result.out.trim());
    ASSERT_EQ (lines.size(), 3);

    const auto input = readAudio (work.getChildFile ("demo/demo-input.wav"));
    EXPECT_EQ (input.samples.getNumChannels(), 2);
    EXPECT_GT (input.samples.getMagnitude (0, input.samples.getNumSamples()), 0.1f);

    const auto clean = readAudio (work.getChildFile ("demo/demo-S-drive0.wav"));
    const auto driven = readAudio (work.getChildFile ("demo/demo-A-drive12.wav"));
    ASSERT_EQ (clean.samples.getNumSamples(), driven.samples.getNumSamples());
    EXPECT_GT (driven.samples.getRMSLevel (0, 0, driven.samples.getNumSamples()),
               clean.samples.getRMSLevel (0, 0, clean.samples.getNumSamples()));
}

TEST_F (RenderTests, BadInputIsRefusedAndNothingIsWritten)
{
    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };

    const Case cases[] {
        { { "missing.wav" },                                 "missing.wav: no such file" },
        { { "notes.txt" },                                   "notes.txt: not a WAV, AIFF or FLAC file" },
        { { "folder" },                                      "folder: is a folder, not an audio file" },
        { { "surround.wav" },                                "surround.wav: has 3 channels; only mono and stereo" },
        { { "--colour", "red", "in.wav" },                   "unknown option '--colour'" },
        { { "--param", "Warmth=3", "in.wav" },               "unknown parameter 'Warmth'" },
        { { "--param", "Warmth", "in.wav" },                 "--param takes NAME=VALUE" },
        { { "--type", "X", "in.wav" },                       "Type takes one of S, N, A, W, T, not 'X'" },
        { { "--drive", "15", "in.wav" },                     "Drive takes a number from 0.00 to 12.00, not '15'" },
        { { "--drive", "6dB", "in.wav" },                    "Drive takes a number from 0.00 to 12.00, not '6dB'" },
        { { "--channel", "37", "in.wav" },                   "Channel takes one of 1 | 2, 3 | 4 ... 71 | 72 (or its number 1..36), not '37'" },
        { { "--oversample", "3x", "in.wav" },                "Oversample takes one of OFF, 2x, 4x, 8x, 16x, not '3x'" },
        { { "--force", "-o", ".", "in.wav" },                "in.wav: is an input" },
        { { "-o", "out.wav", "in.wav" },                     "out.wav: exists (--force replaces it)" },
        { { "--format", "wav", "-o", "o", "in.wav", "in.flac" }, "o/in.wav: two inputs would both be rendered to it" },
        { { "-o", "named.wav", "--format", "flac", "in.wav" }, "the output name says WAV but --format asks for FLAC" },
        { { "--format", "flac", "--bits", "32", "in.wav" },  "--bits 32: FLAC output takes 16 or 24 bits" },
        { { "--format", "mp3", "in.wav" },                   "--format takes wav, aiff or flac, not 'mp3'" },
        { { "--bits", "20", "in.wav" },                      "--bits takes 16, 24 or 32, not '20'" },
        { { "--block", "0", "in.wav" },                      "--block takes a whole number of samples from 1 to 65536, not '0'" },
        { { "--block", "many", "in.wav" },                   "--block takes a whole number" },
        { { "--tail", "-1", "in.wav" },                      "--tail takes seconds from 0 to 60, not '-1'" },
        { { "--tail" },                                      "--tail needs a value" },
        { { "--plugin", "nowhere.vst3", "in.wav" },          "no plug-in bundle at " },
        { { "--plugin", "folder", "in.wav" },                "not a loadable VST3 bundle" },
        { { "--state", "missing.state", "in.wav" },          "missing.state: no such state file" },
        { { "--state", "notes.txt", "in.wav" },              "notes.txt: not a saved state of a VST3 plug-in" },
        { { "--save-state", "out.wav" },                     "out.wav: exists (--force replaces it)" },
        { {},                                                "nothing to do" },
    };

    writeInput ("in.wav", 2, 44100.0, 16, 0.02);
    writeInput ("in.flac", 2, 44100.0, 16, 0.02);
    writeInput ("out.wav", 1, 44100.0, 16, 0.01);
    writeInput ("surround.wav", 3, 44100.0, 16, 0.01);
    work.getChildFile ("notes.txt").replaceWithText ("not audio");
    work.getChildFile ("folder").createDirectory();
    const auto before = snapshot (work);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = run (c.arguments);

        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.err.startsWith ("morvane-render: ")) << result.err;
        EXPECT_TRUE (result.err.contains (c.message)) << result.err;
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trim()).size(), 1) << result.err;
        EXPECT_TRUE (result.out.isEmpty()) << result.out;
        EXPECT_TRUE (snapshot (work) == before);
    }
}
