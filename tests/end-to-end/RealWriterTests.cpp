/*
 * Checks that the render tool reads the files written by sox, ffmpeg, sndfile-convert and flac, in
 * each bit depth and container listed here, sample for sample as ffmpeg decodes them. Each test
 * first makes its inputs with shell(), which runs in the work folder and appends stderr to the
 * fixture's error file. The tool then runs over those inputs, and its outputs are compared with
 * what ffmpeg or sox read. Further tests put the tool in a shell pipe between two sox processes,
 * kill a writer halfway through, and check the options that are refused with standard input or
 * output.
 */
#include "RenderToolFixture.h"

// Files as the audio tools a Linux user already has write them, made here by those tools,
// and the renderer in a pipe between them.

namespace
{
/** Samples as ffmpeg reads the file: 32-bit float, interleaved. */
std::vector<float> readWithFfmpeg (const juce::File& file)
{
    juce::ChildProcess process;
    juce::MemoryBlock raw;

    // Asks ffmpeg for raw little-endian 32-bit float on its stdout and reads blocks until none
    // come. If ffmpeg cannot start, the result is empty, which firstDifference reports as a length
    // mismatch unless the render is empty too.
    if (process.start (juce::StringArray { "ffmpeg", "-v", "error", "-i", file.getFullPathName(), "-f", "f32le", "-c:a", "pcm_f32le", "-" }, juce::ChildProcess::wantStdOut))
    {
        juce::MemoryOutputStream out (raw, false);

        for (char block[65536];;)
            if (const auto numRead = process.readProcessOutput (block, sizeof (block)); numRead > 0)
                out.write (block, (size_t) numRead);
            else
                break;
    }

    // Only whole floats are kept, so a byte count that is not a multiple of four loses its tail.
    std::vector<float> samples (raw.getSize() / sizeof (float));
    std::memcpy (samples.data(), raw.getData(), samples.size() * sizeof (float));
    return samples;
}

/** Where the two first differ, as "sample N, channel C: a != b", or nothing when they are equal. */
juce::String firstDifference (const juce::AudioBuffer<float>& rendered, const std::vector<float>& expected)
{
    const auto numChannels = rendered.getNumChannels();

    // Checked first so the interleaved index below stays in range, and zero channels counts as a
    // mismatch too. For example, 2 channels of 8820 frames must meet 17640 expected samples.
    if (numChannels == 0 || expected.size() != (size_t) (numChannels * rendered.getNumSamples()))
        return "lengths differ: " + juce::String (rendered.getNumSamples()) + " frames of " + juce::String (numChannels)
               + " channels rendered, " + juce::String ((juce::int64) expected.size()) + " samples expected";

    for (int i = 0; i < rendered.getNumSamples(); ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            if (const auto sample = rendered.getSample (channel, i), wanted = expected[(size_t) (i * numChannels + channel)]; sample != wanted)
                return "sample " + juce::String (i) + ", channel " + juce::String (channel + 1) + ": " + juce::String (sample, 9) + " != " + juce::String (wanted, 9);

    // The empty string is what the caller compares against to mean a match.
    return {};
}

/** A file made from stereo.wav or mono.wav by the tool that writes it; the name's stem is the
    output's. */
struct WriterCase
{
    const char* name;
    const char* reference; // what ffmpeg reads for it, where it cannot read the file itself
    // Run by /bin/sh in the work folder, where each && stops the chain at the first tool that
    // fails.
    const char* command;
};

// sox's -D stops it dithering as it drops bits. The piped cases send the writer's stdout through
// cat, so the writer cannot seek back to fill in sizes. The ff-bw64 case overwrites the first four
// bytes of an RF64 file with BW64.
const WriterCase writerCases[] {
    // clang-format off
    { "sox-wav-u8.wav", nullptr,       "sox -D mono.wav -b 8 -e unsigned sox-wav-u8.wav" },
    { "sox-wav-16.wav", nullptr,       "sox -D stereo.wav -b 16 sox-wav-16.wav" },
    { "sox-wav-24.wav", nullptr,       "sox -D stereo.wav -b 24 sox-wav-24.wav" },
    { "sox-wav-32.wav", nullptr,       "sox -D mono.wav -b 32 -e signed sox-wav-32.wav" },
    { "sox-wav-f32.wav", nullptr,      "sox stereo.wav -b 32 -e floating-point sox-wav-f32.wav" },
    { "sox-wav-f64.wav", nullptr,      "sox stereo.wav -b 64 -e floating-point sox-wav-f64.wav" },
    { "sox-aiff-8.aiff", nullptr,      "sox -D mono.wav -b 8 sox-aiff-8.aiff" },
    { "sox-aiff-16.aiff", nullptr,     "sox -D stereo.wav -b 16 sox-aiff-16.aiff" },
    { "sox-aiff-24.aiff", nullptr,     "sox -D mono.wav -b 24 sox-aiff-24.aiff" },
    { "sox-aiff-32.aiff", nullptr,     "sox -D stereo.wav -b 32 sox-aiff-32.aiff" },
    { "sox-aifc-f32.aifc", nullptr,    "sox stereo.wav -b 32 -e floating-point sox-aifc-f32.aifc" },
    { "sox-aifc-f64.aifc", nullptr,    "sox mono.wav -b 64 -e floating-point sox-aifc-f64.aifc" },
    { "sox-flac-16.flac", nullptr,     "sox -D stereo.wav -b 16 sox-flac-16.flac" },
    { "sox-flac-24.flac", nullptr,     "sox -D mono.wav -b 24 sox-flac-24.flac" },
    { "sox-piped.wav", "sox-piped-source.wav",        "sox -D -n -r 44100 -c 2 -b 16 sox-piped-source.wav synth 0.2 sine 440"
                                                           " && sox -D -n -r 44100 -c 2 -b 16 -t wav - synth 0.2 sine 440 | cat > sox-piped.wav" },
    { "sox-piped-aiff.aiff", "sox-piped-aiff-source.aiff",  "sox -D -n -r 44100 -b 24 sox-piped-aiff-source.aiff synth 0.2 sine 440"
                                                                      " && sox -D -n -r 44100 -b 24 -t aiff - synth 0.2 sine 440 | cat > sox-piped-aiff.aiff" },
    { "ff-wav-u8.wav", nullptr,        "ffmpeg -v error -i stereo.wav -c:a pcm_u8 ff-wav-u8.wav" },
    { "ff-wav-16.wav", nullptr,        "ffmpeg -v error -i mono.wav -c:a pcm_s16le ff-wav-16.wav" },
    { "ff-wav-24.wav", nullptr,        "ffmpeg -v error -i stereo.wav -c:a pcm_s24le ff-wav-24.wav" },
    { "ff-wav-32.wav", nullptr,        "ffmpeg -v error -i stereo.wav -c:a pcm_s32le ff-wav-32.wav" },
    { "ff-wav-f32.wav", nullptr,       "ffmpeg -v error -i mono.wav -c:a pcm_f32le ff-wav-f32.wav" },
    { "ff-wav-f64.wav", nullptr,       "ffmpeg -v error -i stereo.wav -c:a pcm_f64le ff-wav-f64.wav" },
    { "ff-rf64-24.wav", nullptr,       "ffmpeg -v error -i stereo.wav -c:a pcm_s24le -rf64 always ff-rf64-24.wav" },
    { "ff-rf64-f64.wav", nullptr,      "ffmpeg -v error -i mono.wav -c:a pcm_f64le -rf64 always ff-rf64-f64.wav" },
    { "ff-bw64-16.wav", nullptr,       "ffmpeg -v error -i stereo.wav -c:a pcm_s16le -rf64 always ff-bw64-16.wav"
                              " && printf BW64 | dd of=ff-bw64-16.wav conv=notrunc status=none" },
    { "ff-aiff-16.aiff", nullptr,      "ffmpeg -v error -i stereo.wav -c:a pcm_s16be ff-aiff-16.aiff" },
    { "ff-aiff-24.aiff", nullptr,      "ffmpeg -v error -i mono.wav -c:a pcm_s24be ff-aiff-24.aiff" },
    { "ff-aiff-32.aiff", nullptr,      "ffmpeg -v error -i stereo.wav -c:a pcm_s32be ff-aiff-32.aiff" },
    { "ff-aifc-sowt.aiff", nullptr,    "ffmpeg -v error -i stereo.wav -c:a pcm_s16le ff-aifc-sowt.aiff" },
    { "ff-aifc-f32.aiff", nullptr,     "ffmpeg -v error -i mono.wav -c:a pcm_f32be ff-aifc-f32.aiff" },
    { "ff-aifc-f64.aiff", nullptr,     "ffmpeg -v error -i stereo.wav -c:a pcm_f64be ff-aifc-f64.aiff" },
    { "ff-flac-16.flac", nullptr,      "ffmpeg -v error -i stereo.wav -sample_fmt s16 ff-flac-16.flac" },
    { "ff-flac-24.flac", nullptr,      "ffmpeg -v error -i mono.wav -sample_fmt s32 -bits_per_raw_sample 24 ff-flac-24.flac" },
    { "ff-piped.wav", nullptr,         "ffmpeg -v error -i stereo.wav -c:a pcm_s16le -f wav - | cat > ff-piped.wav" },
    { "ff-piped-rf64.wav", "mono.wav",    "ffmpeg -v error -i mono.wav -c:a pcm_f32le -rf64 always -f wav - | cat > ff-piped-rf64.wav" },
    { "ff-piped-aiff.aiff", "ff-aiff-16.aiff",   "ffmpeg -v error -i stereo.wav -c:a pcm_s16be -f aiff - | cat > ff-piped-aiff.aiff" },
    { "sf-wav-u8.wav", nullptr,        "sndfile-convert -pcmu8 mono.wav sf-wav-u8.wav" },
    { "sf-wav-16.wav", nullptr,        "sndfile-convert -pcm16 stereo.wav sf-wav-16.wav" },
    { "sf-wav-24.wav", nullptr,        "sndfile-convert -pcm24 mono.wav sf-wav-24.wav" },
    { "sf-wav-32.wav", nullptr,        "sndfile-convert -pcm32 stereo.wav sf-wav-32.wav" },
    { "sf-wav-f32.wav", nullptr,       "sndfile-convert -float32 stereo.wav sf-wav-f32.wav" },
    { "sf-wav-f64.wav", nullptr,       "sndfile-convert -float64 mono.wav sf-wav-f64.wav" },
    { "sf-rf64-24.rf64", nullptr,      "sndfile-convert -pcm24 stereo.wav sf-rf64-24.rf64" },
    { "sf-rf64-f64.rf64", nullptr,     "sndfile-convert -float64 stereo.wav sf-rf64-f64.rf64" },
    { "sf-aiff-s8.aiff", nullptr,      "sndfile-convert -pcms8 stereo.wav sf-aiff-s8.aiff" },
    { "sf-aiff-16.aiff", nullptr,      "sndfile-convert -pcm16 mono.wav sf-aiff-16.aiff" },
    { "sf-aiff-24.aiff", nullptr,      "sndfile-convert -pcm24 stereo.wav sf-aiff-24.aiff" },
    { "sf-aiff-32.aiff", nullptr,      "sndfile-convert -pcm32 stereo.wav sf-aiff-32.aiff" },
    { "sf-aifc-f32.aiff", nullptr,     "sndfile-convert -float32 mono.wav sf-aifc-f32.aiff" },
    { "sf-aifc-f64.aiff", nullptr,     "sndfile-convert -float64 stereo.wav sf-aifc-f64.aiff" },
    { "sf-flac-16.flac", nullptr,      "sndfile-convert -pcm16 stereo.wav sf-flac-16.flac" },
    { "sf-flac-24.flac", nullptr,      "sndfile-convert -pcm24 mono.wav sf-flac-24.flac" },
    { "flac-8.flac", "flac-8-source.wav",          "sox -D mono.wav -b 8 -e signed flac-8-source.wav && flac -s flac-8-source.wav -o flac-8.flac" },
    { "flac-16.flac", "flac-16-source.wav",         "sox -D stereo.wav -b 16 flac-16-source.wav && flac -s flac-16-source.wav -o flac-16.flac" },
    { "flac-24.flac", "flac-24-source.wav",         "sox -D mono.wav -b 24 flac-24-source.wav && flac -s flac-24-source.wav -o flac-24.flac" },
    { "flac-32.flac", "flac-32-source.wav",         "sox -D stereo.wav -b 32 -e signed flac-32-source.wav && flac -s flac-32-source.wav -o flac-32.flac" },
    // clang-format on
};

/** The renderer's summary line for this output, or nothing. */
juce::String summaryLineFor (const juce::String& out, const juce::File& input)
{
    // Keeps the last line naming "/out/<stem>.wav" followed by two spaces and "in:". That whole
    // pattern keeps one stem from matching another that contains it: "/out/sox-piped.wav  in:"
    // does not occur in the line for sox-piped-aiff.
    juce::String line;

    for (const auto& each : juce::StringArray::fromLines (out))
        if (each.contains ("/out/" + input.getFileNameWithoutExtension() + ".wav  in:"))
            line = each;

    return line;
}
}

class RealWriterTests : public RenderToolFixture
{
protected:
    void SetUp() override
    {
        RenderToolFixture::SetUp();
        // Two tones, stereo and mono, in 32-bit float, so every writer has bits to drop.
        ASSERT_EQ (shell ("sox -n -b 32 -e floating-point -r 44100 -c 2 stereo.wav synth 0.2 sine 440 sine 1250 gain -6"
                          " && sox stereo.wav mono.wav remix 1"),
                   0);
    }

    /** Runs a shell command line in the work folder, with the tool as $TOOL. */
    int shell (const juce::String& commands)
    {
        juce::ChildProcess process;
        // TOOL lets command lines call the renderer as "$TOOL", and the paths are single-quoted so
        // spaces in them survive the shell.
        const auto script = "cd '" + work.getFullPathName() + "' && TOOL='" + tool.getFullPathName() + "' && " + commands;

        // The whole line's stderr is appended to the fixture's error file, which failing
        // assertions print. A process that cannot start returns -1, so any assertion expecting 0
        // fails.
        if (! process.start (juce::StringArray { "/bin/sh", "-c", script + " 2>>'" + errors.getFullPathName() + "'" }, 0))
            return -1;

        // A run past the fixture's timeout fails the test, yet its exit code is still read and
        // returned.
        EXPECT_TRUE (process.waitForProcessToFinish (toolTimeoutMs));
        return (int) process.getExitCode();
    }
};

TEST_F (RealWriterTests, EveryFormTheUsualToolsWriteRendersSampleForSample)
{
    juce::StringArray names;

    // Every input is made before the tool runs, so a single run below can take them all.
    for (const auto& [name, reference, command] : writerCases)
    {
        ASSERT_EQ (shell (command), 0) << name << "\n"
                                       << errors.loadFileAsString();
        names.add (name);
    }

    // All in one run, each bypassed to a float WAV: what the tool read is what it wrote.
    auto arguments = juce::StringArray { "--param", "Bypass=On", "--format", "wav", "--bits", "32", "-o", "out/" };
    arguments.addArray (names);
    const auto result = run (arguments);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    for (const auto& [name, reference, command] : writerCases)
    {
        SCOPED_TRACE (name);
        const auto input = work.getChildFile (name);
        // The output in out/ is named for the input's stem with .wav, whatever the input's
        // container was.
        const auto rendered = readAudio (work.getChildFile ("out").getChildFile (input.getFileNameWithoutExtension() + ".wav"));
        // Inputs with a reference are compared to ffmpeg's decoding of that file, and the others
        // to ffmpeg's decoding of the input itself.
        EXPECT_EQ (firstDifference (rendered.samples, readWithFfmpeg (reference != nullptr ? work.getChildFile (reference) : input)), juce::String());

        // Only the streamed forms' lines say the length came from the file.
        const auto line = summaryLineFor (result.out, input);
        // A name containing "piped" must carry the remark and every other name must not. For
        // sox-piped.wav the check is true == true, and for sox-wav-16.wav it is false == false.
        EXPECT_EQ (line.contains ("length from the file, not its header"), juce::String (name).contains ("piped")) << line;
    }
}

TEST_F (RealWriterTests, InAPipeBetweenSoxAndSoxAsFromAFile)
{
    // A 24-bit take rendered from a file here, then rendered again from sox's stdout below.
    ASSERT_EQ (shell ("sox -D stereo.wav -b 24 take.wav"), 0);
    const juce::StringArray settings { "--drive", "6", "--output", "-12", "--bits", "32" };
    auto fileRender = settings;
    fileRender.addArray ({ "take.wav", "-o", "file.wav" });
    ASSERT_EQ (run (fileRender).exitCode, 0);
    // The piped run gets the same options, so the two renders differ only in where the audio comes
    // from and goes to.
    const auto options = settings.joinIntoString (" ");

    // Streamed both ways: the output of the pipe, read by sox, is that of the file.
    ASSERT_EQ (shell ("sox -D stereo.wav -b 24 -t wav - | \"$TOOL\" " + options + " - -o - 2>piped.err | sox -t wav - -t f32 piped.f32"), 0)
        << errors.loadFileAsString();
    // Both results are turned into headerless float by sox, so only samples take part in the
    // comparison, never headers.
    ASSERT_EQ (shell ("sox file.wav -t f32 file.f32"), 0);
    juce::MemoryBlock piped, fromFile;
    ASSERT_TRUE (work.getChildFile ("piped.f32").loadFileAsData (piped));
    ASSERT_TRUE (work.getChildFile ("file.f32").loadFileAsData (fromFile));
    // Checked because two empty files would also compare equal.
    EXPECT_GT (piped.getSize(), 0u);
    EXPECT_TRUE (piped == fromFile);

    // The summary goes to stderr.
    const auto summary = work.getChildFile ("piped.err").loadFileAsString();
    // Standard output carries the audio, so the summary must be on stderr, naming its output
    // "standard output".
    EXPECT_TRUE (summary.startsWith ("standard output  in: peak")) << summary;

    // To a file, standard output gets exact sizes: the same bytes as the output file.
    ASSERT_EQ (shell ("\"$TOOL\" " + options + " -q take.wav -o - > seekable.wav"), 0) << errors.loadFileAsString();
    juce::MemoryBlock fileBytes, standardOutputBytes;
    ASSERT_TRUE (work.getChildFile ("file.wav").loadFileAsData (fileBytes));
    ASSERT_TRUE (work.getChildFile ("seekable.wav").loadFileAsData (standardOutputBytes));
    // Byte equality with file.wav shows that when standard output is a regular file, the tool
    // writes the same header sizes it writes for a named file.
    EXPECT_TRUE (fileBytes == standardOutputBytes);
}

TEST_F (RealWriterTests, AWriterKilledHalfWayEndsTheRenderUnlessTruncationIsAccepted)
{
    ASSERT_EQ (shell ("sox -D stereo.wav -b 16 take.wav"), 0);
    // The inner sh writes the first 20044 bytes of the 16-bit stereo take and then kills itself
    // with SIGKILL, so the tool sees its input end in the middle of the audio.
    const juce::String killedWriter ("sh -c 'head -c 20044 take.wav; kill -9 $$' | \"$TOOL\" ");

    // Exit code 1 is a render failure rather than a usage error, and no output file may be left
    // behind.
    EXPECT_EQ (shell (killedWriter + "- -o cut.wav > cut.out"), 1);
    const auto refusal = errors.loadFileAsString();
    // Traced through: 20044 bytes less the 44 before the audio leaves 20000. At 4 bytes a frame
    // that is 5000 frames, or 0.113 s at 44100 Hz. The header's 35280 bytes are 8820 frames, the
    // 0.2 s that sox wrote.
    EXPECT_TRUE (refusal.contains ("morvane-render: standard input: truncated: its data chunk says 35280 bytes of audio but the file holds 20000 bytes"
                                   " (5000 sample frames, 0.113 s; --accept-truncated renders them)"))
        << refusal;
    EXPECT_FALSE (work.getChildFile ("cut.wav").exists());

    // Cleared so the warning checked below can only come from this run.
    ASSERT_TRUE (errors.replaceWithText ({}));
    // Bypass keeps the audio as it is, so the output's frame count alone shows how much was
    // rendered.
    EXPECT_EQ (shell (killedWriter + "--accept-truncated --param Bypass=On - -o cut.wav > cut.out"), 0);
    EXPECT_TRUE (errors.loadFileAsString().contains ("morvane-render: warning: standard input: truncated: its header gives 8820 sample frames, 5000 rendered"))
        << errors.loadFileAsString();
    EXPECT_EQ (readAudio (work.getChildFile ("cut.wav")).samples.getNumSamples(), 5000);
}

TEST_F (RealWriterTests, StandardInputAndOutputGoOnlyWithOneFile)
{
    // Each case is a usage error with exit code 2 and one stderr line naming the clash. The last
    // case checks that --bits refuses 64.
    const std::pair<juce::StringArray, const char*> cases[] {
        { { "-", "mono.wav" }, "standard input (-) must be the only input, not one of 2" },
        { { "-j", "2", "-", "-o", "-" }, "-j 2 does not go with standard input or output (-)" },
        { { "mono.wav", "stereo.wav", "-o", "-" }, "-o - writes one output to standard output but 2 inputs are given" },
        { { "--console", "-", "--sum", "mix.wav" }, "standard input and output (-) do not go with --console" },
        { { "--bits", "64", "mono.wav" }, "--bits takes 16, 24 or 32, not 64: 64-bit float files are read" },
    };

    for (const auto& [arguments, message] : cases)
    {
        const auto result = run (arguments);
        EXPECT_EQ (result.exitCode, 2) << arguments.joinIntoString (" ");
        EXPECT_TRUE (result.err.contains (message)) << result.err;
        // Trimmed first so a trailing newline does not count as a second line.
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trim()).size(), 1) << result.err;
    }
}
