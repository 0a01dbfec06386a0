#pragma once

#include "AudioFileLayout.h"

/** The metadata of an input, carried into an output of the same format as the input's
    own bytes: every WAV or AIFF chunk that does not describe or hold the sound, or a
    FLAC file's Vorbis comments. Nothing is parsed, so a crafted chunk goes through as
    it came. */
class MetadataCopy
{
public:
    MetadataCopy() = default;

    /** What the input carries; its layout is the one already read from it. */
    static MetadataCopy find (const juce::File& input, const AudioFileLayout& layout);

    bool isEmpty() const noexcept { return chunks.empty() && ! hasVorbisComments; }

    /** Why metadata the input holds is not copied, e.g. "its Vorbis comment block is
        malformed", or nothing when all of it is. */
    const juce::String& getDropReason() const noexcept { return dropReason; }

    /** Puts the metadata into a complete file of the input's format, in place. */
    juce::Result writeInto (const juce::File& written) const;

private:
    juce::Result spliceChunks (const juce::File& written) const;

    /** Writes the file written with the chunks put in before its sound chunk, and its
        container's size made to fit. */
    juce::Result writeSpliced (const juce::File& target, juce::InputStream& audio, juce::InputStream& input,
                               const AudioFileLayout& layout, const AudioFileLayout::Chunk& sound) const;
    juce::Result copyChunks (juce::OutputStream& out, juce::InputStream& input) const;
    bool isAiff() const;
    juce::Result copyVorbisComments (const juce::File& written) const;

    juce::File source;
    std::optional<AudioFileType> type;
    std::vector<AudioFileLayout::Chunk> chunks;
    bool hasVorbisComments = false;
    juce::String dropReason;
};
