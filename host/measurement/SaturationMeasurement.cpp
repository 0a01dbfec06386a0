/*
 * Measures the fundamental's output level and the total harmonic distortion of a sine at a range
 * of input levels, each level rendered after its own restart. A settling stretch is processed and
 * skipped before the analysed stretch. The analysed stretch spans a whole number of periods in a
 * whole number of samples, so Goertzel's recursion reads each harmonic exactly at a whole cycle
 * count. The buffer is a member reused across calls.
 */
#include "SaturationMeasurement.h"

namespace
{
/** The fewest whole periods, at least a tenth of a second, that fill a whole number of
    samples; a whole-number rate always has one within a second. */
int periodsFor (double sampleRate)
{
    const auto samplesPerPeriod = sampleRate / SaturationMeasurement::frequency;
    // The search starts at a tenth of a second. With a 1000 Hz frequency at 44100 Hz, 100 periods
    // give exactly 4410 samples and are chosen at once.
    const auto first = (int) std::ceil (SaturationMeasurement::frequency / 10.0);

    for (auto periods = first; periods < (int) SaturationMeasurement::frequency; ++periods)
    {
        const auto samples = periods * samplesPerPeriod;

        if (std::abs (samples - std::round (samples)) < 1.0e-9)
            return periods;
    }

    // If no shorter span fits, a full second of periods is used.
    return (int) SaturationMeasurement::frequency;
}

/** The amplitude of the component that makes the given number of cycles over the
    samples (Goertzel's recursion). */
double amplitudeOf (const float* samples, int length, int cycles)
{
    // Goertzel's recursion is tuned to cycles / length of a cycle per sample.
    const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * cycles / length);
    double previous = 0.0, beforePrevious = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto current = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }

    const auto power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // The power is floored at zero against rounding, and 2 / length turns the bin magnitude into a
    // sine's peak amplitude.
    return 2.0 * std::sqrt (juce::jmax (0.0, power)) / length;
}
}

SaturationMeasurement::SaturationMeasurement (double rate)
    : sampleRate (rate),
      numPeriods (periodsFor (rate)),
      analysedLength ((int) std::round (numPeriods * rate / frequency)),
      settlingLength ((int) std::ceil (settlingSeconds * rate))
{
    // The small tolerance keeps the highest level in the list despite the accumulated rounding of
    // the step.
    for (auto level = lowestLevel; level <= highestLevel + 1.0e-9; level += levelStep)
        levels.push_back (level);
}

double SaturationMeasurement::getSecondsPerMeasurement() const noexcept
{
    // Per level: settling and analysed samples, plus the silence of that level's restart.
    return (double) levels.size() * ((settlingLength + analysedLength) / sampleRate + MeasuringInstance::settlingSeconds);
}

std::array<SaturationMeasurement::Side, 2> SaturationMeasurement::measure (MeasuringInstance& instance)
{
    std::array<Side, 2> sides;
    const auto length = settlingLength + analysedLength;
    // Counts the harmonics strictly below the Nyquist frequency: at 48000 Hz and 1000 Hz, ceil(24)
    // - 1 = 23, and harmonic 23 at 23 kHz is the last one summed.
    const auto numHarmonics = (int) std::ceil (sampleRate / 2.0 / frequency) - 1;
    buffer.setSize (2, length, false, false, true);

    for (const auto level : levels)
    {
        const auto amplitude = juce::Decibels::decibelsToGain (level);

        for (int i = 0; i < length; ++i)
        {
            // The sine starts at phase zero and runs on through the settling stretch into the
            // analysed one.
            const auto sample = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        instance.restart();
        instance.process (buffer);

        for (size_t side = 0; side < sides.size(); ++side)
        {
            // Analysis starts after the settling samples, where any transient has passed.
            const auto* analysed = buffer.getReadPointer ((int) side, settlingLength);
            const auto fundamental = amplitudeOf (analysed, analysedLength, numPeriods);
            auto harmonicPower = 0.0;

            for (int harmonic = 2; harmonic <= numHarmonics; ++harmonic)
                harmonicPower += juce::square (amplitudeOf (analysed, analysedLength, harmonic * numPeriods));

            sides[side].outputDecibels.push_back (juce::Decibels::gainToDecibels (fundamental, -200.0));
            // THD is the harmonics' summed power over the fundamental's, in dB. The tiny addend
            // keeps the logarithm finite for a distortion-free output, and a silent fundamental
            // reports -200.
            sides[side].distortionDecibels.push_back (fundamental > 0.0 ? juce::jmax (-200.0, 10.0 * std::log10 (harmonicPower / juce::square (fundamental) + 1.0e-30))
                                                                        : -200.0);
        }
    }

    return sides;
}
