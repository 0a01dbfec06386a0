/*
 * Accumulates the peak and the sum of squares over every channel, so the RMS is taken over all
 * channels' samples pooled together.
 */
#include "SignalLevels.h"

void SignalLevels::add (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Reads only the first numSamples of each channel, which the buffer has to hold.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            peak = juce::jmax (peak, std::abs (samples[i]));
            sumOfSquares += (double) samples[i] * (double) samples[i];
        }
    }

    // Two channels of 512 samples add 1024 to the count.
    count += (juce::int64) numSamples * buffer.getNumChannels();
}

double SignalLevels::getPeakDecibels() const noexcept
{
    // The -1000 floor is what a zero peak gives, and format prints it as -inf.
    return juce::Decibels::gainToDecibels ((double) peak, silence);
}

double SignalLevels::getRmsDecibels() const noexcept
{
    // With no samples the RMS is zero and lands on the floor.
    const auto rms = count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0;
    return juce::Decibels::gainToDecibels (rms, silence);
}

juce::String SignalLevels::format (double decibels)
{
    return (decibels <= silence ? juce::String ("-inf") : juce::String (decibels, 1)) + " dBFS";
}
