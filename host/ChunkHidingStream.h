#pragma once

#include <juce_core/juce_core.h>

/** A stream that reads as its source, except that the IDs of the chunks at the given
    header offsets read as "JUNK", so a reader skips those chunks without parsing them.
    JUCE's WAV reader parses iXML and axml with its recursive XML parser as soon as it
    opens a file; hidden, they never reach it. */
class ChunkHidingStream final : public juce::InputStream
{
public:
    ChunkHidingStream (std::unique_ptr<juce::InputStream> sourceToUse, juce::Array<juce::int64> chunkHeaderOffsets);

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }
    int read (void* destBuffer, int maxBytesToRead) override;

private:
    std::unique_ptr<juce::InputStream> source;
    const juce::Array<juce::int64> hidden;
};
