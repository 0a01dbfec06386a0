#pragma once

#include <juce_core/juce_core.h>
#include <map>

/** A stream that reads as its source, except for the bytes given by offset. The IDs of
    chunks replaced by "JUNK" make a reader skip those chunks without parsing them: JUCE's
    WAV reader parses iXML and axml with its recursive XML parser as soon as it opens a
    file, and hidden, they never reach it. */
class ChunkHidingStream final : public juce::InputStream
{
public:
    ChunkHidingStream (std::unique_ptr<juce::InputStream> sourceToUse, std::map<juce::int64, char> bytesToReplace);

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }
    int read (void* destBuffer, int maxBytesToRead) override;

private:
    std::unique_ptr<juce::InputStream> source;
    const std::map<juce::int64, char> replaced;
};
