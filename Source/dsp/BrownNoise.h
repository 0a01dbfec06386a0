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
    void fillBuffer (float startValue) noexcept;

    float getNextSample() noexcept
    {
        refillIfUsedUp();

        if (! segmentNormalised)
            normaliseSegment();

        return noiseBuffer[readPosition++];
    }

    /** Hands out the next numSamples values without keeping them, as getNextSample would. */
    void skip (int numSamples) noexcept;

    float getMinValue() const noexcept { return minValue; }
    const std::vector<float>& getRawBuffer() const noexcept { return rawBuffer; }

private:
    static constexpr int bufferSize = 20000;
    static constexpr size_t segmentLength = bufferSize + 1;
    static constexpr float leak = 0.95f;

    /** Continues the integrator from the last raw value plus a uniform offset. Normalising
        waits until a sample of the segment is read: a silent noise setting never needs it. */
    void refillIfUsedUp() noexcept
    {
        if (readPosition == segmentLength)
        {
            integrate (random.nextFloat() + rawBuffer.back());
            readPosition = 0;
        }
    }

    void integrate (float startValue) noexcept;
    void normaliseSegment() noexcept;

    juce::Random random;
    std::vector<float> rawBuffer;
    std::vector<float> noiseBuffer;
    size_t readPosition = 0;
    float maxValue = 0.0f;
    float minValue = 0.0f;
    bool segmentNormalised = false;
};
