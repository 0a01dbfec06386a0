#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Integrated loudness (ITU-R BS.1770, gated as EBU R 128 does) through libebur128. */
class LoudnessMeter
{
public:
    LoudnessMeter (int numChannels, double sampleRate);
    ~LoudnessMeter();

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    void add (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** In LUFS; minus infinity for silence or audio shorter than one gating block. */
    double getIntegratedLoudness() const;

    /** "-14.2 LUFS", or "-inf LUFS". */
    static juce::String format (double loudness);

private:
    struct State;

    std::unique_ptr<State> state;
    std::vector<float> interleaved;
};
