/*
 * Walks chunk headers from offset 12 and records each chunk. It stops at the first structural
 * problem and keeps its message in problem. The visitor's callbacks see the format and audio
 * chunks as they come. walk() resets all state first, so the same object can walk again. Each step
 * checks the chunk limit, reads the header, applies visit()'s duplicate and order rules, checks
 * the size against the file and the pad byte, then moves past the body rounded up to an even
 * length.
 */
#include "ChunkWalk.h"

namespace
{
// Real files have a dozen chunks; a crafted one could have millions of empty ones.
constexpr size_t mostChunks = 1000;

// readId turns each unprintable byte into '?', so an ID holding a real '?' byte counts as
// unprintable too.
bool isPrintableId (const juce::String& id)
{
    return ! id.containsChar ('?');
}
}

ChunkWalk::ChunkWalk (juce::InputStream& streamToWalk, juce::int64 sizeOfFile, const Container& containerToWalk)
    : stream (streamToWalk), fileSize (sizeOfFile), container (containerToWalk)
{
}

void ChunkWalk::walk (juce::int64 end, const Visitor& visitor)
{
    chunks.clear();
    problem = {};
    hasFormat = hasAudio = false;

    // A chunk is read only when its whole 8-byte header fits inside the file.
    for (juce::int64 position = 12; position < end && position + 8 <= fileSize;)
    {
        if (hasTooManyChunks())
            return;

        stream.setPosition (position);
        Chunk chunk;
        chunk.headerOffset = position;
        chunk.id = readId (stream);
        // The size is taken as unsigned 32 bits, so a declared size above 2^31 stays positive
        // rather than going negative.
        const auto declared = (juce::uint32) (container.bigEndian ? stream.readIntBigEndian() : stream.readInt());
        chunk.bodyOffset = position + 8;
        // When the container gives the audio size from elsewhere (RF64's ds64), it overrides the
        // data chunk's declared size.
        chunk.size = chunk.id == container.audioId && container.audioSize > 0 ? container.audioSize : (juce::int64) declared;
        chunks.push_back (chunk);

        const auto available = fileSize - chunk.bodyOffset;

        // The visitor sees the chunk before the size check, so its audio callback can judge a
        // chunk that runs past the end using available.
        if (! visit (chunk, available, visitor))
            return;

        if (chunk.size > available)
        {
            problem = "truncated: its '" + chunk.id + "' chunk runs past the end of the file";
            return;
        }

        if (lacksPadByte (chunk))
            return;

        // Odd sizes are followed by a pad byte: a body of 11 bytes at offset 20 puts the next
        // header at 32.
        position = chunk.bodyOffset + chunk.size + (chunk.size & 1);
    }
}

bool ChunkWalk::visit (const Chunk& chunk, juce::int64 available, const Visitor& visitor)
{
    const auto isFormat = chunk.id == container.formatId, isAudio = chunk.id == container.audioId;

    // A second format or audio chunk fails, whichever of the two it is.
    if ((isFormat && hasFormat) || (isAudio && hasAudio))
        return fail ("damaged: it has two " + (isFormat ? container.formatName : container.audioName) + " chunks");

    if (isFormat && hasAudio && container.formatComesFirst)
        return fail ("damaged: its " + container.formatName + " chunk comes after its " + container.audioName + " chunk");

    if (isFormat)
    {
        visitor.format (chunk);
        hasFormat = true;
    }

    if (! isAudio)
        return true;

    hasAudio = true;
    audioChunk = chunk;
    // The visitor's answer decides whether the walk goes on past the audio chunk.
    return visitor.audio (chunk, available);
}

bool ChunkWalk::fail (const juce::String& reason)
{
    problem = reason;
    return false;
}

juce::String ChunkWalk::describeMissing() const
{
    if (! hasFormat)
        return "damaged: it has no " + container.formatName + " chunk";

    if (! hasAudio)
        return "damaged: it has no " + container.audioName + " chunk";

    return {};
}

bool ChunkWalk::lacksPadByte (const Chunk& chunk)
{
    const auto end = chunk.bodyOffset + chunk.size;

    // Only odd-sized chunks can lack a pad byte, and a judgement needs room for a full 8-byte
    // header one byte past the body (end + 1 + 8).
    if ((chunk.size & 1) == 0 || end + 9 > fileSize)
        return false;

    // The pad is judged missing only when the ID after the pad byte is unreadable and the ID right
    // at the body's end reads as printable.
    stream.setPosition (end + 1);

    if (isPrintableId (readId (stream)))
        return false;

    stream.setPosition (end);

    if (! isPrintableId (readId (stream)))
        return false;

    problem = "damaged: its '" + chunk.id + "' chunk of " + describeSize (chunk.size) + " lacks the pad byte that should follow it";
    return true;
}

bool ChunkWalk::hasTooManyChunks()
{
    if (chunks.size() < mostChunks)
        return false;

    problem = "damaged: more than " + juce::String ((int) mostChunks) + " chunks";
    return true;
}

juce::String ChunkWalk::readId (juce::InputStream& input)
{
    // Zero-initialised, so bytes that a short read leaves unfilled become '?'.
    char id[4] {};
    input.read (id, 4);
    juce::String text;

    for (const auto c : id)
        text += (c >= ' ' && c <= '~') ? c : '?';

    return text;
}

juce::String ChunkWalk::describeSize (juce::int64 bytes)
{
    return juce::String (bytes) + (bytes == 1 ? " byte" : " bytes");
}
