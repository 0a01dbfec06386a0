#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** Brown noise in segments: uniform white noise through a leaky integrator, computed
    20001 samples at a time and normalised per segment to a peak of +-0.8.
*/
class BrownNoise
{
public:
    /** Seeds the uniform source from the system. */
    BrownNoise();

    /** Uses the given uniform source, so a test can reproduce the stream. */
    explicit BrownNoise (juce::Random source);

    /** Regenerates the segment, starting the integrator at startValue. */
    void fillBuffer (float startValue);

    float getNextSample() noexcept
    {
        refillIfUsedUp();
        return noiseBuffer[readPosition++];
    }

    /** Hands out the next numSamples values without keeping them, as getNextSample would. */
    void skip (int numSamples) noexcept;

    float getMinValue() const noexcept  { return minValue; }
    float getMaxValue() const noexcept  { return maxValue; }
    const std::vector<float>& getRawBuffer() const noexcept  { return rawBuffer; }

private:
    /** Continues the integrator from the last raw value plus a uniform offset. */
    void refillIfUsedUp() noexcept
    {
        if (readPosition == noiseBuffer.size())
        {
            fillBuffer (random.nextFloat() + rawBuffer.back());
            readPosition = 0;
        }
    }

    juce::Random random;
    std::vector<float> rawBuffer;
    std::vector<float> noiseBuffer;
    size_t readPosition = 0;
    float maxValue = 0.0f;
    float minValue = 0.0f;
    static constexpr int bufferSize = 20000;
    static constexpr float leak = 0.95f;
};
