#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Reads the 64-bit floating point samples of a WAV, RF64 or AIFF-C file, which JUCE's
    readers do not take, as 32-bit floats. A value beyond the float range reads as an
    infinity of its sign, so that the check for non-finite samples refuses it. */
class DoubleSampleReader final : public juce::AudioFormatReader
{
public:
    DoubleSampleReader (std::unique_ptr<juce::InputStream> source, const juce::String& nameOfFormat, double rate, int channels,
                        juce::int64 audioStart, juce::int64 numFrames, bool bigEndian);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    const juce::int64 audioStart;
    const bool bigEndian;
    std::vector<char> frames;
};
