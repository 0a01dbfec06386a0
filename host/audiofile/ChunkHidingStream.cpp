/*
 * Passes every call straight to its source, except that read() overwrites bytes whose absolute
 * offsets are keys of the map.
 */
#include "ChunkHidingStream.h"

ChunkHidingStream::ChunkHidingStream (std::unique_ptr<juce::InputStream> sourceToUse, std::map<juce::int64, char> bytesToReplace)
    : source (std::move (sourceToUse)), replaced (std::move (bytesToReplace))
{
}

int ChunkHidingStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto start = source->getPosition();
    const auto numRead = source->read (destBuffer, maxBytesToRead);
    auto* const bytes = static_cast<char*> (destBuffer);

    // Offsets are absolute, so the start position is taken before reading. Reading 100 bytes from
    // 36 with keys 40 to 43 changes bytes[4] to bytes[7].
    for (auto it = replaced.lower_bound (start); it != replaced.end() && it->first < start + numRead; ++it)
        bytes[it->first - start] = it->second;

    return numRead;
}
