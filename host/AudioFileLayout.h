#pragma once

#include "AudioFileType.h"

/** What a file's own bytes say it is, read without JUCE's readers: the container, its
    chunks and where the sound lies. Only headers and a bounded part of the small text
    chunks are read, so a crafted file cannot make this read much or parse anything. */
class AudioFileLayout
{
public:
    struct Chunk
    {
        juce::String id;
        juce::int64 headerOffset = 0, bodyOffset = 0, size = 0;
    };

    /** Reads the layout from the stream's start. */
    static AudioFileLayout read (juce::InputStream& stream);

    /** The container, or nothing when the file is no WAV, AIFF or FLAC. */
    std::optional<AudioFileType> type;

    /** Empty when the structure is whole, else what is wrong, e.g. "truncated: ...". */
    juce::String problem;

    /** WAV and AIFF chunks in file order; FLAC has none. */
    std::vector<Chunk> chunks;

    /** Where the sample bytes of a WAV or AIFF file start, and how many the file holds. */
    juce::int64 audioStart = 0, audioBytes = 0;

    juce::int64 fileSize = 0;

    /** The header offsets of the chunks JUCE's reader should not see: all but the ones
        that describe and hold the sound. */
    juce::Array<juce::int64> chunksToHide() const;

    /** Text metadata a person may want to see: broadcast-wave fields, RIFF INFO, AIFF
        text chunks, and the other chunks by name and size. */
    juce::StringArray describeMetadata (juce::InputStream& stream) const;

    /** A WAV file's broadcast-wave time reference in samples since midnight, or nothing
        when it has no bext chunk long enough to hold one. */
    std::optional<juce::int64> readTimeReference (juce::InputStream& stream) const;

private:
    void readRiff (juce::InputStream& stream, bool isRf64);
    void readAiff (juce::InputStream& stream);
    bool hasTooManyChunks();
};
