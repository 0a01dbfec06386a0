/*
 * Builds WAV, RF64, AIFF, AIFF-C and FLAC files byte by byte in the fixture's work folder and runs
 * the render tool on them. The helpers in the anonymous namespace compose: container wraps chunks,
 * wavFormat, common and sound build chunk bodies, and samples, floats and doubles build sample
 * data. The first test writes every file listed in refusedFiles, then expects each run to fail
 * with exactly one line giving its reason and to leave the folder unchanged. The second opens each
 * unusualForms entry through AudioFileOpener, compares every sample and then renders it. The third
 * checks that flawed Vorbis comments are dropped with a note.
 */
#include "AudioFileOpener.h"
#include "RenderToolFixture.h"

// Audio files made byte by byte: the forms a reader must refuse, each for its true reason,
// and the legal but unusual forms it must read sample for sample.

namespace
{
using Chunks = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

// Lays out the magic, a 4-byte size, then the body: the form type followed by each chunk as an id,
// its size in the chosen byte order, and its bytes. The size field counts the whole body, form
// type included, so a WAV with a 16-byte fmt chunk and 8 bytes of data gets 4 + 24 + 16 = 44. Each
// id must hold at least 4 bytes, as only its first 4 are written.
juce::MemoryBlock container (const char* magic, const char* formType, const Chunks& chunks, bool bigEndian, bool padded = true)
{
    juce::MemoryOutputStream body;
    body.write (formType, 4);

    for (const auto& [id, contents] : chunks)
    {
        body.write (id.toRawUTF8(), 4);
        bigEndian ? body.writeIntBigEndian ((int) contents.getSize()) : body.writeInt ((int) contents.getSize());
        body << contents;

        // Odd-sized chunks get a zero pad byte that the chunk's own size leaves out; padded as
        // false leaves it off, which unpadded.wav relies on.
        if (padded && contents.getSize() % 2 != 0)
            body.writeByte (0);
    }

    juce::MemoryOutputStream file;
    file.write (magic, 4);
    bigEndian ? file.writeIntBigEndian ((int) body.getDataSize()) : file.writeInt ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

juce::MemoryBlock wav (const Chunks& chunks, bool padded = true)
{
    return container ("RIFF", "WAVE", chunks, false, padded);
}

juce::MemoryBlock aiff (const Chunks& chunks, const char* formType = "AIFF")
{
    return container ("FORM", formType, chunks, true);
}

// Format tags as the fmt chunk stores them; with extensible, the real tag moves into the
// sub-format field.
constexpr int pcm = 1, ieeeFloat = 3, extensible = 0xfffe;

// Writes the 16-byte little-endian fmt body: tag, channels, rate, a byte rate derived as rate
// times blockAlign, blockAlign and bits. For 2 channels of 16-bit at 44100 Hz with blockAlign 4,
// the byte rate is 176400. blockAlign is given separately so a caller can contradict bits and
// channels, as wide-frames.wav does; validBits and subFormat matter only for the extensible tag.
juce::MemoryBlock wavFormat (int tag, int channels, juce::uint32 rate, int bits, int blockAlign, int validBits = 0, int subFormat = pcm)
{
    juce::MemoryOutputStream out;
    out.writeShort ((short) tag);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * (juce::uint32) blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);

    // The extension holds its size of 22, the valid bits per sample, a 4-byte mask, then a 16-byte
    // sub-format GUID whose first 4 bytes carry subFormat and whose remaining bytes are fixed.
    if (tag == extensible)
    {
        constexpr juce::uint8 guidTail[] { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        out.writeShort (22);
        out.writeShort ((short) validBits);
        out.writeInt (3);
        out.writeInt (subFormat);
        out.writeShort (0);
        out.writeShort (0x10);
        out.write (guidTail, sizeof (guidTail));
    }

    return out.getMemoryBlock();
}

/** An AIFF header's 80-bit extended float. */
void writeExtended (juce::OutputStream& out, double value)
{
    // Infinity and NaN take the all-ones exponent. NaN also sets the bit below the explicit
    // integer bit, while infinity sets only the integer bit.
    if (! std::isfinite (value))
    {
        out.writeShortBigEndian (0x7fff);
        out.writeInt64BigEndian (std::isnan (value) ? (juce::int64) 0xc000000000000000ull : (juce::int64) 0x8000000000000000ull);
        return;
    }

    // frexp gives value = fraction * 2^exponent with fraction in [0.5, 1), so the value is 1.x *
    // 2^(exponent - 1) and the biased exponent is 16383 + exponent - 1. Scaling the fraction by
    // 2^64 puts its leading 1 in the mantissa's top bit. For 44100, frexp gives about 0.673 and
    // 16, so the exponent field is 16398 and the mantissa begins 0xac44 followed by zeros.
    int exponent = 0;
    const auto fraction = std::frexp (value, &exponent);
    out.writeShortBigEndian ((short) (16383 + exponent - 1));
    out.writeInt64BigEndian ((juce::int64) (juce::uint64) std::ldexp (fraction, 64));
}

// The COMM body holds channels, frame count, bits and rate, all big-endian, in 18 bytes. With a
// compression id it takes the AIFF-C form, and two zero bytes follow for an empty compression name
// and its pad.
juce::MemoryBlock common (int channels, int frames, int bits, double rate, const char* compression = nullptr)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian ((short) bits);
    writeExtended (out, rate);

    if (compression != nullptr)
    {
        out.write (compression, 4);
        out.writeShort (0);
    }

    return out.getMemoryBlock();
}

// The SSND body starts with 8 zero bytes for its offset and block size, so samples begin right
// after the chunk header.
juce::MemoryBlock sound (const juce::MemoryBlock& samples)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (0);
    out << samples;
    return out.getMemoryBlock();
}

/** Sample values as the file holds them, each in the given number of bytes. */
juce::MemoryBlock samples (std::initializer_list<juce::int64> values, int bytesEach, bool bigEndian = false)
{
    juce::MemoryOutputStream out;

    // Each value contributes its low bytesEach bytes, lowest first unless bigEndian, and negatives
    // come out in two's complement. In 2 bytes little-endian, -32768 is 0x00 0x80 and 2047 << 4 is
    // 0xf0 0x7f.
    for (const auto value : values)
        for (int i = 0; i < bytesEach; ++i)
            out.writeByte ((char) (value >> (8 * (bigEndian ? bytesEach - 1 - i : i))));

    return out.getMemoryBlock();
}

juce::MemoryBlock floats (std::initializer_list<float> values)
{
    juce::MemoryOutputStream out;

    // Little-endian 32-bit floats, as an IEEE float WAV holds them.
    for (const auto value : values)
        out.writeFloat (value);

    return out.getMemoryBlock();
}

juce::MemoryBlock doubles (std::initializer_list<double> values, bool bigEndian = false)
{
    juce::MemoryOutputStream out;

    // Big-endian for AIFF-C fl64 data, little-endian for WAV.
    for (const auto value : values)
        bigEndian ? out.writeDoubleBigEndian (value) : out.writeDouble (value);

    return out.getMemoryBlock();
}

/** The file with its RIFF or FORM size replaced, cut short by the given bytes. */
juce::MemoryBlock withContainerSize (juce::MemoryBlock file, juce::uint32 size, size_t bytesCut = 0, bool bigEndian = false)
{
    // Overwrites bytes 4 to 7, the size field that container wrote after the magic, before any
    // cut. In zero-size-cut.wav, 68 bytes cut by 20 leave 48, so the LIST chunk, whose 8 content
    // bytes start at offset 44, runs past the end.
    for (int i = 0; i < 4; ++i)
        file[(size_t) (4 + i)] = (char) (size >> (8 * (bigEndian ? 3 - i : i)));

    file.setSize (file.getSize() - bytesCut);
    return file;
}

// The text's bytes without its terminating zero, so "INFOx" makes a 5-byte chunk.
juce::MemoryBlock bytes (const char* text)
{
    return { text, std::strlen (text) };
}

/** A ds64 chunk whose sizes are near 2^63. */
juce::MemoryBlock hugeDs64()
{
    // Writes two sizes of 0x7ffffffffffffff0, a sample count of 1 and a table length of 0, for 28
    // bytes in all. The whole of huge-ds64.wav is then 12 + 36 + 24 + 16 = 88 bytes, the figure
    // its refusal reason quotes.
    juce::MemoryOutputStream out;
    out.writeInt64 (0x7ffffffffffffff0);
    out.writeInt64 (0x7ffffffffffffff0);
    out.writeInt64 (1);
    out.writeInt (0);
    return out.getMemoryBlock();
}

/** A file the reader refuses, and the reason it gives. */
const std::pair<const char*, const char*> refusedFiles[] {
    // clang-format off
    { "two-formats.wav",      "damaged: it has two 'fmt ' chunks" },
    { "two-data.wav",         "damaged: it has two data chunks" },
    { "format-last.wav",      "damaged: its 'fmt ' chunk comes after its data chunk" },
    { "two-common.aiff",      "damaged: it has two COMM chunks" },
    { "minus-one-bit.aiff",   "damaged: its header gives -1-bit samples" },
    { "64-bit.aiff",          "it holds 64-bit integer samples, which this tool cannot read (at most 32-bit)" },
    { "33-bit.wav",           "it holds 33-bit integer samples, which this tool cannot read (at most 32-bit)" },
    { "16-bit-float.wav",     "damaged: its header gives 16-bit floating point samples" },
    { "beyond-float.wav",     "it holds a sample beyond the 32-bit floating point range this tool processes at sample frame 1 (counting from 0), channel 1" },
    { "zero-size-cut.wav",    "truncated: its 'LIST' chunk runs past the end of the file" },
    { "nan.wav",              "damaged: it holds NaN at sample frame 1 (counting from 0), channel 2" },
    { "infinite.wav",         "damaged: it holds an infinite sample at sample frame 0 (counting from 0), channel 1" },
    { "no-rate.wav",          "damaged: its header gives a sample rate of 0 Hz" },
    { "4-ghz.wav",            "its sample rate of 4000000000 Hz is outside the 2 to 100000000 Hz this tool reads" },
    { "no-channels.wav",      "damaged: its header gives 0 channels" },
    { "65535-channels.wav",   "its header gives 65535 channels, more than the 32767 this tool reads" },
    { "wide-frames.wav",      "damaged: its header gives frames of 6 bytes for 2 channels of 16-bit samples" },
    { "nan-rate.aiff",        "damaged: its header gives a sample rate that is not a number" },
    { "infinite-rate.aiff",   "damaged: its header gives an infinite sample rate" },
    { "1-hz.aiff",            "its sample rate of 1 Hz is outside the 2 to 100000000 Hz this tool reads" },
    { "huge-rate.aiff",       "its sample rate of 1.2e+99 Hz is outside the 2 to 100000000 Hz this tool reads" },
    { "unpadded.wav",         "damaged: its 'LIST' chunk of 5 bytes lacks the pad byte that should follow it" },
    { "huge-ds64.wav",        "truncated: its ds64 chunk says 9223372036854775792 bytes but the file holds 88 bytes" },
    { "flac-channels.flac",   "damaged: its frame at sample 0 gives a channel count of 2 but its stream information gives 1" },
    { "flac-bits.flac",       "damaged: its frame at sample 0 gives a sample size of 16 but its stream information gives 24" },
    { "flac-rate.flac",       "damaged: its frame at sample 0 gives a sample rate of 44100 but its stream information gives 48000" },
    { "flac-two-infos.flac",  "damaged: it has 2 FLAC stream information blocks" },
    // clang-format on
};

/** A legal but unusual form, and the samples it holds, interleaved. */
struct UnusualForm
{
    const char* name;
    juce::MemoryBlock contents;
    // Expected samples are interleaved, frame 0's channels first; for stereo, index 3 is channel 1
    // of frame 1.
    std::vector<float> expected;
};

// 12-bit samples left-justified in 16 bits; unsigned 8-bit; little-endian AIFF-C.
std::vector<UnusualForm> unusualForms()
{
    // Each expected value is the stored integer over half the range of its container width. 2047
    // << 4 over 32768 gives 2047/2048, and unsigned 8-bit 192 gives (192 - 128) / 128 = 0.5.
    // riff-size-0.wav has a RIFF size of 0 over a complete file. form-size-small.aiff's FORM size
    // of 30 covers only the form type and the 26-byte COMM chunk, leaving SSND outside it.
    return {
        { "pcm-12-bit.wav",
          wav ({ { "fmt ", wavFormat (pcm, 2, 44100, 12, 4) }, { "data", samples ({ 2047 << 4, -2048 * 16, 1 << 4, 0 }, 2) } }),
          { 2047.0f / 2048.0f, -1.0f, 1.0f / 2048.0f, 0.0f } },
        { "extensible-12-bit.wav",
          wav ({ { "fmt ", wavFormat (extensible, 1, 44100, 16, 2, 12) }, { "data", samples ({ -1024 * 16, 512 << 4 }, 2) } }),
          { -0.5f, 0.25f } },
        { "unsigned-8-bit.wav",
          wav ({ { "fmt ", wavFormat (pcm, 1, 44100, 8, 1) }, { "data", samples ({ 0, 128, 192 }, 1) } }),
          { -1.0f, 0.0f, 0.5f } },
        { "sowt.aiff",
          aiff ({ { "FVER", samples ({ 0xa2805140 }, 4, true) }, { "COMM", common (1, 3, 16, 44100.0, "sowt") }, { "SSND", sound (samples ({ 16384, -32768, 1 }, 2)) } }, "AIFC"),
          { 0.5f, -1.0f, 1.0f / 32768.0f } },
        { "aiff-12-bit.aiff",
          aiff ({ { "COMM", common (1, 2, 12, 48000.0) }, { "SSND", sound (samples ({ 1024 << 4, -512 * 16 }, 2, true)) } }),
          { 0.5f, -0.25f } },
        { "float-64-bit.wav",
          wav ({ { "fmt ", wavFormat (extensible, 2, 44100, 64, 16, 64, ieeeFloat) }, { "data", doubles ({ 0.1, -1.0e-40, 2.5, -0.75 }) } }),
          { 0.1f, (float) -1.0e-40, 2.5f, -0.75f } },
        { "float-64-bit.aiff",
          aiff ({ { "COMM", common (1, 2, 64, 44100.0, "fl64") }, { "SSND", sound (doubles ({ 1.0 / 3.0, -8.0 }, true)) } }, "AIFC"),
          { 1.0f / 3.0f, -8.0f } },
        { "riff-size-0.wav",
          withContainerSize (wav ({ { "fmt ", wavFormat (pcm, 1, 44100, 16, 2) }, { "LIST", bytes ("INFO") }, { "data", samples ({ 16384, -8192 }, 2) } }), 0),
          { 0.5f, -0.25f } },
        { "form-size-small.aiff",
          withContainerSize (aiff ({ { "COMM", common (1, 2, 16, 44100.0) }, { "SSND", sound (samples ({ 16384, 8192 }, 2, true)) } }), 30, 0, true),
          { 0.5f, 0.25f } },
        { "data-size-placeholder.wav",
          [] {
              // As ffmpeg writes to a pipe, with a frame cut in half at the end.
              auto file = wav ({ { "fmt ", wavFormat (pcm, 2, 44100, 16, 4) }, { "data", samples ({ 16384, -16384, 8192, 1 }, 2) } });
              // The 52-byte file loses its last 2 bytes, the right sample of frame 1, so only
              // frame 0 is expected whole.
              file.setSize (file.getSize() - 2);
              // Offset 40 is the data chunk's size field: 12 bytes of RIFF header and form type,
              // the 24-byte fmt chunk, then the 4-byte data id.
              std::memset (file.begin() + 40, 0xff, 4);
              // Both the RIFF size and the data size now claim far more than the 50 bytes present.
              return withContainerSize (file, 0xffffffff);
          }(),
          { 0.5f, -0.5f } },
    };
}

/** A Vorbis comment block's body: the vendor, a count and the comments. */
juce::MemoryBlock vorbisComments (juce::uint32 count, std::initializer_list<const char*> entries, const char* trailing = "")
{
    // Lengths and the count are little-endian 32-bit: a 4-byte vendor, the count as given, then
    // each entry's length and text. The count may differ from the number of entries, and trailing
    // bytes follow the last entry, so the block can contradict itself.
    juce::MemoryOutputStream out;
    out.writeInt (4);
    out.write ("test", 4);
    out.writeInt ((int) count);

    for (const auto* entry : entries)
    {
        out.writeInt ((int) std::strlen (entry));
        out.write (entry, std::strlen (entry));
    }

    out.write (trailing, std::strlen (trailing));
    return out.getMemoryBlock();
}

/** The FLAC file with its stream information, then these metadata blocks, then its frames. */
void replaceMetadataBlocks (juce::MemoryBlock& flac, const std::vector<juce::MemoryBlock>& blocks)
{
    // Walks the metadata block headers from just after "fLaC". Each header has a last-block flag
    // in its top bit and a 24-bit big-endian length, so framesStart ends on the first frame byte.
    size_t framesStart = 4;

    for (bool last = false; ! last;)
    {
        last = (flac[framesStart] & 0x80) != 0;
        framesStart += 4 + (size_t) (((juce::uint8) flac[framesStart + 1] << 16) | ((juce::uint8) flac[framesStart + 2] << 8) | (juce::uint8) flac[framesStart + 3]);
    }

    juce::MemoryOutputStream out;
    out.write (flac.getData(), 4);
    // Keeps "fLaC" and the stream information with its last-block flag cleared, since blocks
    // follow it. The 37 bytes are the header's 3 length bytes and the 34-byte body, ending at
    // offset 42.
    out.writeByte ((char) (flac[4] & 0x7f));
    out.write (flac.begin() + 5, 37);

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto size = (int) blocks[i].getSize();
        // Type 4 marks a Vorbis comment block, and only the final block carries the last-block
        // flag. Each size is written in 24 bits.
        out.writeByte ((char) (4 | (i + 1 == blocks.size() ? 0x80 : 0)));
        out.writeByte ((char) (size >> 16));
        out.writeByte ((char) (size >> 8));
        out.writeByte ((char) size);
        out << blocks[i];
    }

    // Every original block after the stream information is dropped, and the frames are copied
    // unchanged.
    out.write (flac.begin() + framesStart, flac.getSize() - framesStart);
    flac = out.getMemoryBlock();
}
}

// Input files go into the fixture's work folder, where run finds them by name.
class AudioReaderTests : public RenderToolFixture
{
protected:
    void write (const juce::String& name, const juce::MemoryBlock& contents)
    {
        // A fatal assertion inside a helper ends only the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test.
        ASSERT_TRUE (work.getChildFile (name).replaceWithData (contents.getData(), contents.getSize()));
    }

    /** A small stereo FLAC file made by JUCE's writer, with its stream information changed. */
    void writeFlac (const juce::String& name, const std::function<void (juce::MemoryBlock&)>& change)
    {
        juce::MemoryBlock flac;
        // writeInput's file is loaded, changed in memory and written back under the same name.
        ASSERT_TRUE (writeInput (name, 2, 44100.0, 16, 0.05).loadFileAsData (flac));
        change (flac);
        write (name, flac);
    }

    /** The refused WAV and AIFF files, each built with the one flaw it is refused for. */
    void writeDamagedWavAndAiff()
    {
        // Shared parts: a stereo 16-bit fmt chunk with 4-byte frames, two stereo frames of data,
        // and an SSND of two big-endian 16-bit samples. Each file below differs from a readable
        // one by the one flaw it is refused for.
        const auto format16 = wavFormat (pcm, 2, 44100, 16, 4);
        const auto stereo16 = samples ({ 1, 2, 3, 4 }, 2);
        const auto aiffSound = sound (samples ({ 1, 2 }, 2, true));

        write ("two-formats.wav", wav ({ { "fmt ", format16 }, { "fmt ", wavFormat (pcm, 1, 44100, 16, 2) }, { "data", stereo16 } }));
        write ("two-data.wav", wav ({ { "fmt ", format16 }, { "data", stereo16 }, { "data", stereo16 } }));
        write ("format-last.wav", wav ({ { "data", stereo16 }, { "fmt ", format16 } }));
        write ("two-common.aiff", aiff ({ { "COMM", common (1, 2, 16, 44100.0) }, { "COMM", common (2, 1, 16, 44100.0) }, { "SSND", aiffSound } }));
        write ("minus-one-bit.aiff", aiff ({ { "COMM", common (1, 2, -1, 44100.0) }, { "SSND", aiffSound } }));
        write ("64-bit.aiff", aiff ({ { "COMM", common (1, 1, 64, 44100.0) }, { "SSND", sound (samples ({ 1 }, 8, true)) } }));
        // 33 bits in 5-byte frames are consistent frames but too wide, so the refusal names the
        // width rather than damage.
        write ("33-bit.wav", wav ({ { "fmt ", wavFormat (pcm, 1, 44100, 33, 5) }, { "data", samples ({ 1, 2 }, 5) } }));
        write ("16-bit-float.wav", wav ({ { "fmt ", wavFormat (ieeeFloat, 2, 44100, 16, 4) }, { "data", stereo16 } }));
        // Frame 1 holds -1e39, beyond float's range of about 3.4e38. The reason counts frames from
        // 0 and channels from 1, as nan.wav's NaN at index 3 of a stereo file shows with frame 1,
        // channel 2.
        write ("beyond-float.wav", wav ({ { "fmt ", wavFormat (ieeeFloat, 1, 44100, 64, 8) }, { "data", doubles ({ 0.5, -1.0e39 }) } }));
        write ("zero-size-cut.wav", withContainerSize (wav ({ { "fmt ", format16 }, { "LIST", bytes ("INFOISFT") }, { "data", stereo16 } }), 0, 20));
        write ("nan.wav", wav ({ { "fmt ", wavFormat (ieeeFloat, 2, 44100, 32, 8) }, { "data", floats ({ 0.1f, 0.2f, 0.3f, std::numeric_limits<float>::quiet_NaN() }) } }));
        write ("infinite.wav", wav ({ { "fmt ", wavFormat (ieeeFloat, 1, 44100, 32, 4) }, { "data", floats ({ -std::numeric_limits<float>::infinity() }) } }));
        write ("no-rate.wav", wav ({ { "fmt ", wavFormat (pcm, 2, 0, 16, 4) }, { "data", stereo16 } }));
        write ("4-ghz.wav", wav ({ { "fmt ", wavFormat (pcm, 2, 4000000000u, 16, 4) }, { "data", stereo16 } }));
        // A blockAlign of 0 agrees with 0 channels, so the channel count is the only flaw.
        write ("no-channels.wav", wav ({ { "fmt ", wavFormat (pcm, 0, 44100, 16, 0) }, { "data", stereo16 } }));
        // 65535 channels with the matching blockAlign of 131070; only the count goes beyond what
        // the tool reads.
        write ("65535-channels.wav", wav ({ { "fmt ", wavFormat (pcm, 65535, 44100, 16, 65535 * 2) }, { "data", stereo16 } }));
        // Gives 6-byte frames where 2 channels of 16 bits need 4.
        write ("wide-frames.wav", wav ({ { "fmt ", wavFormat (pcm, 2, 44100, 16, 6) }, { "data", stereo16 } }));
        write ("nan-rate.aiff", aiff ({ { "COMM", common (1, 2, 16, std::numeric_limits<double>::quiet_NaN()) }, { "SSND", aiffSound } }));
        write ("infinite-rate.aiff", aiff ({ { "COMM", common (1, 2, 16, std::numeric_limits<double>::infinity()) }, { "SSND", aiffSound } }));
        write ("1-hz.aiff", aiff ({ { "COMM", common (1, 2, 16, 1.0) }, { "SSND", aiffSound } }));
        write ("huge-rate.aiff", aiff ({ { "COMM", common (1, 2, 16, 1.2e99) }, { "SSND", aiffSound } }));
        // With padded as false, the data chunk starts right after the 5-byte LIST chunk, at an odd
        // offset.
        write ("unpadded.wav", wav ({ { "fmt ", format16 }, { "LIST", bytes ("INFOx") }, { "data", stereo16 } }, false));
        // The ds64 chunk comes first in the RF64 form, before fmt and data.
        write ("huge-ds64.wav", container ("RF64", "WAVE", { { "ds64", hugeDs64() }, { "fmt ", format16 }, { "data", stereo16 } }, false));
    }

    /** The refused FLAC files: JUCE's, with their stream information contradicting the frames. */
    void writeDamagedFlac()
    {
        // The stream information block starts after "fLaC" and its 4-byte header; its rate,
        // channel count and sample size are packed from its 11th byte on.
        constexpr size_t rateByte = 18, channelsByte = 20, bitsByte = 21, streamInfoEnd = 42;

        // Clears the 3 channel bits, so the stream information says 1 channel while JUCE's frames
        // still say 2.
        writeFlac ("flac-channels.flac", [] (auto& flac) { flac[channelsByte] = (char) (flac[channelsByte] & ~0x0e); });
        writeFlac ("flac-bits.flac", [] (auto& flac) {
            // 24 - 1 in the 5 bits that straddle these two bytes.
            flac[channelsByte] = (char) (flac[channelsByte] | 1);
            // 23 is 10111 in binary. Its top bit goes in channelsByte's lowest bit and 0111 into
            // bitsByte's upper nibble; the lower nibble, which starts the sample count, is kept.
            flac[bitsByte] = (char) ((flac[bitsByte] & 0x0f) | (7 << 4));
        });
        writeFlac ("flac-rate.flac", [] (auto& flac) {
            // 48000 in the 20 bits that start the rate field.
            flac[rateByte] = (char) (48000 >> 12);
            // 48000 is 0x0bb80 in 20 bits: 0x0b, 0xb8, then a zero top nibble in the third byte,
            // whose low nibble of channel and size bits is kept.
            flac[rateByte + 1] = (char) ((48000 >> 4) & 0xff);
            flac[rateByte + 2] = (char) (((48000 & 0x0f) << 4) | (flac[rateByte + 2] & 0x0f));
        });
        writeFlac ("flac-two-infos.flac", [] (auto& flac) {
            // Copies the 38 bytes of the stream information block, header included. Both copies
            // get the last-block flag cleared, and the copy is inserted right after the original,
            // at offset 42.
            juce::MemoryBlock copy (flac.begin() + 4, streamInfoEnd - 4);
            copy[0] = (char) (copy[0] & 0x7f);
            flac[4] = (char) (flac[4] & 0x7f);
            flac.insert (copy.getData(), copy.getSize(), streamInfoEnd);
        });
    }

    /** Opens the file as the renderer does, checks every sample read, then renders it. */
    void expectReadSampleForSample (const UnusualForm& form)
    {
        write (form.name, form.contents);

        AudioFileOpener::Opened opened;
        const auto opening = AudioFileOpener::open (work.getChildFile (form.name), opened);
        ASSERT_TRUE (opening.wasOk()) << opening.getErrorMessage();

        auto& reader = *opened.reader;
        const auto numChannels = (int) reader.numChannels;
        // The reader must report exactly the expected count spread over its channels; 4 stereo
        // values mean 2 frames.
        ASSERT_EQ (reader.lengthInSamples * numChannels, (juce::int64) form.expected.size());

        juce::AudioBuffer<float> read (numChannels, (int) reader.lengthInSamples);
        // Reads every frame from position 0 into the buffer's start; the two trues are the read's
        // left and right channel flags.
        ASSERT_TRUE (reader.read (&read, 0, read.getNumSamples(), 0, true, true));

        for (size_t i = 0; i < form.expected.size(); ++i)
            EXPECT_FLOAT_EQ (read.getSample ((int) i % numChannels, (int) i / numChannels), form.expected[i]) << "sample " << i;

        // The renderer must then accept the same file and write into out/.
        const auto rendered = run ({ "-o", "out/", form.name });
        EXPECT_EQ (rendered.exitCode, 0) << rendered.err;
    }
};

TEST_F (AudioReaderTests, FilesThatCannotBeReadExactlyAreRefusedForTheirTrueReason)
{
    ASSERT_NO_FATAL_FAILURE (writeDamagedWavAndAiff());
    ASSERT_NO_FATAL_FAILURE (writeDamagedFlac());
    // The snapshot is taken after all inputs are written, so any file a refused run creates fails
    // the comparison.
    const auto before = folderContents (work);

    for (const auto& [name, reason] : refusedFiles)
    {
        SCOPED_TRACE (name);
        const auto result = run ({ name });

        EXPECT_EQ (result.exitCode, 1);
        // The error must hold the file name, a colon and the exact reason.
        EXPECT_TRUE (result.err.contains (juce::String (name) + ": " + reason)) << result.err;
        // It must be the only line of error output once the trailing newline is trimmed.
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trim()).size(), 1) << result.err;
        EXPECT_TRUE (folderContents (work) == before);
    }
}

TEST_F (AudioReaderTests, LegalButUnusualFormsAreReadSampleForSample)
{
    for (const auto& form : unusualForms())
    {
        SCOPED_TRACE (form.name);
        ASSERT_NO_FATAL_FAILURE (expectReadSampleForSample (form));
    }
}

TEST_F (AudioReaderTests, VorbisCommentsThatCannotBeCopiedWholeAreDroppedAndTheLineSaysSo)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MemoryBlock> blocks;
        const char* reason;
    };

    const char* const malformed = "its Vorbis comment block is malformed";
    // too-few claims 3 comments but holds 2; overrun and trailing add bytes after the last entry;
    // two-blocks gives two well-formed blocks.
    const Case cases[] {
        { "too-few.flac", { vorbisComments (3, { "TITLE=take", "ARTIST=me" }) }, malformed },
        { "overrun.flac", { vorbisComments (2, { "TITLE=take", "ARTIST=me" }, "\xe8\x03\x00\x00x") }, malformed },
        { "trailing.flac", { vorbisComments (1, { "TITLE=take" }, "junk") }, malformed },
        { "two-blocks.flac", { vorbisComments (1, { "TITLE=take" }), vorbisComments (1, { "TITLE=again" }) }, "it has two Vorbis comment blocks" },
    };

    for (const auto& [name, blocks, reason] : cases)
    {
        SCOPED_TRACE (name);
        // A structured binding can't be captured by name before C++20, so the lambda binds blocks
        // to a reference of its own.
        writeFlac (name, [&blocks = blocks] (juce::MemoryBlock& flac) { replaceMetadataBlocks (flac, blocks); });

        const auto result = run ({ "-o", "out/", name });
        // Flawed comments don't stop the render: it must still exit 0 and note the drop on
        // standard output.
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.out.contains ("metadata dropped (" + juce::String (reason) + ")")) << result.out;
    }
}
