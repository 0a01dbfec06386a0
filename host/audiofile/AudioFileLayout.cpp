/*
 * Reads the header of a WAV, RF64, BW64 or AIFF/AIFC file, or recognises a FLAC stream, to learn
 * its sample format, where its audio lies and how long it is. It also works out which bytes must
 * be rewritten for JUCE's readers to take the file. read resets the layout and calls readFrom,
 * which picks the container from the first 12 bytes. readChunks then walks the chunks with
 * ChunkWalk, letting readFormat and takeAudio record the format and the audio, and settleLength
 * decides the length. Problems are kept as text: the walk's first, then the format's, then the
 * length's. bytesToReplace gathers the header fixes, the chunk renames to JUNK and the sample size
 * field into one map of byte offsets.
 */
#include "AudioFileLayout.h"

namespace
{
// JUCE's readers carry no more channels than a signed 16-bit count holds.
constexpr juce::int64 mostChannels = 32767;

// The rates JUCE's AIFF reader can carry, used for WAV too so both read alike.
constexpr double lowestRate = 2.0, highestRate = 1.0e8;

// What ffmpeg leaves as the audio's size when it cannot seek back; a container size of 0
// is one too.
constexpr juce::int64 unknownSize = 0xffffffff;

/** True for sox's placeholder: the most whole frames below a limit for each container. */
bool isSoxPlaceholder (juce::int64 audioBytes, juce::int64 frameBytes, bool isAiff)
{
    // frameBytes must be positive to divide. For mono 24-bit WAV, with 3-byte frames, the
    // placeholder is 0x7ffff000 / 3 * 3 = 2147479551 bytes.
    const auto limit = isAiff ? (juce::int64) 0x7f000000 : (juce::int64) 0x7ffff000;
    return frameBytes > 0 && audioBytes == limit / frameBytes * frameBytes;
}

void writeSize (std::map<juce::int64, char>& bytes, juce::int64 offset, juce::uint64 value, int numBytes, bool bigEndian)
{
    // Stores the low numBytes bytes of value from offset onward, most significant first when
    // bigEndian, so 0x1234 in 4 little-endian bytes becomes 34 12 00 00.
    for (int i = 0; i < numBytes; ++i)
        bytes[offset + i] = (char) (value >> (8 * (bigEndian ? numBytes - 1 - i : i)));
}

// Text chunks are shown only this far.
constexpr int longestText = 200;
// LIST chunks and AIFF text chunks are read up to 64 KiB.
constexpr juce::int64 longestTextChunk = 65536;

juce::String cleanText (const char* data, size_t size)
{
    juce::String text;

    // Stops at the first NUL or after 200 characters, drops control bytes and DEL, and keeps bytes
    // from 128 up as the code points of the same number.
    for (size_t i = 0; i < size && data[i] != '\0' && text.length() < longestText; ++i)
        if (const auto c = (unsigned char) data[i]; c >= ' ' && c != 127)
            text += (juce::juce_wchar) c;

    return text.trim();
}

juce::MemoryBlock readBody (juce::InputStream& stream, const AudioFileLayout::Chunk& chunk, juce::int64 limit)
{
    juce::MemoryBlock body;
    stream.setPosition (chunk.bodyOffset);
    // Reads at most limit bytes of the body, fewer when the chunk or the file ends first.
    stream.readIntoMemoryBlock (body, (ssize_t) juce::jmin (chunk.size, limit));
    return body;
}

/** The time reference in samples a bext chunk holds, if it is long enough to hold one. */
std::optional<juce::int64> timeReferenceIn (juce::InputStream& stream, const AudioFileLayout::Chunk& chunk)
{
    // The time reference is the 64-bit little-endian value in the 8 bytes that end at offset 346
    // of the body; a shorter body has none.
    constexpr juce::int64 timeReferenceEnd = 346;
    const auto body = readBody (stream, chunk, timeReferenceEnd);

    if (body.getSize() < (size_t) timeReferenceEnd)
        return std::nullopt;

    return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (body.getData()) + timeReferenceEnd - 8);
}

/** libFLAC skips an ID3v2 tag before the stream; an MP3 starts with one too. */
bool isFlacAfterId3Tag (juce::InputStream& stream, const char* header)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (header);

    if (bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3')
        return false;

    // ID3v2 sizes keep 7 bits per byte, so bytes 00 00 02 01 give 2 * 128 + 1 = 257. The stream
    // must then start after the 10-byte header, the tag and any 10-byte footer.
    const auto tagSize = ((bytes[6] & 0x7f) << 21) | ((bytes[7] & 0x7f) << 14) | ((bytes[8] & 0x7f) << 7) | (bytes[9] & 0x7f);
    const auto hasFooter = (bytes[5] & 0x10) != 0;
    char magic[4] {};

    return stream.setPosition (10 + tagSize + (hasFooter ? 10 : 0)) && stream.read (magic, 4) == 4
           && std::memcmp (magic, "fLaC", 4) == 0;
}

/** An AIFF header's 80-bit extended float, which may be NaN or infinite. */
double readExtended (juce::InputStream& stream)
{
    juce::uint8 bytes[10] {};
    stream.read (bytes, 10);
    // One sign bit and a 15-bit exponent biased by 16383, followed by a 64-bit mantissa whose top
    // bit is the integer part.
    const auto exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
    const auto mantissa = (juce::uint64) juce::ByteOrder::bigEndianInt64 (bytes + 2);

    // At the top exponent, a zero fraction (the mantissa without its integer bit) is infinite and
    // any other fraction is NaN, both without sign.
    if (exponent == 0x7fff)
        return (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();

    // The value is the mantissa times 2 to the power of exponent minus 16383 minus 63. For
    // example, 48000 is stored with exponent 0x400E and mantissa 0xBB80 shifted up 48 bits, giving
    // 0xBB80 * 2^48 * 2^-48.
    const auto value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (bytes[0] & 0x80) != 0 ? -value : value;
}

juce::String describeRate (double rate)
{
    // Whole rates as integers, as long as they fit one.
    const auto whole = std::abs (rate) < 1.0e15 && rate == std::floor (rate);
    // Whole rates below 1e15 print without a fraction, so 44100.0 reads "44100 Hz" and 22050.5
    // reads "22050.5 Hz".
    return (whole ? juce::String ((juce::int64) rate) : juce::String (rate)) + " Hz";
}

/** Fails with what no reader can take or this tool does not read in a header's channels,
    rate and sample size. */
juce::Result checkSampleFormat (const AudioFileLayout::SampleFormat& format)
{
    const auto bits = juce::String (format.bitsPerSample) + "-bit";

    // The checks run in order, so a header with several faults reports the first: channels, then
    // rate, then float width, then integer width and container. "damaged" marks values no valid
    // file has.
    if (format.numChannels <= 0)
        return juce::Result::fail ("damaged: its header gives " + juce::String (format.numChannels) + " channels");

    if (format.numChannels > mostChannels)
        return juce::Result::fail ("its header gives " + juce::String (format.numChannels) + " channels, more than the "
                                   + juce::String (mostChannels) + " this tool reads");

    if (std::isnan (format.sampleRate))
        return juce::Result::fail ("damaged: its header gives a sample rate that is not a number");

    if (std::isinf (format.sampleRate))
        return juce::Result::fail ("damaged: its header gives an infinite sample rate");

    if (format.sampleRate <= 0.0)
        return juce::Result::fail ("damaged: its header gives a sample rate of " + describeRate (format.sampleRate));

    // The message gives the lower end without its unit, as in "outside the 2 to 100000000 Hz".
    if (format.sampleRate < lowestRate || format.sampleRate > highestRate)
        return juce::Result::fail ("its sample rate of " + describeRate (format.sampleRate) + " is outside the " + describeRate (lowestRate).upToFirstOccurrenceOf (" ", false, false)
                                   + " to " + describeRate (highestRate) + " this tool reads");

    // Float samples must be 32 or 64 bits wide and fill their containers.
    if (format.isFloat && ((format.bitsPerSample != 32 && format.bitsPerSample != 64) || format.containerBits != format.bitsPerSample))
        return juce::Result::fail ("damaged: its header gives " + bits + " floating point samples, which no file holds");

    if (format.bitsPerSample <= 0)
        return juce::Result::fail ("damaged: its header gives " + bits + " samples");

    // Integer samples or containers wider than 32 bits are refused as unsupported, not as damaged.
    if (! format.isFloat && (format.bitsPerSample > 32 || format.containerBits > 32))
        return juce::Result::fail ("it holds " + bits + " integer samples, which this tool cannot read (at most 32-bit)");

    // A container holds whole bytes and at least the sample, so 20-bit samples in 24-bit
    // containers pass and 24-bit samples in 16-bit containers do not.
    if (format.bitsPerSample > format.containerBits || format.containerBits % 8 != 0)
        return juce::Result::fail ("damaged: its header gives " + bits + " samples in " + juce::String (format.containerBits) + "-bit containers");

    return juce::Result::ok();
}
}

juce::Result AudioFileLayout::read (juce::InputStream& stream, AudioFileLayout& layout, bool acceptTruncated)
{
    // Clearing first means nothing from an earlier read survives.
    layout = {};
    layout.acceptsTruncated = acceptTruncated;
    layout.readFrom (stream);

    // An unrecognised file reports only that, not any other problem.
    if (! layout.type)
        return juce::Result::fail ("not a WAV, AIFF or FLAC file");

    return layout.problem.isEmpty() ? juce::Result::ok() : juce::Result::fail (layout.problem);
}

void AudioFileLayout::readFrom (juce::InputStream& stream)
{
    // fileSize bounds the chunk walk and the length checks below.
    fileSize = stream.getTotalLength();
    stream.setPosition (0);

    char magic[12] {};

    // With under 4 bytes nothing is recognised. With under 12, the missing bytes stay zero, so no
    // test at offset 8 can match.
    if (stream.read (magic, 12) < 4)
        return;

    const auto startsWith = [&magic] (const char* text, int at = 0) { return std::memcmp (magic + at, text, 4) == 0; };

    // BW64 is RF64 under the broadcast name.
    if ((startsWith ("RIFF") || startsWith ("RF64") || startsWith ("BW64")) && startsWith ("WAVE", 8))
        readRiff (stream, ! startsWith ("RIFF"), startsWith ("BW64"));
    else if (startsWith ("FORM") && (startsWith ("AIFF", 8) || startsWith ("AIFC", 8)))
        readAiff (stream);
    else if (startsWith ("fLaC"))
        type = AudioFileType (AudioFileType::Kind::flac);
    else if (isFlacAfterId3Tag (stream, magic))
    {
        type = AudioFileType (AudioFileType::Kind::flac);
        // After the magic is read the stream sits 4 bytes past it, so this is where the fLaC magic
        // starts.
        flacStart = stream.getPosition() - 4;
    }
}

void AudioFileLayout::readRiff (juce::InputStream& stream, bool isRf64, bool isBw64)
{
    type = AudioFileType (AudioFileType::Kind::wav);

    // A BW64 file is shown to readers as RF64 by rewriting its first 4 bytes.
    if (isBw64)
        for (int i = 0; i < 4; ++i)
            headerFixes[i] = "RF64"[i];

    stream.setPosition (4);
    // The 32-bit size is read as unsigned; for RF64 it is replaced by the ds64 chunk's size.
    juce::int64 containerSize = (juce::uint32) stream.readInt();
    ChunkWalk::Container riff { false, "fmt ", "'fmt '", "data", "data", true, 0 };

    // Without a usable ds64 chunk the walk is never started, and readDs64 has already set the
    // problem.
    if (isRf64 && ! readDs64 (stream, containerSize, riff.audioSize))
        return;

    readChunks (stream, riff, containerSize, isRf64);
}

bool AudioFileLayout::readDs64 (juce::InputStream& stream, juce::int64& containerSize, juce::int64& dataSize)
{
    stream.setPosition (12);
    containerSize = 0;

    // ds64 must be the first chunk, at byte 12, and at least 28 bytes long, so it holds the 64-bit
    // RIFF and data sizes read next.
    if (ChunkWalk::readId (stream) != "ds64" || (juce::uint32) stream.readInt() < 28)
    {
        problem = "damaged: it has no ds64 chunk, which an RF64 file needs first";
        return false;
    }

    const auto riffSize = (juce::uint64) stream.readInt64();
    const auto audioSize = (juce::uint64) stream.readInt64();

    // Sizes this large would overflow the walk; a truncated file's are smaller.
    constexpr juce::uint64 largestSize = (juce::uint64) 1 << 62;

    // A size beyond the file fails unless truncated files are accepted and the size is under 2^62.
    // A 1,000,000-byte file whose ds64 says 2,000,000 passes only when truncated files are
    // accepted.
    if (const auto largest = juce::jmax (riffSize, audioSize); largest > (juce::uint64) fileSize && (! acceptsTruncated || largest >= largestSize))
    {
        problem = "truncated: its ds64 chunk says " + juce::String (largest) + " bytes but the file holds " + ChunkWalk::describeSize (fileSize);
        return false;
    }

    containerSize = (juce::int64) riffSize;
    dataSize = (juce::int64) audioSize;
    return true;
}

void AudioFileLayout::readAiff (juce::InputStream& stream)
{
    type = AudioFileType (AudioFileType::Kind::aiff);
    stream.setPosition (4);
    // AIFF sizes are big-endian.
    const auto containerSize = (juce::int64) (juce::uint32) stream.readIntBigEndian();
    readChunks (stream, { true, "COMM", "COMM", "SSND", "SSND", false, 0 }, containerSize, false);
}

void AudioFileLayout::readChunks (juce::InputStream& stream, const ChunkWalk::Container& container, juce::int64 containerSize, bool isRf64)
{
    // A placeholder container size lets audio that runs past its chunk be read to the file's end
    // as a length from the file, rather than as truncation.
    const auto containerSizeIsPlaceholder = containerSize == 0 || containerSize == unknownSize;
    const ChunkWalk::Visitor visitor { [&] (const Chunk& chunk) { readFormat (stream, chunk); },
                                       [&] (const Chunk& chunk, juce::int64 available) { return takeAudio (stream, chunk, available, containerSizeIsPlaceholder); } };
    ChunkWalk walk (stream, fileSize, container);

    // Each walk starts with a cleared format, format issue and length source, so a second walk
    // does not inherit the first's.
    const auto walkTo = [&] (juce::int64 end) {
        formatIssue = {};
        format.reset();
        lengthSource = Length::fromHeader;
        walk.walk (end, visitor);
    };

    // A container size of 0 or one too small for the chunks: read by the chunks, as sox does.
    const auto declaredEnd = containerSize + 8;
    walkTo (declaredEnd);
    // A second walk to the file's end happens only when the first met no error, still lacks a
    // needed chunk and stopped before the file did. A container size of 0 gives a declared end of
    // 8, so the chunks are seen only on the second walk.
    const auto walkedToEnd = walk.problem.isEmpty() && walk.lacksNeededChunk() && declaredEnd < fileSize;

    if (walkedToEnd)
        walkTo (fileSize);

    chunks = std::move (walk.chunks);
    // The walk's own error comes first, then a missing chunk, then the format's issue; the length
    // is settled only when none of these applies.
    problem = walk.problem.isNotEmpty() ? walk.problem : walk.describeMissing();

    if (problem.isEmpty())
        problem = formatIssue;

    if (problem.isEmpty())
        settleLength (walk.audioChunk, isRf64, walkedToEnd);
}

void AudioFileLayout::readFormat (juce::InputStream& stream, const Chunk& chunk)
{
    if (isAiff())
        readAiffFormat (stream, chunk);
    else
        readWavFormat (stream, chunk);
}

bool AudioFileLayout::isAiff() const
{
    return type == AudioFileType (AudioFileType::Kind::aiff);
}

bool AudioFileLayout::takeAudio (juce::InputStream& stream, const Chunk& chunk, juce::int64 available, bool containerSizeIsPlaceholder)
{
    // AIFF's sound chunk starts with the offset of the sound within it and a block size.
    juce::int64 headerBytes = 0;

    if (isAiff())
    {
        stream.setPosition (chunk.bodyOffset);
        // The 4-byte offset and the 4-byte block size come first, then as many bytes as the offset
        // gives before the sound.
        headerBytes = 8 + (juce::int64) (juce::uint32) stream.readIntBigEndian();
    }

    audioStart = chunk.bodyOffset + headerBytes;
    // The audio is what the file holds of the chunk, less the AIFF header, and never negative: a
    // 1000-byte SSND chunk with 600 bytes available and an offset of 0 gives 592.
    audioBytes = juce::jmax ((juce::int64) 0, juce::jmin (chunk.size, available) - headerBytes);
    // A sound chunk with nothing past its header, while the file holds more and the container size
    // is a placeholder, is read like a chunk of unknown size.
    const auto emptyBeforeSound = chunk.size <= headerBytes && available > headerBytes && containerSizeIsPlaceholder;

    // The declared size is kept when it fits in the file, except in that case.
    if (chunk.size <= available && ! emptyBeforeSound)
        return true;

    // Otherwise the audio runs to the end of what the file holds.
    audioBytes = juce::jmax ((juce::int64) 0, available - headerBytes);

    // An unknown chunk size or a placeholder container means the length comes from the file. Any
    // other overlong size is truncation, and the declared size is kept for the message.
    if (chunk.size == unknownSize || containerSizeIsPlaceholder)
    {
        lengthSource = Length::fromFile;
    }
    else
    {
        lengthSource = Length::truncated;
        truncatedHeaderBytes = chunk.size;
    }

    return false;
}

void AudioFileLayout::settleLength (const Chunk& audioChunk, bool isRf64, bool walkedToEnd)
{
    const auto frameBytes = bytesPerFrame();
    const auto containerSizeOffset = isRf64 ? 20 : 4;
    const auto soundOffset = audioStart - audioChunk.bodyOffset;

    // A truncated size equal to sox's placeholder for this frame size is taken as a length from
    // the file instead.
    if (lengthSource == Length::truncated && isSoxPlaceholder (truncatedHeaderBytes - soundOffset, frameBytes, isAiff()))
        lengthSource = Length::fromFile;

    if (lengthSource == Length::truncated)
    {
        const auto heldFrames = audioBytes / frameBytes;
        // The header's frame count leaves out the AIFF bytes before the sound.
        headerFrames = (truncatedHeaderBytes - soundOffset) / frameBytes;

        // Unless truncated files are accepted, truncation is a problem naming the frames and
        // seconds the file holds; when they are accepted, the length is rewritten below.
        if (! acceptsTruncated)
        {
            problem = "truncated: its " + audioChunk.id + " chunk says " + ChunkWalk::describeSize (truncatedHeaderBytes) + " of audio but the file holds "
                      + ChunkWalk::describeSize (fileSize - audioChunk.bodyOffset) + " (" + juce::String (heldFrames) + " sample frames, "
                      + juce::String ((double) heldFrames / format->sampleRate, 3) + " s; --accept-truncated renders them)";
            return;
        }
    }

    // A length taken from the header on the first walk needs no fixes.
    if (lengthSource == Length::fromHeader && ! walkedToEnd)
        return;

    // Partial frames are dropped, so 1001 bytes of 4-byte frames become 1000.
    audioBytes -= audioBytes % frameBytes;

    // JUCE's readers take the length from the header, so the header they see gives the one found.
    const auto containerSize = fileSize - 8;
    // The rewritten header gives the container as everything after its first 8 bytes, and the
    // chunk as the audio plus any AIFF bytes before it.
    const auto chunkSize = audioBytes + soundOffset;

    // Plain WAV and AIFF sizes are 32-bit, so a longer file cannot be described by its header.
    if (! isRf64 && juce::jmax (containerSize, chunkSize) > 0xffffffff)
    {
        problem = "its header gives no length and it holds more than the 4 GiB a " + type->getName() + " header can give";
        return;
    }

    // RF64 sizes go into ds64: the RIFF size at byte 20 and the data size 8 bytes after it, both
    // 64-bit little-endian.
    if (isRf64)
    {
        writeSize (headerFixes, containerSizeOffset, (juce::uint64) containerSize, 8, false);
        writeSize (headerFixes, containerSizeOffset + 8, (juce::uint64) audioBytes, 8, false);
        return;
    }

    // Plain files take the container size at byte 4 and the chunk size after the chunk's 4-byte
    // id, big-endian for AIFF.
    writeSize (headerFixes, containerSizeOffset, (juce::uint64) containerSize, 4, isAiff());
    writeSize (headerFixes, audioChunk.headerOffset + 4, (juce::uint64) chunkSize, 4, isAiff());

    // AIFF also gives a frame count, in the 4 bytes after COMM's 2-byte channel count.
    if (isAiff())
        for (const auto& chunk : chunks)
            if (chunk.id == "COMM")
                writeSize (headerFixes, chunk.bodyOffset + 2, (juce::uint64) (audioBytes / frameBytes), 4, true);
}

juce::int64 AudioFileLayout::bytesPerFrame() const
{
    // Counts the container width, not the sample width, so stereo 24-bit gives 2 * 24 / 8 = 6. A
    // format must have been read first.
    return format->numChannels * format->containerBits / 8;
}

juce::String AudioFileLayout::describeLength() const
{
    if (lengthSource == Length::fromFile)
        return "length from the file, not its header";

    if (lengthSource == Length::truncated)
        return "truncated: its header gives " + juce::String (headerFrames) + " sample frames, " + juce::String (audioBytes / bytesPerFrame()) + " rendered";

    // A length taken from the header needs no note, so the text is empty.
    return {};
}

void AudioFileLayout::readWavFormat (juce::InputStream& stream, const Chunk& chunk)
{
    // A plain fmt chunk is 16 bytes long; the extensible form is 40.
    constexpr juce::int64 plainSize = 16, extensibleSize = 40;
    constexpr int pcm = 1, ieeeFloat = 3, extensible = 0xfffe;

    if (chunk.size < plainSize)
    {
        formatIssue = "damaged: its 'fmt ' chunk is too short";
        return;
    }

    stream.setPosition (chunk.bodyOffset);
    SampleFormat sampleFormat;
    // The fields in order are the format tag, channel count, sample rate, byte rate (skipped),
    // block align and bits per sample, all little-endian.
    auto tag = (int) (juce::uint16) stream.readShort();
    sampleFormat.numChannels = (juce::uint16) stream.readShort();
    sampleFormat.sampleRate = (juce::uint32) stream.readInt();
    stream.skipNextBytes (4);
    const auto blockAlign = (int) (juce::uint16) stream.readShort();
    sampleFormat.containerBits = (juce::uint16) stream.readShort();
    sampleFormat.bitsPerSample = sampleFormat.containerBits;
    // The offset of the bits-per-sample field, which bytesToReplace may rewrite.
    sampleFormat.sizeFieldOffset = chunk.bodyOffset + 14;

    if (tag == extensible)
    {
        if (chunk.size < extensibleSize)
        {
            formatIssue = "damaged: its extensible 'fmt ' chunk is too short";
            return;
        }

        stream.skipNextBytes (2);

        // A nonzero valid-bits count becomes the sample size, and the header's bits stay as the
        // container width, as with 24 valid bits in 32.
        if (const auto validBits = (int) (juce::uint16) stream.readShort(); validBits != 0)
            sampleFormat.bitsPerSample = validBits;

        stream.skipNextBytes (4);
        // The sub-format GUID starts with the plain format's tag.
        tag = (int) (juce::uint16) stream.readShort();
    }
    else
    {
        // A plain header gives the sample size; each sample takes whole bytes.
        sampleFormat.containerBits = (sampleFormat.bitsPerSample + 7) / 8 * 8;
    }

    // Only tag 3 means float. The format is stored even when an issue follows.
    sampleFormat.isFloat = tag == ieeeFloat;
    format = sampleFormat;

    if (tag != pcm && tag != ieeeFloat)
        formatIssue = "a WAV file in a form this tool cannot read (only uncompressed PCM or float)";
    else
        formatIssue = checkSampleFormat (sampleFormat).getErrorMessage();

    // Block align must be exactly one frame, so stereo 24-bit needs 2 * 24 / 8 = 6 bytes; this is
    // only checked when no earlier issue was found.
    if (formatIssue.isEmpty() && blockAlign != sampleFormat.numChannels * sampleFormat.containerBits / 8)
        formatIssue = "damaged: its header gives frames of " + ChunkWalk::describeSize (blockAlign) + " for "
                      + juce::String (sampleFormat.numChannels) + " channels of " + juce::String (sampleFormat.containerBits) + "-bit samples";
}

void AudioFileLayout::readAiffFormat (juce::InputStream& stream, const Chunk& chunk)
{
    // COMM holds the channel count (2 bytes), the frame count (4), the sample size (2) and the
    // 10-byte rate.
    constexpr juce::int64 plainSize = 18;

    if (chunk.size < plainSize)
    {
        formatIssue = "damaged: its COMM chunk is too short";
        return;
    }

    stream.setPosition (chunk.bodyOffset);
    SampleFormat sampleFormat;
    // The reads are signed, so counts above 32767 come out negative and checkSampleFormat refuses
    // them as damaged.
    sampleFormat.numChannels = stream.readShortBigEndian();
    stream.skipNextBytes (4);
    sampleFormat.bitsPerSample = stream.readShortBigEndian();
    sampleFormat.containerBits = (sampleFormat.bitsPerSample + 7) / 8 * 8;
    // The sample size field sits after the channel count and the frame count.
    sampleFormat.sizeFieldOffset = chunk.bodyOffset + 6;
    sampleFormat.sizeFieldIsBigEndian = true;
    sampleFormat.sampleRate = readExtended (stream);

    // As JUCE's reader does: a longer COMM chunk names how the samples are stored.
    const auto compression = chunk.size > plainSize ? ChunkWalk::readId (stream) : juce::String ("NONE");
    // Float is named only by fl32/FL32 or fl64/FL64; any id other than these, NONE, twos and sowt
    // is refused as compressed.
    const auto isFloat64 = compression == "fl64" || compression == "FL64";
    sampleFormat.isFloat = compression == "fl32" || compression == "FL32" || isFloat64;

    // The compression type, not the sample size, says how wide a double sample is.
    if (isFloat64)
        sampleFormat.bitsPerSample = sampleFormat.containerBits = 64;

    format = sampleFormat;

    if (! sampleFormat.isFloat && compression != "NONE" && compression != "twos" && compression != "sowt")
        formatIssue = "an AIFF file in a form this tool cannot read (its samples are compressed as '" + compression + "')";
    else
        formatIssue = checkSampleFormat (sampleFormat).getErrorMessage();
}

const juce::StringArray& AudioFileLayout::soundChunks (const AudioFileType& type)
{
    // Chunks are kept by these names; bytesToReplace renames every other chunk.
    static const juce::StringArray wav { "fmt ", "data", "ds64" }, aiff { "COMM", "SSND", "FVER" };
    return type == AudioFileType (AudioFileType::Kind::wav) ? wav : aiff;
}

bool AudioFileLayout::isSoundChunk (const juce::String& id)
{
    return soundChunks (AudioFileType (AudioFileType::Kind::wav)).contains (id)
           || soundChunks (AudioFileType (AudioFileType::Kind::aiff)).contains (id);
}

std::map<juce::int64, char> AudioFileLayout::bytesToReplace() const
{
    // An unknown type keeps the AIFF list.
    const auto& kept = soundChunks (type.value_or (AudioFileType (AudioFileType::Kind::aiff)));
    auto bytes = headerFixes;

    // Only the 4-byte id is replaced, so each renamed chunk keeps its size and place in the file.
    for (const auto& chunk : chunks)
        if (! kept.contains (chunk.id))
            for (int i = 0; i < 4; ++i)
                bytes[chunk.headerOffset + i] = "JUNK"[i];

    // When the sample is narrower than its container, the size field is set to the container width
    // in the header's byte order: 24 becomes 18 00 in a WAV file and 00 18 in an AIFF one.
    if (format && format->bitsPerSample != format->containerBits)
    {
        const auto high = (char) (format->containerBits >> 8), low = (char) (format->containerBits & 0xff);
        bytes[format->sizeFieldOffset] = format->sizeFieldIsBigEndian ? high : low;
        bytes[format->sizeFieldOffset + 1] = format->sizeFieldIsBigEndian ? low : high;
    }

    return bytes;
}

juce::StringArray AudioFileLayout::describeMetadata (juce::InputStream& stream) const
{
    static const juce::StringArray aiffTexts { "NAME", "AUTH", "ANNO", "(c) " };
    juce::StringArray lines;

    for (const auto& chunk : chunks)
    {
        // Chunks that hold sound or format are left out.
        if (isSoundChunk (chunk.id))
            continue;

        if (chunk.id == "bext")
        {
            const auto body = readBody (stream, chunk, 346);
            const auto* data = static_cast<const char*> (body.getData());
            // A field is listed only when the body reaches the field's end and its cleaned text is
            // not empty.
            const auto field = [&] (const char* label, size_t start, size_t length) {
                if (body.getSize() >= start + length)
                    if (const auto text = cleanText (data + start, length); text.isNotEmpty())
                        lines.add (juce::String ("bext ") + label + ": " + text);
            };

            field ("description", 0, 256);
            field ("originator", 256, 32);
            field ("date", 320, 10);
            field ("time", 330, 8);

            if (const auto timeReference = timeReferenceIn (stream, chunk))
                lines.add ("bext time reference: " + juce::String (*timeReference) + " samples");
        }
        else if (chunk.id == "LIST")
        {
            const auto body = readBody (stream, chunk, longestTextChunk);
            const auto* data = static_cast<const char*> (body.getData());

            // A LIST of any other kind is listed by size only.
            if (body.getSize() < 4 || std::memcmp (data, "INFO", 4) != 0)
            {
                lines.add ("LIST chunk, " + ChunkWalk::describeSize (chunk.size));
                continue;
            }

            // Each INFO entry is a 4-byte id, a 4-byte little-endian size and the text, padded to
            // an even length, so a size of 5 moves to the next entry 14 bytes on.
            for (size_t at = 4; at + 8 <= body.getSize();)
            {
                const auto size = (size_t) juce::ByteOrder::littleEndianInt (data + at + 4);
                // The text is clamped to the bytes that were read.
                const auto length = juce::jmin (size, body.getSize() - at - 8);
                lines.add ("INFO " + cleanText (data + at, 4) + ": " + cleanText (data + at + 8, length));
                at += 8 + size + (size & 1);
            }
        }
        else if (aiffTexts.contains (chunk.id))
        {
            const auto body = readBody (stream, chunk, longestTextChunk);
            // Trimming turns the "(c) " id into "(c)".
            lines.add (chunk.id.trim() + ": " + cleanText (static_cast<const char*> (body.getData()), body.getSize()));
        }
        else
        {
            lines.add (chunk.id + " chunk, " + ChunkWalk::describeSize (chunk.size));
        }
    }

    return lines;
}

std::optional<juce::int64> AudioFileLayout::readTimeReference (juce::InputStream& stream) const
{
    // Only the first bext chunk is read.
    for (const auto& chunk : chunks)
        if (chunk.id == "bext")
            return timeReferenceIn (stream, chunk);

    return std::nullopt;
}
