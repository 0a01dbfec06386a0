#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "SaturationCurve.h"
#include "StereoOversampler.h"

/** The saturation stage at the oversampled rate, on the interleaved (left, right) frames
    of a StereoOversampler, four lanes at a time with fastTanh.

    The type value advances once per sample through all of the left channel, then all of
    the right, as the stage at the host rate advances it. During a type ramp the two
    channels therefore need different types for the same frame, so the types of the
    ramped samples are drawn first, channel by channel, and applied lane by lane.
*/
class StereoSaturator
{
public:
    /** Allocates for blocks of up to maximumFrames frames. */
    void prepare (int maximumFrames);

    /** Shapes numFrames frames (an even number) in place. numChannels (1 or 2) is how
        many channels advance the type: with one, the right lanes are left over. */
    void process (float* frames, int numFrames, int numChannels, juce::SmoothedValue<float>& type) noexcept;

    /** Oversamples numSamples host samples in place (right may be null), shapes them as
        process does and filters them back down. With the type settled, all three run in
        one pass through the oversampler. */
    void processOversampled (StereoOversampler& oversampler, float* left, float* right, int numSamples,
                             int numChannels, juce::SmoothedValue<float>& type) noexcept;

private:
    /** Saturates numSamples samples (a multiple of four) in place with one curve. */
    void saturateSamples (float* samples, int numSamples, saturation::Curve curve) const noexcept;

    std::array<std::vector<saturation::Curve>, 2> rampCurves;
    bool hasAvx2 = false, hasAvx512 = false;
};
