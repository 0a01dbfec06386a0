/*
 * Builds a stereo test buffer that comes out the same on every call: five voices, each a
 * fundamental with weaker second and third harmonics, panned from fully left to fully right, plus
 * two mono hits whose pitch drops and which open with a short burst of noise. The mix is then
 * scaled so that its largest absolute sample in any channel is 0.25.
 */
#include "DemoSignal.h"

namespace
{
constexpr double chordFrequencies[] { 110.0, 220.0, 261.63, 329.63, 440.0 };
constexpr double hitTimes[] { 0.25, 2.0 };
constexpr float peakLevel = 0.25f;

void addChord (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto numVoices = (int) std::size (chordFrequencies);

    for (int voice = 0; voice < numVoices; ++voice)
    {
        // Pan runs from 0 for the first voice to 1 for the last, so with five voices the middle
        // one gets 0.5 in each channel; the divisor needs at least two voices.
        const auto pan = (float) voice / (float) (numVoices - 1);
        const auto phaseStep = juce::MathConstants<double>::twoPi * chordFrequencies[voice] / sampleRate;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto time = i / sampleRate;
            // A 20 ms linear fade-in times a slow exponential decay: at 1 s the level is
            // exp(-0.4), about 0.67.
            const auto envelope = juce::jmin (1.0, time / 0.02) * std::exp (-time * 0.4);
            const auto phase = phaseStep * i;
            const auto sample = (float) (envelope * (std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.1 * std::sin (3.0 * phase)));

            buffer.addSample (0, i, sample * (1.0f - pan));
            buffer.addSample (1, i, sample * pan);
        }
    }
}

void addHits (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // A fixed seed makes the noise of the clicks identical on every call.
    juce::Random random (20240917);

    for (const auto start : hitTimes)
    {
        const auto first = (int) (start * sampleRate);
        // Clipped to the samples left in the buffer; a hit that starts past the end gets a length
        // of zero or less and adds nothing.
        const auto length = juce::jmin ((int) (0.4 * sampleRate), buffer.getNumSamples() - first);
        auto phase = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto time = i / sampleRate;
            // Pitch falls from 155 Hz toward 45 Hz, so the phase is accumulated step by step
            // rather than computed from i.
            const auto frequency = 45.0 + 110.0 * std::exp (-time * 30.0);
            phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;

            const auto body = 4.0 * std::sin (phase) * std::exp (-time * 9.0);
            // Uniform noise in ±1.5 for the first 4 ms only.
            const auto click = time < 0.004 ? 1.5 * (random.nextDouble() * 2.0 - 1.0) : 0.0;
            const auto sample = (float) (body + click);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.addSample (channel, first + i, sample);
        }
    }
}
}

juce::AudioBuffer<float> DemoSignal::create (double sampleRate, double seconds)
{
    juce::AudioBuffer<float> buffer (2, (int) (sampleRate * seconds));
    buffer.clear();

    addChord (buffer, sampleRate);
    addHits (buffer, sampleRate);

    // On an all-silent or empty buffer the peak is zero, and the gain is skipped so nothing is
    // divided by zero.
    const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());

    if (peak > 0.0f)
        buffer.applyGain (peakLevel / peak);

    return buffer;
}
