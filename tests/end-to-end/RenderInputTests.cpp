#include "AudioFileOpener.h"
#include "RenderToolFixture.h"

// Input the renderer must refuse or read without trusting: broken and crafted files,
// names that lie about their contents. Nothing is written for a refused input.

namespace
{
/** A 16-bit PCM WAV file built by hand, with extra chunks before the data chunk. */
juce::MemoryBlock makeWav (int numChannels, int numFrames, const std::vector<std::pair<juce::String, juce::MemoryBlock>>& extraChunks)
{
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    body.write ("fmt ", 4);
    body.writeInt (16);
    body.writeShort (1);
    body.writeShort ((short) numChannels);
    body.writeInt (44100);
    body.writeInt (44100 * numChannels * 2);
    body.writeShort ((short) (numChannels * 2));
    body.writeShort (16);

    for (const auto& [id, contents] : extraChunks)
    {
        body.write (id.toRawUTF8(), 4);
        body.writeInt ((int) contents.getSize());
        body << contents;

        if (contents.getSize() % 2 != 0)
            body.writeByte (0);
    }

    body.write ("data", 4);
    body.writeInt (numFrames * numChannels * 2);

    for (int i = 0; i < numFrames * numChannels; ++i)
        body.writeShort ((short) juce::roundToInt (8000.0 * std::sin (i * 0.05)));

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    file.writeInt ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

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

juce::String nested (const juce::String& open, const juce::String& close, int depth)
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}

/** The file cut to its first bytes. */
void truncate (const juce::File& file, size_t numBytes)
{
    juce::MemoryBlock contents;
    ASSERT_TRUE (file.loadFileAsData (contents));
    contents.setSize (numBytes);
    ASSERT_TRUE (file.replaceWithData (contents.getData(), contents.getSize()));
}

/** A command line the renderer refuses, with its exit status and the reason it gives. */
struct Refusal
{
    juce::StringArray arguments;
    int exitStatus;
    const char* message;
};

const Refusal refusals[] {
    // clang-format off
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
    // clang-format on
    { { "--format", "wav", "-o", "o", "in.wav", "in.flac" }, 2, "o/in.wav: two inputs would both be rendered to it" },
    { { "-o", "named.wav", "--format", "flac", "in.wav" }, 2, "the output name says WAV but --format asks for FLAC" },
    // clang-format off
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
    { { "--state", "notes.txt", "in.wav" },              1, "notes.txt: not a saved state" },
    { { "--save-state", "out.wav" },                     1, "out.wav: exists and is not a saved state" },
    { {},                                                2, "nothing to do" },
    // clang-format on
};
}

class RenderInputTests : public RenderToolFixture
{
protected:
    /** The inputs the refusals name: good ones to collide with, and broken and crafted ones. */
    void writeBadInputs()
    {
        writeInput ("in.wav", 2, 44100.0, 16, 0.02);
        writeInput ("in.flac", 2, 44100.0, 16, 0.02);
        writeInput ("out.wav", 1, 44100.0, 16, 0.01);
        writeInput ("surround.wav", 3, 44100.0, 16, 0.01);

        // Headers that promise 3 s on files cut far shorter, and one cut inside its header.
        writeInput ("truncated.wav", 2, 44100.0, 16, 3.0);
        truncate (work.getChildFile ("truncated.wav"), 61840);
        writeInput ("truncated.aiff", 2, 44100.0, 24, 3.0);
        truncate (work.getChildFile ("truncated.aiff"), 90000);
        writeInput ("truncated.flac", 1, 44100.0, 16, 3.0);
        truncate (work.getChildFile ("truncated.flac"), 30000);
        writeInput ("header.wav", 2, 44100.0, 16, 1.0);
        truncate (work.getChildFile ("header.wav"), 86);

        // An iXML chunk that says it holds 4 GB.
        auto huge = makeWav (2, 100, { { "iXML", textBlock ("<BWFXML/>") } });
        huge[40] = huge[41] = huge[42] = huge[43] = (char) 0xff;
        ASSERT_TRUE (work.getChildFile ("huge-ixml.wav").replaceWithData (huge.getData(), huge.getSize()));

        // One byte changed in the middle of the audio.
        const auto corrupt = writeInput ("corrupt.flac", 1, 44100.0, 16, 1.0);
        juce::MemoryBlock flac;
        ASSERT_TRUE (corrupt.loadFileAsData (flac));
        flac[flac.getSize() / 2] = (char) (flac[flac.getSize() / 2] ^ 0x5a);
        ASSERT_TRUE (corrupt.replaceWithData (flac.getData(), flac.getSize()));

        work.getChildFile ("notes.txt").replaceWithText ("not audio");
        work.getChildFile ("folder").createDirectory();
    }
};

TEST_F (RenderInputTests, BadInputIsRefusedAndNothingIsWritten)
{
    ASSERT_NO_FATAL_FAILURE (writeBadInputs());
    const auto before = folderContents (work);

    for (const auto& c : refusals)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = run (c.arguments);

        EXPECT_EQ (result.exitCode, c.exitStatus);
        EXPECT_TRUE (result.err.startsWith ("morvane-render: ")) << result.err;
        EXPECT_TRUE (result.err.contains (c.message)) << result.err;
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trim()).size(), 1) << result.err;
        EXPECT_TRUE (result.out.isEmpty()) << result.out;
        EXPECT_TRUE (folderContents (work) == before);
    }
}

TEST_F (RenderInputTests, CraftedMetadataIsNeverParsed)
{
    // JUCE's reader would parse these with its recursive XML parser on opening the file.
    const std::pair<const char*, std::vector<std::pair<juce::String, juce::MemoryBlock>>> cases[] {
        // clang-format off
        { "deep-ixml.wav",  { { "iXML", textBlock (nested ("<a>", "</a>", 300000)) } } },
        { "deep-axml.wav",  { { "axml", textBlock (nested ("<ebucore:ebuCoreMain>", "", 200000)) } } },
        { "malformed.wav",  { { "iXML", textBlock ("<BWFXML><ASWG><<<&&&\"" + nested ("<x y='", "", 50000)) },
                             // clang-format on
                             { "axml", textBlock ("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>") } } },
        { "huge-ixml.wav", { { "iXML", textBlock ("<BWFXML>" + juce::String::repeatedString ("<NOTE>take</NOTE>", 600000) + "</BWFXML>") } } },
        { "odd-chunks.wav", { { "LIST", textBlock ("adtl" + juce::String::repeatedString ("labl", 1000)) }, { "cue ", repeatedByte (0xff, 500) }, { "smpl", repeatedByte (0xff, 4) }, { "bext", textBlock (juce::String::repeatedString ("B", 340) + "\x10\x27") } } },
    };

    for (const auto& [name, chunks] : cases)
    {
        SCOPED_TRACE (name);
        const auto wav = makeWav (2, 2000, chunks);
        ASSERT_TRUE (work.getChildFile (name).replaceWithData (wav.getData(), wav.getSize()));

        const auto rendered = run ({ "-o", "out/", name });
        EXPECT_EQ (rendered.exitCode, 0) << rendered.err;

        // The output keeps the chunks, so it is read as the tool reads it.
        AudioFileOpener::Opened output;
        const auto opening = AudioFileOpener::open (work.getChildFile ("out").getChildFile (name), output);
        ASSERT_TRUE (opening.wasOk()) << opening.getErrorMessage();
        EXPECT_EQ (output.reader->lengthInSamples, 2000);

        const auto info = run ({ "--info", name });
        EXPECT_EQ (info.exitCode, 0) << info.err;
        EXPECT_TRUE (info.out.contains (chunks[0].first + " chunk, " + juce::String (chunks[0].second.getSize()) + " bytes")
                     || info.out.contains ("bext "))
            << info.out;
    }
}

TEST_F (RenderInputTests, TypeComesFromTheContentsNotTheName)
{
    writeInput ("disguised.wav", 1, 44100.0, 24, 0.02);
    ASSERT_TRUE (work.getChildFile ("disguised.wav").moveFileTo (work.getChildFile ("disguised.flac")));
    writeInput ("plain.aiff", 2, 48000.0, 16, 0.02);
    ASSERT_TRUE (work.getChildFile ("plain.aiff").moveFileTo (work.getChildFile ("plain")));

    const auto result = run ({ "disguised.flac", "plain" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (readAudio (work.getChildFile ("disguised-morvane.wav")).formatName, "WAV file");
    EXPECT_EQ (readAudio (work.getChildFile ("plain-morvane.aiff")).formatName, "AIFF file");
}
