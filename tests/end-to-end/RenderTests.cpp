/*
 * Runs the command-line render tool as a child process on small generated files and checks its
 * outputs, messages and exit codes. Each fixture test writes inputs into the fixture's work
 * folder, calls run or start with arguments, then reads back what was written. The in-process
 * cases compare the tool's samples with renderInProcess, which hosts the same bundle directly. The
 * table cases pair arguments with expected results, and the path cases share one set of inputs, so
 * deleteAllBut restores the folder after each case. The last test checks the progress line's
 * formatting on its own.
 */
#include "ParameterText.h"
#include "PluginHost.h"
#include "ProgressDisplay.h"
#include "RenderToolFixture.h"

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
    // The host loads into an out-parameter. A failed load is recorded without stopping the test,
    // and the null check below then returns an empty buffer.
    std::unique_ptr<juce::AudioPluginInstance> loaded;
    const auto loading = PluginHost::load (bundle, sampleRate, blockSize, loaded);
    EXPECT_TRUE (loading.wasOk()) << loading.getErrorMessage();

    if (loaded == nullptr)
        return {};

    auto& plugin = *loaded;
    // canonicalChannelSet maps a channel count to its usual set, e.g. 1 to mono and 2 to stereo.
    // Input and output buses get the same set because the buffer is processed in place.
    const auto channels = juce::AudioChannelSet::canonicalChannelSet (input.getNumChannels());
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    EXPECT_TRUE (plugin.setBusesLayout (layout));

    // Each parameter is found by name and set from its display text, as the tool does with its
    // options. A missing name records a failure and is skipped, so it is never dereferenced.
    for (const auto& [name, text] : texts)
    {
        auto* parameter = PluginHost::findParameter (plugin, name);
        EXPECT_NE (parameter, nullptr) << name;
        EXPECT_TRUE (parameter != nullptr && setParameterText (*parameter, text)) << name;
    }

    // Non-realtime mode and prepareToPlay come after the layout and parameters are set, and before
    // any block is processed.
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (sampleRate, blockSize);

    // The buffer holds the input followed by tailSamples of silence, so the plug-in's tail is
    // rendered from zeros; a 0.05 s tail at 48000 Hz adds 2400 samples.
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples() + tailSamples);
    output.clear();

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        output.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

    // The MIDI buffer stays empty; it is passed only because processBlock takes one.
    juce::MidiBuffer midi;

    // Blocks are blockSize long and the last one is shorter, e.g. 1000 samples at 300 give 300,
    // 300, 300 and 100. Each block refers to the output's channel pointers at an offset, so
    // processing writes straight into output.
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        juce::jmin (blockSize, output.getNumSamples() - start));
        plugin.processBlock (block, midi);
    }

    plugin.releaseResources();
    return output;
}

// Searches the folder and every subfolder for a file whose name starts with a dot, without
// following symlinks. The signal test uses it to require that an interrupted render leaves no such
// file.
bool hasHiddenFile (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        if (entry.getFile().getFileName().startsWithChar ('.'))
            return true;

    return false;
}

/** An input the tool renders, its settings as options and as the plug-in's own texts, and
    the block size and tail those options ask for. */
struct InProcessCase
{
    const char* input;
    int channels;
    double sampleRate;
    int bitDepth;
    // These are the options given to the tool. texts holds the same settings as the plug-in's
    // display texts, which renderInProcess sets directly.
    juce::StringArray arguments;
    ParameterTexts texts;
    // blockSize and tailSeconds must match what arguments ask for. The cases use 512 and 0 where
    // the arguments give no --block or --tail.
    int blockSize;
    double tailSeconds;
};

// Channel 10 as an option corresponds to the plug-in text '19 | 20 ', with its trailing space;
// pair n covers channels 2n-1 and 2n. The mono case asks for 100-sample blocks and a 0.05 s tail,
// and its block size and tail carry the same values.
const InProcessCase inProcessCases[] {
    { "float.wav", 2, 44100.0, 32, { "--channel", "10", "--type", "W", "--drive", "6.5", "--oversample", "2x", "--mix", "80", "--output", "-3" }, { { "Channel", "19 | 20 " }, { "Type", "W" }, { "Drive", "6.5" }, { "Oversample", "2x" }, { "Mix", "80" }, { "Output", "-3" } }, 512, 0.0 },
    { "mono.aiff", 1, 48000.0, 24, { "--type", "N", "--drive", "9", "--block", "100", "--tail", "0.05" }, { { "Type", "N" }, { "Drive", "9" } }, 100, 0.05 },
    { "stereo.flac", 2, 96000.0, 16, { "--channel", "33 | 34", "--type", "T", "--drive", "3", "--oversample", "4x" }, { { "Channel", "33 | 34" }, { "Type", "T" }, { "Drive", "3" }, { "Oversample", "4x" } }, 512, 0.0 },
};

/** The largest difference over the output's length; an integer file's expected samples are
    clipped to full scale first. */
float largestDifference (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected, bool isInteger)
{
    // Walks every channel and sample of the tool's output, so expected must be at least as long.
    // For integer files, an expected 1.2 is compared as 1.0, because such a file cannot hold a
    // value beyond full scale.
    auto largest = 0.0f;

    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto wanted = isInteger ? juce::jlimit (-1.0f, 1.0f, expected.getSample (channel, i)) : expected.getSample (channel, i);
            largest = juce::jmax (largest, std::abs (output.getSample (channel, i) - wanted));
        }

    return largest;
}

/** The largest difference on the first channel over the source's length. */
float largestDifferenceFromSource (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& source)
{
    // Only channel 0 over the source's length is compared, so the tail is left out. The caller
    // requires the largest difference to exceed 0.01.
    auto largest = 0.0f;

    for (int i = 0; i < source.getNumSamples(); ++i)
        largest = juce::jmax (largest, std::abs (output.getSample (0, i) - source.getSample (0, i)));

    return largest;
}

// written lists paths, relative to the work folder, that must exist after the run; an empty list
// means the folder must stay unchanged. formatName, when set, is checked on the first written
// file.
struct OutputPathCase
{
    juce::StringArray arguments;
    juce::StringArray written;
    const char* formatName;
};

// The cases cover a trailing slash naming a folder, and a name without an extension taken as a
// folder when several inputs are given. They also cover an existing folder named like a file, an
// extension choosing the format in any letter case, and modes or /dev/null that write nothing.
const OutputPathCase outputPathCases[] {
    { { "-o", "folder/", "in.wav" }, { "folder/in.wav" }, "WAV file" },
    { { "-o", "plain", "in.wav", "in.aiff" }, { "plain/in.wav", "plain/in.aiff" }, nullptr },
    { { "-o", "looks.wav", "in.wav", "in.aiff" }, { "looks.wav/in.wav", "looks.wav/in.aiff" }, nullptr },
    // clang-format off
    { { "-o", "take.wave", "in.aiff" },           { "take.wave" },                          "WAV file" },
    { { "-o", "take.AIF", "in.wav" },             { "take.AIF" },                           "AIFF file" },
    { { "-o", "sub/take.flac", "in.wav" },        { "sub/take.flac" },                      "FLAC file" },
    { { "-o", "/dev/null", "in.wav", "in.aiff" }, {},                                       nullptr },
    { { "--null", "in.wav" },                     {},                                       nullptr },
    { { "--info", "in.wav" },                     {},                                       nullptr },
    { { "--list-params", "in.wav" },              {},                                       nullptr },
    { { "--help", "in.wav" },                     {},                                       nullptr },
    { { "--version", "in.wav" },                  {},                                       nullptr },
    // clang-format on
};
}

class RenderTests : public RenderToolFixture
{
protected:
    // Two 0.02 s inputs that differ in format, channel count and rate, named as outputPathCases
    // expects.
    void writePathInputs()
    {
        writeInput ("in.wav", 2, 44100.0, 16, 0.02);
        writeInput ("in.aiff", 1, 48000.0, 24, 0.02);
    }

    /** Runs the tool and checks what it wrote: the files named, in their format, or nothing. */
    void expectWritten (const OutputPathCase& c)
    {
        // An existing folder is a folder whatever its name.
        work.getChildFile ("looks.wav").createDirectory();
        // The snapshot is taken after looks.wav is created, so the cases that write nothing are
        // compared against a folder that already holds it.
        const auto before = folderContents (work);
        const auto result = run (c.arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        for (const auto& path : c.written)
            EXPECT_TRUE (work.getChildFile (path).existsAsFile()) << path;

        // Only the first written path is read, and the cases that name a format write a single
        // file.
        if (c.formatName != nullptr)
        {
            EXPECT_EQ (readAudio (work.getChildFile (c.written[0])).formatName, c.formatName);
        }

        // For modes that write nothing, the whole listing must be unchanged, not only the would-be
        // outputs.
        if (c.written.isEmpty())
        {
            EXPECT_TRUE (folderContents (work) == before);
        }
    }

    // Recursively removes every top-level file and folder of work whose name is not a key of
    // inputs, including the looks.wav folder, so each path case starts from the same folder.
    void deleteAllBut (const std::map<juce::String, juce::MemoryBlock>& inputs)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (work, false, "*", juce::File::findFilesAndDirectories))
            if (inputs.count (entry.getFile().getFileName()) == 0)
                entry.getFile().deleteRecursively();
    }
};

// Each case writes its input, runs the tool into the out folder, and renders the same file in
// process with the case's texts, block size and tail. Both results must agree in channels, length,
// rate, bit depth and samples.
TEST_F (RenderTests, OutputEqualsTheSameProcessingInProcess)
{
    for (const auto& c : inProcessCases)
    {
        SCOPED_TRACE (c.input);
        const auto input = writeInput (c.input, c.channels, c.sampleRate, c.bitDepth);
        const auto source = readAudio (input);

        auto arguments = c.arguments;
        arguments.addArray ({ "-o", "out", input.getFileName() });
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto output = readAudio (work.getChildFile ("out").getChildFile (c.input));
        // 0.05 s at 48000 Hz rounds to 2400 samples; the other cases have no tail.
        const auto tailSamples = juce::roundToInt (c.tailSeconds * c.sampleRate);
        const auto expected = renderInProcess (source.samples, c.sampleRate, c.blockSize, tailSamples, c.texts);

        ASSERT_EQ (output.samples.getNumChannels(), c.channels);
        ASSERT_EQ (output.samples.getNumSamples(), source.samples.getNumSamples() + tailSamples);
        EXPECT_EQ (output.sampleRate, c.sampleRate);
        EXPECT_EQ (output.bitDepth, c.bitDepth);

        // Integer files differ from the float result by the rounding to their last bit, and
        // 16-bit files by their dither too; they hold nothing beyond full scale.
        const auto isInteger = c.bitDepth != 32;
        // For 24-bit files, 1.01 / 2^23 is about 1.2e-7, one least significant bit plus a margin.
        // For 16-bit files, 1.51 / 2^15 is about 4.6e-5, which leaves room for dither. Float files
        // get an absolute 1e-6.
        const auto steps = c.bitDepth == 16 ? 1.51f : 1.01f;
        const auto tolerance = isInteger ? steps / (float) (1 << (c.bitDepth - 1)) : 1.0e-6f;
        EXPECT_LE (largestDifference (output.samples, expected, isInteger), tolerance);

        // The settings change the sound, so a render that ignored them would not pass.
        EXPECT_GT (largestDifferenceFromSource (output.samples, source.samples), 0.01f);
        // The report line for each file starts with its full output path, then two spaces and the
        // input's peak.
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

    std::unique_ptr<juce::AudioPluginInstance> loaded;
    const auto loading = PluginHost::load (bundle, 48000.0, 512, loaded);
    ASSERT_TRUE (loading.wasOk()) << loading.getErrorMessage();
    // The rate and block size given to load only prepare the instance; the state alone decides the
    // values checked.
    loaded->setStateInformation (state.getData(), (int) state.getSize());

    const std::pair<const char*, const char*> expected[] {
        { "Channel", "19 | 20 " },
        { "Drive", "6.50" },
        { "Type", "N" },
        { "Noise", "12.00" },
        { "Output", "-3.00" },
        { "Oversample", "4x" },
        { "Mix", "80.00" },
        { "Bypass", "On" },
    };

    // '19 | 20' given as an option reads back with the plug-in's trailing space.
    for (const auto& [name, text] : expected)
        EXPECT_EQ (PluginHost::findParameter (*loaded, name)->getCurrentValueAsText(), text) << name;

    // A state loaded back, with one setting on top, as --info shows it.
    const auto info = run ({ "--info", "--state", "settings.state", "--drive", "2" });
    ASSERT_EQ (info.exitCode, 0) << info.err;
    // The info listing pads names to a fixed column. Drive shows 2.00 because the --drive option
    // given with --state overrides the loaded value.
    EXPECT_TRUE (info.out.contains ("  Type        N\n"));
    EXPECT_TRUE (info.out.contains ("  Channel     19 | 20 \n"));
    EXPECT_TRUE (info.out.contains ("  Drive       2.00\n"));
}

// With no input file, --info lists the plug-in's description and default values. --list-params
// lists ranges and choices, and a parameter without a short option is listed as set through
// --param.
TEST_F (RenderTests, InfoAndParameterListShowWhatTheDawSees)
{
    const auto info = run ({ "--info" });
    ASSERT_EQ (info.exitCode, 0) << info.err;

    // Lines are matched as substrings together with their padding, so a change of column width
    // fails here.
    for (const auto* expected : { "Morvane Analog Console\n", "  Vendor      Tessivo\n", "  Version     1.3.0\n",
                                  "  Category    Fx\n", "  Format      VST3\n", "ABCDEF019182FAEB546573734D72766E  Audio Module Class",
                                  "  Oversample  OFF\n", "  Mix         100.00\n" })
        EXPECT_TRUE (info.out.contains (expected)) << expected;

    const auto list = run ({ "--list-params" });
    ASSERT_EQ (list.exitCode, 0) << list.err;

    // The channel choices are long, so only their start and end are matched: 36 pairs from 1 | 2
    // to 71 | 72, which may also be given by number.
    for (const auto* expected : { "Channel     one of 1 | 2, 3 | 4,", "69 | 70, 71 | 72 (or its number 1..36)",
                                  "Drive       0.00 to 12.00\n", "Type        one of S, N, A, W, T\n",
                                  "Output      -36.00 to 0.00\n", "Oversample  one of OFF, 2x, 4x, 8x, 16x\n",
                                  "set with --param \"Bypass=...\"" })
        EXPECT_TRUE (list.out.contains (expected)) << expected;

    EXPECT_EQ (run ({ "--help" }).exitCode, 0);
}

// Without options, each output takes the input's format and bit depth and a suffixed name beside
// it; --format, --bits and -o change these. A 32-bit WAV asked for FLAC becomes 24-bit, and a
// 16-bit input asked for 32 bits becomes float.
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
        // clang-format off
        { "a.wav",   24, {},                                   "a-morvane.wav",   "WAV file",  24, false },
        { "b.aiff",  16, {},                                   "b-morvane.aiff",  "AIFF file", 16, false },
        { "c.flac",  24, {},                                   "c-morvane.flac",  "FLAC file", 24, false },
        { "d.wav",   32, { "--format", "flac" },               "d-morvane.flac",  "FLAC file", 24, false },
        { "e.wav",   16, { "--bits", "32" },                   "e-morvane.wav",   "WAV file",  32, true },
        { "f.flac",  16, { "--format", "AIFF", "--bits", "24" }, "f-morvane.aiff", "AIFF file", 24, false },
        { "g.wav",   16, { "-o", "named.flac" },               "named.flac",      "FLAC file", 16, false },
        { "h.aiff",  24, { "-o", "folder" },                   "folder/h.aiff",   "AIFF file", 24, false },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        writeInput (c.input, 1, 44100.0, c.bitDepth, 0.02);

        auto arguments = c.arguments;
        arguments.add (c.input);
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        // Output paths are relative to the work folder; with -o naming a folder, the input's own
        // name is kept.
        const auto output = readAudio (work.getChildFile (c.output));
        EXPECT_EQ (output.formatName, c.formatName);
        EXPECT_EQ (output.bitDepth, c.outputBitDepth);
        EXPECT_EQ (output.isFloat, c.isFloat);
    }
}

// The first run, with --quiet, writes two outputs into renders and prints nothing. The second run
// targets the same paths with --force and must succeed, printing one line for each file.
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

// --demo writes a generated stereo input and its renders into the named folder and prints three
// lines. The render at full drive must have a higher RMS than the clean one of the same length.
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

// The inputs snapshot is taken before any case runs, so deleteAllBut removes each case's outputs.
// ASSERT_NO_FATAL_FAILURE stops the loop at the first fatal failure inside expectWritten.
TEST_F (RenderTests, OutputPathRules)
{
    writePathInputs();
    const auto inputs = folderContents (work);

    for (const auto& c : outputPathCases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        ASSERT_NO_FATAL_FAILURE (expectWritten (c));
        deleteAllBut (inputs);
    }
}

// /dev/null as the output measures the input without writing and prints its path marked not
// written, with its peak. --info on a file reports format, rate, channels and length, and 0.02 s
// at 48000 Hz is 960 samples.
TEST_F (RenderTests, ModesThatWriteNothingPrintWhatTheyFound)
{
    writePathInputs();

    const auto measured = run ({ "-o", "/dev/null", "in.wav" });
    EXPECT_TRUE (measured.out.startsWith (work.getChildFile ("in.wav").getFullPathName() + " (not written)  in: peak ")) << measured.out;

    const auto info = run ({ "--info", "in.aiff" });

    for (const auto* expected : { "Morvane Analog Console\n", "Input ", "in.aiff\n", "  Format      AIFF, 24-bit integer\n",
                                  "  Rate        48000 Hz\n", "  Channels    1\n", "  Length      0.020 s (960 samples)\n" })
        EXPECT_TRUE (info.out.contains (expected)) << expected << "\n"
                                                   << info.out;

    EXPECT_TRUE (run ({ "--version" }).out.startsWith ("morvane-render "));
    EXPECT_TRUE (run ({ "--help" }).out.contains ("Exit status"));
}

// Unit suffixes are accepted with or without a space. Drive is set by both --drive and --param,
// and the listing shows the --param value 6.5.
TEST_F (RenderTests, ValuesTakeTheirUnitAsTheWindowDoes)
{
    const auto info = run ({ "--info", "--drive", "6dB", "--output", "-3 dB", "--mix", "50%", "--noise", "20 %",
                             "--param", "Drive=6.5 dB", "--tail", "0.5s" });
    ASSERT_EQ (info.exitCode, 0) << info.err;

    for (const auto* expected : { "  Drive       6.50\n", "  Output      -3.00\n", "  Mix         50.00\n", "  Noise       20.00\n" })
        EXPECT_TRUE (info.out.contains (expected)) << expected;
}

// For each of five signals, renders a short file and an endless one at once, signals while the
// long one is being written, and requires exit status 1. The run must print one line naming what
// was and was not written, keep the finished file, and leave neither the partial file nor any
// dot-named file.
TEST_F (RenderTests, SignalsRemoveTheOutputBeingWritten)
{
    writeInput ("first.wav", 2, 48000.0, 16, 0.05);
    ASSERT_TRUE (writeEndlessInput (work.getChildFile ("long.wav"), 48000.0));
    const auto renders = work.getChildFile ("renders");

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE })
    {
        SCOPED_TRACE (signal);
        // Cleared on every pass so the checks see only this run's files.
        renders.deleteRecursively();

        // Both render at once; the signal stops the one still running.
        const auto pid = start ({ "-j", "2", "--oversample", "16x", "-o", "renders/", "first.wav", "long.wav" });
        ASSERT_GT (pid, 0);

        // The signal comes once the first output is in place and the second is being written.
        ASSERT_TRUE (waitUntilWriting (pid, renders, [&] { return renders.getChildFile ("first.wav").existsAsFile(); }));
        // WIFEXITED must hold, meaning the process ended through a normal exit rather than being
        // killed by the signal, with status 1.
        kill (pid, signal);

        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 1);

        // errors holds what the tool printed, and it must be exactly one line.
        const auto message = errors.loadFileAsString();
        EXPECT_EQ (juce::StringArray::fromLines (message.trim()).size(), 1) << message;
        EXPECT_TRUE (message.contains ("written: " + renders.getChildFile ("first.wav").getFullPathName()
                                       + "; not written: " + renders.getChildFile ("long.wav").getFullPathName()))
            << message;
        EXPECT_TRUE (message.startsWith ("morvane-render: stopped by SIG")) << message;
        EXPECT_TRUE (renders.getChildFile ("first.wav").existsAsFile());
        EXPECT_FALSE (renders.getChildFile ("long.wav").exists());
        EXPECT_FALSE (hasHiddenFile (renders));
    }
}

//==============================================================================
TEST (RenderProgress, TheLineFitsTheTerminal)
{
    const juce::String name = "a-very-long-session-name-take-12-of-the-evening-mix-bus-print-final-final.wav";

    // formatLine must stay at least one character under the terminal width. From 40 columns up,
    // the name keeps its start and end; at 200 it appears whole.
    for (const auto width : { 200, 80, 60, 40, 24, 10 })
    {
        SCOPED_TRACE (width);
        const auto line = ProgressDisplay::formatLine (0.42, 12.3, name, width);
        EXPECT_LE (line.length(), width - 1);
        EXPECT_TRUE (line.contains ("42%"));

        if (width >= 40)
        {
            EXPECT_TRUE (line.contains ("a-very") && line.endsWith (".wav")) << line;
        }
    }

    EXPECT_TRUE (ProgressDisplay::formatLine (0.42, 12.3, name, 200).endsWith (name));
    // shortenMiddle keeps the head and tail around three dots: 'abcdefghij' at 7 keeps 2 + 3 + 2
    // characters, and a string that already fits is returned unchanged.
    EXPECT_EQ (ProgressDisplay::shortenMiddle ("abcdefghij", 7), "ab...ij");
    EXPECT_EQ (ProgressDisplay::shortenMiddle ("short", 7), "short");
}
