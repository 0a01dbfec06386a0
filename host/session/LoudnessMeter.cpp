/*
 * Measures integrated loudness through a libebur128 state that State owns and frees once, when it
 * is destroyed. add copies each block into a reused interleaved buffer, the frame layout
 * libebur128 takes, and feeds it to the meter; getIntegratedLoudness reads the gated result. If
 * the state failed to initialise, meter is null: add then does nothing and the loudness reads
 * minus infinity.
 */
#include "LoudnessMeter.h"

#include <ebur128.h>

struct LoudnessMeter::State
{
    State (int numChannels, double sampleRate)
        : meter (ebur128_init ((unsigned int) numChannels, (unsigned long) std::lround (sampleRate), EBUR128_MODE_I))
    {
    }

    ~State()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }

    State (const State&) = delete;
    State& operator= (const State&) = delete;

    ebur128_state* meter;
};

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate)
    : state (std::make_unique<State> (numChannels, sampleRate))
{
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (state->meter == nullptr || numSamples <= 0)
        return;

    const auto numChannels = (size_t) buffer.getNumChannels();
    // Sample i of channel c lands at i * numChannels + c, so two channels of three frames become
    // L0 R0 L1 R1 L2 R2.
    interleaved.resize (numChannels * (size_t) numSamples);

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        const auto* source = buffer.getReadPointer ((int) channel);

        for (size_t i = 0; i < (size_t) numSamples; ++i)
            interleaved[i * numChannels + channel] = source[i];
    }

    ebur128_add_frames_float (state->meter, interleaved.data(), (size_t) numSamples);
}

double LoudnessMeter::getIntegratedLoudness() const
{
    double loudness = -HUGE_VAL;

    if (state->meter == nullptr || ebur128_loudness_global (state->meter, &loudness) != EBUR128_SUCCESS)
        return -HUGE_VAL;

    return loudness;
}

juce::String LoudnessMeter::format (double loudness)
{
    return std::isfinite (loudness) ? juce::String (loudness, 1) + " LUFS" : juce::String ("-inf LUFS");
}
