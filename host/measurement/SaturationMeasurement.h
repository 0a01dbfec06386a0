#pragma once

#include "MeasuringInstance.h"

/** The level and the total harmonic distortion of a 1 kHz sine after both sides of the
    plug-in as it is configured, for input levels from -40 to +12 dBFS (the sine's
    peak). Each level is a render of its own from silence; the sine is analysed over a
    whole number of its periods once the filters have settled, so every harmonic falls
    on its own bin and no window is needed. */
class SaturationMeasurement
{
public:
    static constexpr double frequency = 1000.0;
    static constexpr double lowestLevel = -40.0, highestLevel = 12.0, levelStep = 1.0;
    static constexpr double settlingSeconds = 0.3;

    struct Side
    {
        /** The fundamental's peak in dBFS, and the harmonics' total against it in dB. */
        std::vector<double> outputDecibels, distortionDecibels;
    };

    explicit SaturationMeasurement (double sampleRate);

    /** The input levels in dBFS. */
    const std::vector<double>& getLevels() const noexcept { return levels; }

    std::array<Side, 2> measure (MeasuringInstance& instance);

    /** Seconds of audio one measure() processes. */
    double getSecondsPerMeasurement() const noexcept;

private:
    const double sampleRate;
    const int numPeriods, analysedLength, settlingLength;
    std::vector<double> levels;
    juce::AudioBuffer<float> buffer;
};
