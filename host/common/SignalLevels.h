#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Peak and RMS over every sample of every channel it has been given. */
class SignalLevels
{
public:
    void add (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    double getPeakDecibels() const noexcept;
    double getRmsDecibels() const noexcept;

    /** "-3.1 dBFS", or "-inf dBFS" for silence. */
    static juce::String format (double decibels);

private:
    static constexpr double silence = -1000.0;

    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 count = 0;
};
