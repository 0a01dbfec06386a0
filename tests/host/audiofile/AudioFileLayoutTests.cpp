/*
 * Builds WAV, RF64 and AIFF files in memory and checks what AudioFileLayout::read finds in them:
 * where the sound starts, how many bytes it runs, its format and where its length came from.
 * containerBytes lays out the container header and the chunks, and wavFormat, aiffCommon,
 * aiffSound and ds64 fill the chunk bodies. readLayout wraps the bytes in a stream for read. The
 * refusal tests compare the whole message read returns. The placeholder and container-size tests
 * read back, through changedSize, the header bytes that bytesToReplace would change.
 */
#include "AudioFileLayout.h"

#include <gtest/gtest.h>

namespace
{
// One chunk to lay out: its four-character id, written as given, and its body; declaredSize lets a
// test put a size in the header that disagrees with the body, such as a 0xffffffff placeholder or
// an overlong 1000.
struct TestChunk
{
    const char* id;
    juce::MemoryBlock body;

    /** The size the header gives, when it is not the body's. */
    std::optional<juce::uint32> declaredSize = {};
};

// Writes a 32-bit size in the container's byte order; the cast to int keeps the bit pattern, so
// 0xffffffff is written as four 0xff bytes in either order.
void writeSize (juce::MemoryOutputStream& out, juce::uint32 size, bool bigEndian)
{
    if (bigEndian)
        out.writeIntBigEndian ((int) size);
    else
        out.writeInt ((int) size);
}

/** A RIFF, RF64 or AIFF file's bytes: the 12-byte header, then each chunk, padded to even
    length; the container's size is the real one unless given. */
juce::MemoryBlock containerBytes (const char* magic, const char* form, const std::vector<TestChunk>& chunks,
                                  std::optional<juce::uint32> containerSize = {})
{
    // Only a FORM container is written big-endian; any other magic, RIFF or RF64, is
    // little-endian.
    const auto bigEndian = juce::String (magic) == "FORM";
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    // A zero placeholder, because the real container size is known only once every chunk is
    // written; it is patched in below.
    writeSize (out, 0, bigEndian);
    out.write (form, 4);

    for (const auto& chunk : chunks)
    {
        out.write (chunk.id, 4);
        writeSize (out, chunk.declaredSize.value_or ((juce::uint32) chunk.body.getSize()), bigEndian);
        out << chunk.body;

        // Chunks start on even offsets, so an odd body gets one pad byte that its declared size
        // leaves out: a 3-byte LIST takes 8 + 3 + 1 = 12 bytes in all.
        if (chunk.body.getSize() % 2 != 0)
            out.writeByte (0);
    }

    auto bytes = out.getMemoryBlock();
    // The container size counts everything after its own id and size; for a WAV with 40 bytes of
    // data that is 84 - 8 = 76, unless containerSize gives a placeholder or a too-small size
    // instead.
    const auto size = containerSize.value_or ((juce::uint32) bytes.getSize() - 8);

    // Patches the size into bytes 4 to 7 one byte at a time, with the same shifts changedSize uses
    // to read a value back.
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) 4 + (size_t) i] = (char) (size >> (8 * (bigEndian ? 3 - i : i)));

    return bytes;
}

// Zero-filled, so it serves both as silent sample data and as a blank chunk body.
juce::MemoryBlock zeros (size_t size)
{
    juce::MemoryBlock block (size, true);
    return block;
}

/** A plain 'fmt ' body: 16-bit stereo PCM at 48 kHz. */
juce::MemoryBlock wavFormat()
{
    // Writes, little-endian, the format tag, channels, sample rate, byte rate, block align and
    // bits: 16 bytes, with a byte rate of 48000 frames of 4 bytes (2 channels of 16 bits) and a
    // block align of that 4-byte frame.
    juce::MemoryOutputStream out;
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (48000);
    out.writeInt (48000 * 4);
    out.writeShort (4);
    out.writeShort (16);
    return out.getMemoryBlock();
}

/** A COMM body: 16-bit stereo at 48 kHz, the rate as an 80-bit extended float. */
juce::MemoryBlock aiffCommon (juce::uint32 numFrames)
{
    // 18 bytes, big-endian: channels, frame count, bits, then the rate; when COMM is the first
    // chunk, the frame count sits at byte 22 (12-byte container header, 8-byte chunk header, 2
    // bytes of channels).
    juce::MemoryOutputStream out;
    out.writeShortBigEndian (2);
    out.writeIntBigEndian ((int) numFrames);
    out.writeShortBigEndian (16);
    const juce::uint8 rate[] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    out.write (rate, sizeof (rate));
    return out.getMemoryBlock();
}

/** An SSND body: the offset of the sound within it, a block size, the offset's bytes, the sound. */
juce::MemoryBlock aiffSound (juce::uint32 offset, size_t soundBytes)
{
    juce::MemoryOutputStream out;
    // The body is 8 + offset + soundBytes long, so the sound begins 8 + offset bytes into it; with
    // offset 4 and COMM first, it starts at 46 + 8 + 4 = 58 in the file.
    out.writeIntBigEndian ((int) offset);
    out.writeIntBigEndian (0);
    out << zeros (offset + soundBytes);
    return out.getMemoryBlock();
}

/** A ds64 body giving the RIFF and the data sizes. */
juce::MemoryBlock ds64 (juce::uint64 riffSize, juce::uint64 dataSize)
{
    // 28 bytes, little-endian: the two 64-bit sizes, then a zero 64-bit field and a zero 32-bit
    // field.
    juce::MemoryOutputStream out;
    out.writeInt64 ((juce::int64) riffSize);
    out.writeInt64 ((juce::int64) dataSize);
    out.writeInt64 (0);
    out.writeInt (0);
    return out.getMemoryBlock();
}

// acceptTruncated defaults to false, so every test that does not pass it expects a short file to
// be refused.
juce::Result readLayout (const juce::MemoryBlock& bytes, AudioFileLayout& layout, bool acceptTruncated = false)
{
    // false: the stream reads the block in place rather than keeping a copy, so bytes must outlive
    // the stream, as they do within this call.
    juce::MemoryInputStream stream (bytes, false);
    return AudioFileLayout::read (stream, layout, acceptTruncated);
}

/** The value the header bytes JUCE's reader sees hold at offset, once changed. */
juce::uint32 changedSize (const std::map<juce::int64, char>& bytes, juce::int64 offset, bool bigEndian)
{
    // Rebuilds a 32-bit value from the replacement bytes at offset to offset + 3 in the given
    // order; map::at throws if any of the four is not being replaced, which fails the test instead
    // of reading a stale value.
    juce::uint32 value = 0;

    for (int i = 0; i < 4; ++i)
        value |= (juce::uint32) (juce::uint8) bytes.at (offset + i) << (8 * (bigEndian ? 3 - i : i));

    return value;
}
}

TEST (AudioFileLayoutTests, WholeFilesGiveWhereTheirSoundLies)
{
    // The real data size, given only in ds64: the data chunk's header holds 0xffffffff, so the
    // expected audioBytes of 40 can come only from ds64.
    const auto rf64DataSize = (juce::uint64) 40;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        AudioFileType::Kind kind;
        juce::int64 audioStart, audioBytes;
    };
    // Each audioStart is the 12-byte header plus every earlier chunk's 8-byte header and padded
    // body. WAV: 12 + 24 + 8 = 44. A 3-byte LIST adds 12, giving 56. RF64's 28-byte ds64 adds 36,
    // giving 80. For AIFF, 12 + 26 for COMM, then the SSND header, its 8 bytes of offset and block
    // size, and offset 4, giving 58. With SSND first: 12 + 8 + 8 = 28.
    const Case cases[] = {
        { "WAV", containerBytes ("RIFF", "WAVE", { { "fmt ", wavFormat() }, { "data", zeros (40) } }), AudioFileType::Kind::wav, 44, 40 },
        { "WAV with a chunk between", containerBytes ("RIFF", "WAVE", { { "fmt ", wavFormat() }, { "LIST", zeros (3) }, { "data", zeros (40) } }), AudioFileType::Kind::wav, 56, 40 },
        { "RF64, its data size in ds64",
          containerBytes ("RF64", "WAVE", { { "ds64", ds64 (100, rf64DataSize) }, { "fmt ", wavFormat() }, { "data", zeros (40), 0xffffffff } }),
          AudioFileType::Kind::wav, 80, 40 },
        { "AIFF, its sound after an offset", containerBytes ("FORM", "AIFF", { { "COMM", aiffCommon (10) }, { "SSND", aiffSound (4, 40) } }), AudioFileType::Kind::aiff, 58, 40 },
        { "AIFF, COMM after SSND", containerBytes ("FORM", "AIFF", { { "SSND", aiffSound (0, 40) }, { "COMM", aiffCommon (10) } }), AudioFileType::Kind::aiff, 28, 40 },
    };

    for (const auto& c : cases)
    {
        AudioFileLayout layout;
        const auto result = readLayout (c.bytes, layout);
        // ASSERT ends the whole test at the first file that fails to read, since the fields
        // checked below would mean nothing.
        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        EXPECT_TRUE (layout.type == AudioFileType (c.kind)) << c.name;
        EXPECT_EQ (layout.audioStart, c.audioStart) << c.name;
        EXPECT_EQ (layout.audioBytes, c.audioBytes) << c.name;
        // Every size in these files matches its body, or is given in ds64, so the length is
        // expected to come from the header each time.
        EXPECT_EQ (layout.lengthSource, AudioFileLayout::Length::fromHeader) << c.name;
        ASSERT_TRUE (layout.format.has_value()) << c.name;
        EXPECT_EQ (layout.format->numChannels, 2) << c.name;
        EXPECT_EQ (layout.format->sampleRate, 48000.0) << c.name;
        EXPECT_EQ (layout.format->bitsPerSample, 16) << c.name;
    }
}

TEST (AudioFileLayoutTests, BrokenStructuresAreRefusedWithWhatIsWrong)
{
    const auto format = wavFormat();

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String expected;
    };
    // 'a chunk past the end' declares 1000 bytes for a 4-byte LIST body, and 'a fmt too short'
    // gives 14 bytes where wavFormat writes 16.
    const Case cases[] = {
        { "no container", juce::MemoryBlock ("ID3", 3), "not a WAV, AIFF or FLAC file" },
        { "WAV without fmt", containerBytes ("RIFF", "WAVE", { { "data", zeros (8) } }), "damaged: it has no 'fmt ' chunk" },
        { "WAV without data", containerBytes ("RIFF", "WAVE", { { "fmt ", format } }), "damaged: it has no data chunk" },
        { "WAV with two fmt", containerBytes ("RIFF", "WAVE", { { "fmt ", format }, { "fmt ", format }, { "data", zeros (8) } }), "damaged: it has two 'fmt ' chunks" },
        { "WAV with fmt after data", containerBytes ("RIFF", "WAVE", { { "data", zeros (8) }, { "fmt ", format } }), "damaged: its 'fmt ' chunk comes after its data chunk" },
        { "WAV with two data", containerBytes ("RIFF", "WAVE", { { "fmt ", format }, { "data", zeros (8) }, { "data", zeros (8) } }), "damaged: it has two data chunks" },
        { "AIFF without COMM", containerBytes ("FORM", "AIFF", { { "SSND", aiffSound (0, 8) } }), "damaged: it has no COMM chunk" },
        { "AIFF without SSND", containerBytes ("FORM", "AIFF", { { "COMM", aiffCommon (2) } }), "damaged: it has no SSND chunk" },
        { "AIFF with two SSND", containerBytes ("FORM", "AIFF", { { "COMM", aiffCommon (2) }, { "SSND", aiffSound (0, 8) }, { "SSND", aiffSound (0, 8) } }), "damaged: it has two SSND chunks" },
        { "a chunk past the end", containerBytes ("RIFF", "WAVE", { { "fmt ", format }, { "LIST", zeros (4), 1000 } }), "truncated: its 'LIST' chunk runs past the end of the file" },
        { "RF64 without ds64", containerBytes ("RF64", "WAVE", { { "fmt ", format }, { "data", zeros (8) } }), "damaged: it has no ds64 chunk, which an RF64 file needs first" },
        { "a fmt too short", containerBytes ("RIFF", "WAVE", { { "fmt ", zeros (14) }, { "data", zeros (8) } }), "damaged: its 'fmt ' chunk is too short" },
    };

    for (const auto& c : cases)
    {
        AudioFileLayout layout;
        EXPECT_EQ (readLayout (c.bytes, layout).getErrorMessage(), c.expected) << c.name;
    }
}

// A writer that cannot seek back leaves the sizes as placeholders; the sound runs to the end
// of the file, and JUCE's reader must see the sizes found, in whole frames.
TEST (AudioFileLayoutTests, PlaceholderSizesTakeTheLengthFromTheFile)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool bigEndian;
        juce::int64 soundChunkHeader;
    };
    // Both files declare 0 for the container and 0xffffffff for the sound chunk around 42 bytes of
    // sound: 10 whole 4-byte frames and 2 bytes over. soundChunkHeader is where that chunk's id
    // starts: 12 + 24 = 36 for WAV, 12 + 26 = 38 for AIFF.
    const Case cases[] = {
        { "WAV", containerBytes ("RIFF", "WAVE", { { "fmt ", wavFormat() }, { "data", zeros (42), 0xffffffff } }, 0), false, 36 },
        { "AIFF", containerBytes ("FORM", "AIFF", { { "COMM", aiffCommon (0) }, { "SSND", aiffSound (0, 42), 0xffffffff } }, 0), true, 38 },
    };

    for (const auto& c : cases)
    {
        AudioFileLayout layout;
        const auto result = readLayout (c.bytes, layout);
        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        EXPECT_EQ (layout.lengthSource, AudioFileLayout::Length::fromFile) << c.name;
        // The 42 bytes are cut to 40, the last whole frame.
        EXPECT_EQ (layout.audioBytes, 40) << c.name;
        EXPECT_EQ (layout.describeLength(), "length from the file, not its header") << c.name;

        const auto fixes = layout.bytesToReplace();
        const auto soundHeaderBytes = c.bigEndian ? 8 : 0;
        // The container size becomes the file's length less 8: 86 - 8 = 78 for WAV, 96 - 8 = 88
        // for AIFF.
        EXPECT_EQ (changedSize (fixes, 4, c.bigEndian), (juce::uint32) c.bytes.getSize() - 8) << c.name;
        // AIFF's SSND size also counts its 8 bytes of offset and block size, so it becomes 48;
        // WAV's data size becomes 40.
        EXPECT_EQ (changedSize (fixes, c.soundChunkHeader + 4, c.bigEndian), (juce::uint32) (40 + soundHeaderBytes)) << c.name;

        // AIFF's COMM chunk gives the length in frames too.
        if (c.bigEndian)
        {
            // Byte 22 holds COMM's frame count, written as 0 here; 40 bytes of 16-bit stereo are
            // 10 frames.
            EXPECT_EQ (changedSize (fixes, 22, true), 10u) << c.name;
        }
    }
}

TEST (AudioFileLayoutTests, ATruncatedFileIsRefusedUnlessAccepted)
{
    // The data chunk declares 400 bytes but holds 40, so the header gives 400 / 4 = 100 frames and
    // the file gives 10.
    const auto bytes = containerBytes ("RIFF", "WAVE", { { "fmt ", wavFormat() }, { "data", zeros (40), 400 } });

    AudioFileLayout refused;
    // 10 frames at 48 kHz last about 0.0002 s, which prints as 0.000 s.
    EXPECT_EQ (readLayout (bytes, refused).getErrorMessage(),
               "truncated: its data chunk says 400 bytes of audio but the file holds 40 bytes (10 sample frames, 0.000 s; --accept-truncated renders them)");

    AudioFileLayout accepted;
    ASSERT_TRUE (readLayout (bytes, accepted, true).wasOk());
    EXPECT_EQ (accepted.lengthSource, AudioFileLayout::Length::truncated);
    EXPECT_EQ (accepted.headerFrames, 100);
    EXPECT_EQ (accepted.audioBytes, 40);
    EXPECT_EQ (accepted.describeLength(), "truncated: its header gives 100 sample frames, 10 rendered");
}

// sox writes the container's size before it knows the chunks; they are read past it.
TEST (AudioFileLayoutTests, ChunksPastATooSmallContainerSizeAreFound)
{
    // A container size of 28 reaches only to byte 8 + 28 = 36, the end of the 'fmt ' chunk, so the
    // data chunk at 36 lies past it.
    const auto bytes = containerBytes ("RIFF", "WAVE", { { "fmt ", wavFormat() }, { "data", zeros (40) } }, 28);

    AudioFileLayout layout;
    ASSERT_TRUE (readLayout (bytes, layout).wasOk());
    EXPECT_EQ (layout.audioBytes, 40);
    // The size is rewritten to the real 84 - 8 = 76.
    EXPECT_EQ (changedSize (layout.bytesToReplace(), 4, false), (juce::uint32) bytes.getSize() - 8);
}
