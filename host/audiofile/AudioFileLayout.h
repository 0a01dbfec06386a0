#pragma once

#include "AudioFileType.h"
#include "ChunkWalk.h"

#include <map>

/** What a file's own bytes say it is, read without JUCE's readers: the container, its
    chunks and where the sound lies. Only headers and a bounded part of the small text
    chunks are read, so a crafted file cannot make this read much or parse anything. */
class AudioFileLayout
{
public:
    using Chunk = ChunkWalk::Chunk;

    /** Reads the layout from the stream's start; fails with what is wrong, e.g.
        "truncated: ...", when the file is no WAV, AIFF or FLAC or its structure is not
        whole. With acceptTruncated, a header whose definite length runs past the end of
        the file is read as far as the file goes. */
    static juce::Result read (juce::InputStream& stream, AudioFileLayout& layout, bool acceptTruncated = false);

    /** The container, or nothing when the file is no WAV, AIFF or FLAC. */
    std::optional<AudioFileType> type;

    /** WAV and AIFF chunks in file order; FLAC has none. */
    std::vector<Chunk> chunks;

    /** Where the sample bytes of a WAV or AIFF file start, and how many the file holds. */
    juce::int64 audioStart = 0, audioBytes = 0;

    /** Where a WAV or AIFF file's length comes from: its header; the end of the file, as a
        writer that could not seek back leaves it (a placeholder size); or the end of the
        file though the header gives more, when truncated files are accepted. */
    enum class Length
    {
        fromHeader,
        fromFile,
        truncated
    };

    Length lengthSource = Length::fromHeader;

    /** The sample frames the header gives when the file is truncated. */
    juce::int64 headerFrames = 0;

    /** What the length's source adds to a line about the file, or nothing for a header. */
    juce::String describeLength() const;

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
    void readFrom (juce::InputStream& stream);
    void readRiff (juce::InputStream& stream, bool isRf64, bool isBw64);

    /** Reads an RF64 file's sizes from the ds64 chunk it needs first, as JUCE's reader
        does; false once it has set the problem. */
    bool readDs64 (juce::InputStream& stream, juce::int64& containerSize, juce::int64& dataSize);
    void readAiff (juce::InputStream& stream);

    /** Walks a WAV or AIFF file's chunks to the container's end, or on to the file's end
        when a chunk the sound needs lies past it; then settles the length. */
    void readChunks (juce::InputStream& stream, const ChunkWalk::Container& container, juce::int64 containerSize, bool isRf64);
    void readFormat (juce::InputStream& stream, const Chunk& chunk);
    void readWavFormat (juce::InputStream& stream, const Chunk& chunk);
    void readAiffFormat (juce::InputStream& stream, const Chunk& chunk);
    bool isAiff() const;

    /** Takes where the audio chunk's sound lies; one that runs past the end of the file, or
        that a placeholder leaves empty with the sound after it, it takes as a stream to the
        end of the file or as truncated, and returns false to stop the walk there. */
    bool takeAudio (juce::InputStream& stream, const Chunk& chunk, juce::int64 available, bool containerSizeIsPlaceholder);

    /** Rounds the audio to whole frames and sets the header fields JUCE's reader uses to
        the length found; refuses a truncated file unless it is accepted. */
    void settleLength (const Chunk& audioChunk, bool isRf64, bool walkedToEnd);

    juce::int64 bytesPerFrame() const;

    /** What is wrong with the structure; empty while it is whole. */
    juce::String problem;

    juce::String formatIssue;
    bool acceptsTruncated = false;
    juce::int64 truncatedHeaderBytes = 0;

    /** Header bytes changed for JUCE's readers, by offset, e.g. sizes found from the file. */
    std::map<juce::int64, char> headerFixes;
};
