#pragma once

#include <juce_dsp/juce_dsp.h>

using JuceOversampling = juce::dsp::Oversampling<float>;

inline std::unique_ptr<JuceOversampling> makeJuceOversampling (int channels, int stages, int maximumBlock)
{
    auto oversampling = std::make_unique<JuceOversampling> ((size_t) channels, (size_t) stages,
                                                            JuceOversampling::filterHalfBandPolyphaseIIR, true, false);
    oversampling->initProcessing ((size_t) maximumBlock);
    return oversampling;
}

/** Full-scale programme with the reach of the wet path after 12 dB of drive: two sines,
    a sweep and noise, up to 4 in magnitude; a different mixture on each channel. */
inline void fillProgramme (juce::AudioBuffer<float>& buffer, juce::int64 firstSample)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        juce::Random random (firstSample * 3 + c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) (firstSample + i) / 48000.0;
            const auto value = 2.5 * std::sin (juce::MathConstants<double>::twoPi * (90.0 + 50.0 * c) * t)
                               + 1.0 * std::sin (juce::MathConstants<double>::twoPi * 4000.0 * t * t)
                               + 0.5 * (random.nextDouble() * 2.0 - 1.0);
            buffer.setSample (c, i, (float) value);
        }
    }
}

inline const std::vector<int> blockSizes { 64, 1, 17, 0, 64, 3 };
