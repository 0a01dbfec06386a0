/*
 * Maps how a WAV, RF64 or AIFF/AIFC file is laid out in chunks, and recognises FLAC by its magic
 * number. read sniffs the first twelve bytes and hands the stream to readRiff or readAiff, which
 * walk chunk headers from offset 12, recording each chunk's header offset, body offset and size,
 * noting where the audio starts and how many bytes of it the file holds, and stopping with a
 * problem message at the first chunk that runs past the end or once too many chunks are seen.
 * chunksToHide, describeMetadata and readTimeReference work from those recorded chunks, rereading
 * bodies from the stream they are given, so it has to be the same file.
 */
#include "AudioFileLayout.h"

namespace
{
// Real files have a dozen chunks; a crafted one could have millions of empty ones.
constexpr size_t mostChunks = 1000;

// Text chunks are shown only this far.
constexpr int longestText = 200;
// Most bytes read from a LIST or text chunk's body.
constexpr juce::int64 longestTextChunk = 65536;

juce::String readId (juce::InputStream& stream)
{
    // Zeroed, so bytes a short read leaves unfilled show as '?'.
    char id[4] {};
    stream.read (id, 4);
    juce::String text;

    for (const auto c : id)
        text += (c >= ' ' && c <= '~') ? c : '?';

    return text;
}

juce::String cleanText (const char* data, size_t size)
{
    juce::String text;

    // Stops at a NUL, at the end or at 200 characters; control bytes and DEL are dropped, and
    // bytes from 128 up become the code points U+0080 to U+00FF.
    for (size_t i = 0; i < size && data[i] != '\0' && text.length() < longestText; ++i)
        if (const auto c = (unsigned char) data[i]; c >= ' ' && c != 127)
            text += (juce::juce_wchar) c;

    return text.trim();
}

juce::MemoryBlock readBody (juce::InputStream& stream, const AudioFileLayout::Chunk& chunk, juce::int64 limit)
{
    juce::MemoryBlock body;
    stream.setPosition (chunk.bodyOffset);
    // Reads no more than the limit; near the end of the file it yields fewer bytes, which callers
    // check through getSize.
    stream.readIntoMemoryBlock (body, (ssize_t) juce::jmin (chunk.size, limit));
    return body;
}

/** The time reference in samples a bext chunk holds, if it is long enough to hold one. */
std::optional<juce::int64> timeReferenceIn (juce::InputStream& stream, const AudioFileLayout::Chunk& chunk)
{
    // The time reference is the 64-bit little-endian field at bytes 338 to 345, after 256 + 32 +
    // 32 + 10 + 8 bytes of text fields.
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

    // ID3v2 sizes use seven bits per byte: size bytes 00 00 02 01 give (2 << 7) | 1 = 257. The tag
    // spans 10 header bytes, that size and 10 more when the footer flag is set.
    const auto tagSize = ((bytes[6] & 0x7f) << 21) | ((bytes[7] & 0x7f) << 14) | ((bytes[8] & 0x7f) << 7) | (bytes[9] & 0x7f);
    const auto hasFooter = (bytes[5] & 0x10) != 0;
    char magic[4] {};

    return stream.setPosition (10 + tagSize + (hasFooter ? 10 : 0)) && stream.read (magic, 4) == 4
           && std::memcmp (magic, "fLaC", 4) == 0;
}

juce::String describeSize (juce::int64 bytes)
{
    // Example: 1 gives "1 byte", 0 gives "0 bytes".
    return juce::String (bytes) + (bytes == 1 ? " byte" : " bytes");
}

/** Why a chunk does not fit in what is left of the file, or nothing when it does. */
juce::String sizeProblem (const AudioFileLayout::Chunk& chunk, juce::int64 available, bool holdsSound)
{
    if (chunk.size <= available)
        return {};

    if (holdsSound)
        return "truncated: its " + chunk.id + " chunk says " + describeSize (chunk.size) + " of audio but the file holds " + describeSize (available);

    return "truncated: its '" + chunk.id + "' chunk runs past the end of the file";
}
}

AudioFileLayout AudioFileLayout::read (juce::InputStream& stream)
{
    AudioFileLayout layout;
    layout.fileSize = stream.getTotalLength();
    stream.setPosition (0);

    char magic[12] {};

    // With fewer than four bytes the layout keeps its default type and no chunks.
    if (stream.read (magic, 12) < 4)
        return layout;

    const auto startsWith = [&magic] (const char* text, int at = 0) { return std::memcmp (magic + at, text, 4) == 0; };

    if ((startsWith ("RIFF") || startsWith ("RF64")) && startsWith ("WAVE", 8))
        layout.readRiff (stream, startsWith ("RF64"));
    else if (startsWith ("FORM") && (startsWith ("AIFF", 8) || startsWith ("AIFC", 8)))
        layout.readAiff (stream);
    else if (startsWith ("fLaC") || isFlacAfterId3Tag (stream, magic))
        layout.type = AudioFileType (AudioFileType::Kind::flac);

    return layout;
}

void AudioFileLayout::readRiff (juce::InputStream& stream, bool isRf64)
{
    type = AudioFileType (AudioFileType::Kind::wav);

    stream.setPosition (4);
    // The RIFF size is unsigned and counts from after the 8-byte header: a size of 36 gives an end
    // of 44.
    auto end = (juce::int64) (juce::uint32) stream.readInt() + 8;
    juce::int64 rf64DataSize = 0;
    juce::int64 position = 12;
    bool hasFormat = false, hasData = false;

    // As JUCE's reader does: an RF64 file's sizes are in a ds64 chunk that comes first.
    if (isRf64)
    {
        stream.setPosition (position);

        // A ds64 body of at least 28 bytes starts with the 64-bit RIFF size and then the data
        // size; the reads continue right after the size field.
        if (readId (stream) == "ds64" && (juce::uint32) stream.readInt() >= 28)
        {
            end = stream.readInt64() + 8;
            rf64DataSize = stream.readInt64();
        }
    }

    // Stops at the declared end or where less than a full 8-byte header remains.
    while (position < end && position + 8 <= fileSize)
    {
        if (hasTooManyChunks())
            return;

        stream.setPosition (position);
        Chunk chunk;
        chunk.headerOffset = position;
        chunk.id = readId (stream);
        const auto declared = (juce::uint32) stream.readInt();
        chunk.bodyOffset = position + 8;
        // An RF64 data chunk's 32-bit size gives way to the ds64 data size when one was read.
        chunk.size = (isRf64 && chunk.id == "data" && rf64DataSize > 0) ? rf64DataSize : (juce::int64) declared;
        chunks.push_back (chunk);

        const auto available = fileSize - chunk.bodyOffset;

        if (chunk.id == "data")
        {
            hasData = true;
            audioStart = chunk.bodyOffset;
            // Clipped to what the file holds and set before the truncation check, so a truncated
            // data chunk still reports where its audio is.
            audioBytes = juce::jmin (chunk.size, available);
        }

        problem = sizeProblem (chunk, available, chunk.id == "data");

        if (problem.isNotEmpty())
            return;

        hasFormat = hasFormat || chunk.id == "fmt ";
        // Bodies are padded to an even length: a 7-byte body at offset 20 puts the next header at
        // 28.
        position = chunk.bodyOffset + chunk.size + (chunk.size & 1);
    }

    // A missing fmt chunk is reported ahead of a missing data chunk.
    if (! hasFormat)
        problem = "damaged: it has no 'fmt ' chunk";
    else if (! hasData)
        problem = "damaged: it has no data chunk";
}

void AudioFileLayout::readAiff (juce::InputStream& stream)
{
    type = AudioFileType (AudioFileType::Kind::aiff);

    stream.setPosition (4);
    const auto end = (juce::int64) (juce::uint32) stream.readIntBigEndian() + 8;
    juce::int64 position = 12;
    bool hasCommon = false, hasSound = false;

    while (position < end && position + 8 <= fileSize)
    {
        if (hasTooManyChunks())
            return;

        stream.setPosition (position);
        Chunk chunk;
        chunk.headerOffset = position;
        chunk.id = readId (stream);
        chunk.size = (juce::int64) (juce::uint32) stream.readIntBigEndian();
        chunk.bodyOffset = position + 8;
        chunks.push_back (chunk);

        const auto available = fileSize - chunk.bodyOffset;

        if (chunk.id == "SSND")
        {
            hasSound = true;
            // The stream sits at the body's start; its first four bytes are the offset, and the
            // audio starts after them and the four-byte block size that follows: body 100 with
            // offset 0 starts the audio at 108.
            const auto offset = (juce::int64) (juce::uint32) stream.readIntBigEndian();
            audioStart = chunk.bodyOffset + 8 + offset;
            // Clamped at zero when the offset reaches past the bytes the chunk holds.
            audioBytes = juce::jmax ((juce::int64) 0, juce::jmin (chunk.size, available) - 8 - offset);
        }

        problem = sizeProblem (chunk, available, chunk.id == "SSND");

        if (problem.isNotEmpty())
            return;

        hasCommon = hasCommon || chunk.id == "COMM";
        position = chunk.bodyOffset + chunk.size + (chunk.size & 1);
    }

    if (! hasCommon)
        problem = "damaged: it has no COMM chunk";
    else if (! hasSound)
        problem = "damaged: it has no SSND chunk";
}

bool AudioFileLayout::hasTooManyChunks()
{
    // Checked before each new chunk is added, so at most 1000 are recorded.
    if (chunks.size() < mostChunks)
        return false;

    problem = "damaged: more than " + juce::String ((int) mostChunks) + " chunks";
    return true;
}

juce::Array<juce::int64> AudioFileLayout::chunksToHide() const
{
    const auto isWav = type == AudioFileType (AudioFileType::Kind::wav);
    // Any type other than WAV uses the AIFF list; a FLAC layout has no chunks, so nothing is
    // hidden.
    const juce::StringArray kept = isWav ? juce::StringArray { "fmt ", "data", "ds64" }
                                         : juce::StringArray { "COMM", "SSND", "FVER" };
    juce::Array<juce::int64> offsets;

    for (const auto& chunk : chunks)
        if (! kept.contains (chunk.id))
            offsets.add (chunk.headerOffset);

    return offsets;
}

juce::StringArray AudioFileLayout::describeMetadata (juce::InputStream& stream) const
{
    // Chunks that carry format or sound are left out of the description.
    static const juce::StringArray sound { "fmt ", "data", "ds64", "COMM", "SSND", "FVER" };
    static const juce::StringArray aiffTexts { "NAME", "AUTH", "ANNO", "(c) " };
    juce::StringArray lines;

    for (const auto& chunk : chunks)
    {
        if (sound.contains (chunk.id))
            continue;

        if (chunk.id == "bext")
        {
            // Fixed bext fields: description at 0, originator at 256, date at 320, time at 330; a
            // field is listed only when the body holds all of it and its text is not empty.
            const auto body = readBody (stream, chunk, 346);
            const auto* data = static_cast<const char*> (body.getData());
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

            // A LIST whose body does not start with INFO is listed by its size only.
            if (body.getSize() < 4 || std::memcmp (data, "INFO", 4) != 0)
            {
                lines.add ("LIST chunk, " + describeSize (chunk.size));
                continue;
            }

            // Each INFO entry is a four-byte ID, a little-endian size and the text; the text is
            // clipped to what was read and the step rounds odd sizes up.
            for (size_t at = 4; at + 8 <= body.getSize();)
            {
                const auto size = (size_t) juce::ByteOrder::littleEndianInt (data + at + 4);
                const auto length = juce::jmin (size, body.getSize() - at - 8);
                lines.add ("INFO " + cleanText (data + at, 4) + ": " + cleanText (data + at + 8, length));
                at += 8 + size + (size & 1);
            }
        }
        else if (aiffTexts.contains (chunk.id))
        {
            const auto body = readBody (stream, chunk, longestTextChunk);
            // Trimming drops the space in the "(c) " ID.
            lines.add (chunk.id.trim() + ": " + cleanText (static_cast<const char*> (body.getData()), body.getSize()));
        }
        else
        {
            lines.add (chunk.id + " chunk, " + describeSize (chunk.size));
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
