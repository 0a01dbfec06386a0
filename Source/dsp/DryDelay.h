#pragma once

#include <vector>

/** Delays the dry copy by the latency of the oversampled wet path, so that the mix adds
    the two in step. Whole samples come from a short history; the fraction from a
    first-order Thiran allpass, which keeps the level flat at every frequency.
*/
class DryDelay
{
public:
    /** Makes room for numChannels channels and delays of up to maximumDelay samples. */
    void prepare (int numChannels, float maximumDelay);

    /** Clears the history. */
    void reset() noexcept;

    /** The delay of the following blocks, in samples; 0 passes the samples unchanged. */
    void setDelay (float delayInSamples) noexcept;

    /** Records one block of one channel and, with a delay set, replaces it by the delayed signal. */
    void process (float* samples, int numSamples, int channel) noexcept;

    /** process for channels 0 and 1 in one pass: the two allpass recursions then overlap
        instead of waiting on each other. */
    void processPair (float* left, float* right, int numSamples) noexcept;

private:
    void clearNonFiniteValues (int channel) noexcept;

    std::vector<float> history;
    std::vector<int> writeIndex;
    std::vector<float> lastOutput;
    int size = 0;
    int wholeSamples = 0;
    float allpassCoefficient = 0.0f;
    bool hasFraction = false;
};
