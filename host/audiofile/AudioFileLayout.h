#pragma once

#include "AudioFileType.h"

#include <functional>
#include <map>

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

    /** How a WAV or AIFF file's header describes its samples. */
    struct SampleFormat
    {
        juce::int64 numChannels = 0;
        double sampleRate = 0.0;

        /** The bits that carry the sound, and those each sample takes in the file. */
        int bitsPerSample = 0, containerBits = 0;
        bool isFloat = false;

        /** Where the reader finds the sample size it uses to step through the samples. */
        juce::int64 sizeFieldOffset = 0;
        bool sizeFieldIsBigEndian = false;
    };

    std::optional<SampleFormat> format;

    juce::int64 fileSize = 0;

    /** Where a FLAC stream's "fLaC" marker lies: at the start, or after an ID3v2 tag. */
    juce::int64 flacStart = 0;

    /** The IDs of the chunks that describe and hold the sound in a file of this type. */
    static const juce::StringArray& soundChunks (const AudioFileType& type);

    /** True for a chunk that describes or holds the sound in a WAV or an AIFF file. */
    static bool isSoundChunk (const juce::String& id);

    /** The bytes JUCE's reader should see changed, by offset: the IDs of all chunks but
        the ones that describe and hold the sound read as "JUNK", and a sample size
        narrower than its container reads as the container's, since the samples are
        left-justified in it. */
    std::map<juce::int64, char> bytesToReplace() const;

    /** Text metadata a person may want to see: broadcast-wave fields, RIFF INFO, AIFF
        text chunks, and the other chunks by name and size. */
    juce::StringArray describeMetadata (juce::InputStream& stream) const;

    /** A WAV file's broadcast-wave time reference in samples since midnight, or nothing
        when it has no bext chunk long enough to hold one. */
    std::optional<juce::int64> readTimeReference (juce::InputStream& stream) const;

private:
    /** Takes a chunk's header as read; false once it has set the problem. */
    using ChunkVisitor = std::function<bool (const Chunk& chunk, juce::int64 available)>;

    /** Walks the chunks after the 12-byte file header up to end: each is visited, then its
        size and padding checked. An audio chunk's size may come from elsewhere (RF64). */
    void walkChunks (juce::InputStream& stream, juce::int64 end, bool bigEndian, const juce::String& audioChunkId,
                     juce::int64 audioChunkSize, const ChunkVisitor& visit);
    void readRiff (juce::InputStream& stream, bool isRf64);
    void readAiff (juce::InputStream& stream);
    void readWavFormat (juce::InputStream& stream, const Chunk& chunk);
    void readAiffFormat (juce::InputStream& stream, const Chunk& chunk);
    bool hasTooManyChunks();
    bool lacksPadByte (juce::InputStream& stream, const Chunk& chunk);

    juce::String formatIssue;
};
