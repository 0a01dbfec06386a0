#pragma once

#include "AudioFileType.h"
#include "FileReplacement.h"
#include "MetadataCopy.h"
#include "SampleQuantiser.h"
#include "StandardStreams.h"

/** Writes an audio file so that the target never holds half a file: the audio goes to an
    unnamed file beside it, which takes the target's name only once it is complete and
    reads back whole. If the writer is destroyed or killed before that, nothing is left.
    Integer depths are rounded, with TPDF dither when asked, seeded from the target's
    file name so that the same render gives the same bytes. To standard output, a WAV
    file goes as it is written (with streaming sizes where standard output cannot seek);
    AIFF and FLAC, which have no such sizes, are finished in an unnamed file first. */
class AudioFileWriter
{
public:
    explicit AudioFileWriter (const juce::File& targetFile, bool toStandardOutput = false);

    /** The format metadata is what JUCE's writer for the type puts in the header, e.g. a
        WAV file's broadcast-wave fields. */
    juce::Result open (AudioFileType type, double sampleRate, int numChannels, int bitDepth, bool dither,
                       const juce::StringPairArray& formatMetadata = {});
    juce::Result write (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Closes the file, adds the metadata, checks it and moves it into place. */
    juce::Result commit (const MetadataCopy& metadata = {});

private:
    juce::Result fail (const juce::String& reason) const;
    juce::Result openStandardOutput (AudioFileType type, std::unique_ptr<juce::OutputStream>& stream);
    juce::Result sendHeaderWithStreamingSizes();
    juce::Result commitToStandardOutput();

    const juce::File target;
    const bool toStandardOutput;
    FileReplacement replacement;
    StandardOutputStream* standardOutput = nullptr;
    bool standardOutputFailed = false;
    std::unique_ptr<UnnamedFile> unfinished;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<SampleQuantiser> quantiser;
    std::vector<std::vector<int>> integers;
    std::vector<const int*> channelPointers;
    juce::int64 samplesWritten = 0;
};
