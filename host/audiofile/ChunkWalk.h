#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The chunks of a RIFF, RF64 or AIFF file, walked in file order from the end of its
    12-byte header. Each chunk's header is read; the chunk that describes the samples and
    the one that holds them are handed on as they come, once each; then the chunk's size
    and padding are checked. The walk stops at the first problem. */
class ChunkWalk
{
public:
    struct Chunk
    {
        juce::String id;
        juce::int64 headerOffset = 0, bodyOffset = 0, size = 0;
    };

    /** What tells the containers' chunks apart. */
    struct Container
    {
        bool bigEndian = false;

        /** The IDs of the chunk that describes the samples and of the one that holds them,
            each with the name messages give it. */
        juce::String formatId, formatName, audioId, audioName;

        /** WAV wants its format before its data; AIFF takes them in either order. */
        bool formatComesFirst = false;

        /** The audio chunk's size when it comes from elsewhere, as an RF64 file's ds64 chunk
            gives it; 0 to take the chunk's own. */
        juce::int64 audioSize = 0;
    };

    struct Visitor
    {
        std::function<void (const Chunk& chunk)> format;

        /** Takes the audio chunk and the bytes the file holds after its header; false
            stops the walk there. */
        std::function<bool (const Chunk& chunk, juce::int64 available)> audio;
    };

    ChunkWalk (juce::InputStream& stream, juce::int64 fileSize, const Container& container);

    /** Walks afresh the chunks that start before end. */
    void walk (juce::int64 end, const Visitor& visitor);

    /** True when the format or the audio chunk was not found. */
    bool lacksNeededChunk() const noexcept { return ! hasFormat || ! hasAudio; }

    /** Which of the two was not found, e.g. "damaged: it has no data chunk", or nothing. */
    juce::String describeMissing() const;

    /** A chunk ID as text, with '?' for each byte that is no printable character. */
    static juce::String readId (juce::InputStream& input);

    /** "1 byte", "12 bytes". */
    static juce::String describeSize (juce::int64 bytes);

    std::vector<Chunk> chunks;

    /** What the walk found wrong with the structure; empty while it is whole. */
    juce::String problem;

    /** The audio chunk, once found. */
    Chunk audioChunk;

private:
    bool visit (const Chunk& chunk, juce::int64 available, const Visitor& visitor);
    bool fail (const juce::String& reason);
    bool lacksPadByte (const Chunk& chunk);
    bool hasTooManyChunks();

    juce::InputStream& stream;
    const juce::int64 fileSize;
    const Container container;
    bool hasFormat = false, hasAudio = false;
};
