/*
 * Measures each side's magnitude response from two impulses, one positive and one negative, each
 * sent through the instance after its own restart. Half their difference, scaled to a unit
 * impulse, is transformed once per side. The result is read at the log-spaced frequencies by
 * interpolating between bins. The buffers and the spectrum are members that each call reuses.
 */
#include "FrequencyResponse.h"

namespace
{
/** A second of response, rounded up to a power of two, resolves 10 Hz well. */
int fftOrderFor (double sampleRate)
{
    // Rounding the order up keeps the FFT at least a second long: at 48000 Hz, log2 is about
    // 15.55, so the order is 16 and the size 65536.
    return (int) std::ceil (std::log2 (sampleRate));
}

std::vector<double> logSpaced (double from, double to, int perOctave)
{
    std::vector<double> values;
    // Points below the top lie a fixed fraction of an octave apart and stay under it. The top is
    // appended last, so the final gap may be shorter; when to is not above from, only to is
    // returned.
    const auto count = (int) std::ceil (std::log2 (to / from) * perOctave);

    for (int i = 0; i < count; ++i)
        values.push_back (from * std::pow (2.0, (double) i / perOctave));

    values.push_back (to);
    return values;
}
}

FrequencyResponse::FrequencyResponse (double rate)
    : sampleRate (rate),
      fft (fftOrderFor (rate)),
      frequencies (logSpaced (lowestFrequency, rate / 2.0, pointsPerOctave))
{
}

double FrequencyResponse::getSecondsPerMeasurement() const noexcept
{
    // Two impulses, each a full FFT length plus the silence its restart processes.
    return 2.0 * (fft.getSize() / sampleRate + MeasuringInstance::settlingSeconds);
}

std::array<std::vector<double>, 2> FrequencyResponse::measure (MeasuringInstance& instance)
{
    const auto size = fft.getSize();
    const auto amplitude = (float) juce::Decibels::decibelsToGain (impulseDecibels);

    for (auto* buffer : { &positive, &negative })
    {
        buffer->setSize (2, size, false, false, true);
        buffer->clear();
        const auto sample = buffer == &positive ? amplitude : -amplitude;
        buffer->setSample (0, 0, sample);
        buffer->setSample (1, 0, sample);
        instance.restart();
        instance.process (*buffer);
    }

    std::array<std::vector<double>, 2> gains;
    // The frequency-only transform needs room for twice the FFT size; only the first half holds
    // input.
    spectrum.resize ((size_t) size * 2);
    const auto binsPerHertz = size / sampleRate;

    for (int side = 0; side < 2; ++side)
    {
        std::fill (spectrum.begin(), spectrum.end(), 0.0f);

        for (int i = 0; i < size; ++i)
            spectrum[(size_t) i] = (positive.getSample (side, i) - negative.getSample (side, i)) / (2.0f * amplitude);

        fft.performFrequencyOnlyForwardTransform (spectrum.data(), true);

        // Between bins the magnitude is interpolated; the bins lie far closer than any
        // feature of the response.
        for (const auto frequency : frequencies)
        {
            const auto bin = frequency * binsPerHertz;
            // Clamping keeps below + 1 inside the magnitudes: at the Nyquist frequency the bin is
            // size / 2, so below is size / 2 - 1, the fraction 1, and the last magnitude is used
            // alone.
            const auto below = juce::jmin ((int) bin, size / 2 - 1);
            const auto fraction = bin - below;
            const auto magnitude = (1.0 - fraction) * spectrum[(size_t) below] + fraction * spectrum[(size_t) below + 1];
            gains[(size_t) side].push_back (juce::Decibels::gainToDecibels (magnitude, -200.0));
        }
    }

    return gains;
}
