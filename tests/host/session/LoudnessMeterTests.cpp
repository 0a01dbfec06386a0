#include "LoudnessMeter.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> makeSine (double frequency, float amplitude, double seconds)
{
    juce::AudioBuffer<float> sine (2, (int) (rate * seconds));

    for (int channel = 0; channel < sine.getNumChannels(); ++channel)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (channel, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    return sine;
}
}

TEST (LoudnessMeterTests, SineAt997HzReadsAsTheStandardDefinesIt)
{
    // BS.1770 weights 997 Hz at unity: a sine of peak A on both channels of a stereo pair
    // is 20 log10 (A) LUFS, on one channel 3.01 dB less; silence gates out entirely.
    for (const auto amplitude : { 1.0f, 0.1f, 0.01f })
    {
        const auto sine = makeSine (997.0, amplitude, 5.0);
        LoudnessMeter both (2, rate);
        both.add (sine, sine.getNumSamples());
        EXPECT_NEAR (both.getIntegratedLoudness(), 20.0 * std::log10 (amplitude), 0.05) << amplitude;

        auto leftOnly = sine;
        leftOnly.clear (1, 0, leftOnly.getNumSamples());
        LoudnessMeter one (2, rate);
        one.add (leftOnly, leftOnly.getNumSamples());
        EXPECT_NEAR (one.getIntegratedLoudness(), 20.0 * std::log10 (amplitude) - 3.01, 0.05) << amplitude;
    }

    juce::AudioBuffer<float> silence (2, (int) rate * 2);
    silence.clear();
    LoudnessMeter quiet (2, rate);
    quiet.add (silence, silence.getNumSamples());
    EXPECT_EQ (LoudnessMeter::format (quiet.getIntegratedLoudness()), "-inf LUFS");
}
