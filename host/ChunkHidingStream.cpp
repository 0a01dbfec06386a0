/*
 * Each read overwrites those ID bytes of each hidden chunk header that lie inside the bytes just
 * read. An ID split across two reads is therefore replaced piece by piece.
 */
#include "ChunkHidingStream.h"

namespace
{
constexpr char replacementId[] = "JUNK";
constexpr juce::int64 idLength = 4;
}

ChunkHidingStream::ChunkHidingStream (std::unique_ptr<juce::InputStream> sourceToUse, juce::Array<juce::int64> chunkHeaderOffsets)
    : source (std::move (sourceToUse)), hidden (std::move (chunkHeaderOffsets))
{
}

int ChunkHidingStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto start = source->getPosition();
    const auto numRead = source->read (destBuffer, maxBytesToRead);
    auto* const bytes = static_cast<char*> (destBuffer);

    for (const auto offset : hidden)
        for (juce::int64 i = 0; i < idLength; ++i)
            if (const auto position = offset + i - start; position >= 0 && position < numRead)
                bytes[position] = replacementId[i];

    return numRead;
}
