#pragma once

#include "ConsoleMixer.h"

/** The summed mix as a reader, so that the bus renders it as a file: through its own
    instance of the plug-in or as it is, with the same writing, levels and progress.
    The tracks are rendered as the bus reads on, which it does from start to end. */
class MixBusReader : public juce::AudioFormatReader
{
public:
    MixBusReader (ConsoleMixer& mixer, double sampleRate, juce::int64 length);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    ConsoleMixer& mixer;
    juce::AudioBuffer<double> stretch;
    juce::int64 stretchStart = 0;
    int stretchLength = 0;
};
