#pragma once

#include <juce_dsp/juce_dsp.h>
#include "Float4.h"

/** Oversampling by 2, 4, 8 or 16 in cascaded 2x stages with the half-band polyphase IIR
    filters of juce::dsp::Oversampling at maximum quality (designed by JUCE's own design
    function, run with the same arithmetic and the same snapping of tiny states to zero
    at the end of each block), for one or two channels at once.

    Both channels and both polyphase branches of a stage share one Float4, so one pass
    does the work of four scalar filters. The stages run host sample by host sample
    rather than stage by stage, which lets the recursions of different stages overlap.
    The oversampled signal sits in one buffer as interleaved frames (left, right).
*/
class StereoOversampler
{
public:
    /** numStages from 1 (2x) to 4 (16x). */
    explicit StereoOversampler (int numStages);

    /** Allocates for blocks of up to maximumBlockSize host samples and clears the states. */
    void prepare (int maximumBlockSize);

    void reset() noexcept;

    int getFactor() const noexcept                  { return 1 << (int) stages.size(); }

    /** The filters' delay in host samples, as juce::dsp::Oversampling reports it
        without its integer-latency option. */
    float getLatencyInSamples() const noexcept      { return latency; }

    /** Filters up one block of numSamples; right may be null for a mono signal. The
        result is getFactor() * numSamples frames in getOversampledFrames(). */
    void processSamplesUp (const float* left, const float* right, int numSamples) noexcept;

    /** Interleaved left and right samples at the oversampled rate. */
    float* getOversampledFrames() noexcept          { return frames.data(); }

    /** Filters the oversampled frames down into numSamples host samples; right may be null. */
    void processSamplesDown (float* left, float* right, int numSamples) noexcept;

private:
    /** One 2x stage. Lanes are { left direct, right direct, left delayed, right delayed }:
        the delayed branch, which has one allpass fewer when the count is odd, is padded
        with an allpass of coefficient 1, which passes its input exactly. */
    struct Stage
    {
        std::vector<Float4> upCoefficients, upStates, downCoefficients, downStates;
        Float4 downDelay;

        Float4 up (Float4 input) noexcept;
        Float4 down (Float4 input) noexcept;
    };

    template <int NumStages>
    void upAll (const float* left, const float* right, int numSamples) noexcept;

    template <int Level, int NumStages>
    void upFrom (Float4 input, float*& output) noexcept;

    template <int NumStages>
    void downAll (float* left, float* right, int numSamples) noexcept;

    template <int Level, int NumStages>
    Float4 downTo (const float*& input) noexcept;

    static void snapToZero (std::vector<Float4>& states) noexcept;

    std::vector<Stage> stages;
    std::vector<float> frames;
    float latency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoOversampler)
};
