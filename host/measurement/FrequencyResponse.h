#pragma once

#include "MeasuringInstance.h"

#include <juce_dsp/juce_dsp.h>

/** The magnitude response of both sides of the plug-in as it is configured, at
    log-spaced frequencies from 10 Hz to the Nyquist frequency. Each side gets a quiet
    impulse, once positive and once negative: half their difference is the linear
    response, as even-order saturation cancels in it and odd-order saturation of so
    quiet a signal stays far below 0.01 dB. The response is read from an FFT long
    enough for the 5 Hz high-pass to have rung out. */
class FrequencyResponse
{
public:
    static constexpr double impulseDecibels = -40.0;
    static constexpr double lowestFrequency = 10.0;
    static constexpr int pointsPerOctave = 96;

    explicit FrequencyResponse (double sampleRate);

    const std::vector<double>& getFrequencies() const noexcept { return frequencies; }

    /** The left and the right side's gain in dB at each frequency. */
    std::array<std::vector<double>, 2> measure (MeasuringInstance& instance);

    /** Seconds of audio one measure() processes. */
    double getSecondsPerMeasurement() const noexcept;

private:
    const double sampleRate;
    juce::dsp::FFT fft;
    std::vector<double> frequencies;
    juce::AudioBuffer<float> positive, negative;
    std::vector<float> spectrum;
};
