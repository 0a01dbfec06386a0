#pragma once

#include <juce_core/juce_core.h>

/** Turns the floating-point result into the integers of an output depth: rounded to the
    nearest step, with TPDF dither of one step (peak) added first when asked. Each channel
    has its own random source seeded from one number, so the same seed gives the same
    samples whatever the block size. Samples go out in the top bits of an int, as JUCE's
    writers take them, and values past full scale clip to it. */
class SampleQuantiser
{
public:
    SampleQuantiser (int bitDepth, bool dither, juce::int64 seed, int numChannels);

    void process (int channel, const float* source, int* destination, int numSamples);

    /** A seed that depends on nothing but the text, the same on every machine and run. */
    static juce::int64 seedFor (const juce::String& text);

private:
    const int shift;
    const double steps, lowest, highest;
    const bool dither;
    std::vector<juce::Random> randoms;
};
