/*
 * Produces the segments that BrownNoise serves: integrate runs the leaky integrator over uniform
 * steps and records the lowest and highest values, and normaliseSegment then maps that range onto
 * plus and minus 0.8.
 */
#include "BrownNoise.h"

BrownNoise::BrownNoise()
    : BrownNoise (juce::Random())
{
}

BrownNoise::BrownNoise (juce::Random source)
    : random (source),
      rawBuffer (segmentLength),
      noiseBuffer (segmentLength)
{
    fillBuffer (random.nextFloat());
    readPosition = 0;
}

void BrownNoise::fillBuffer (float startValue) noexcept
{
    integrate (startValue);
    normaliseSegment();
}

void BrownNoise::integrate (float startValue) noexcept
{
    auto* raw = rawBuffer.data();
    auto previous = startValue;
    auto lowest = startValue, highest = startValue;
    raw[0] = startValue;

    // juce::Random::nextFloat written out, so that the generator runs in registers
    // beside the integrator instead of in a call that spills it; the seed goes back.
    auto seed = (std::uint64_t) random.getSeed();

    for (size_t i = 1; i < segmentLength; ++i)
    {
        seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
        const auto r = std::min ((float) (std::uint32_t) (seed >> 16) / 4294967296.0f,
                                 1.0f - std::numeric_limits<float>::epsilon());
        // Each step adds a uniform offset in [-1, 1): from previous 0.5 with r = 0.25, the result
        // is 0.5 + 0.475 - 1 = -0.025.
        previous = (2.0f * r + leak * previous) - 1.0f;
        raw[i] = previous;
        lowest = std::min (lowest, previous);
        highest = std::max (highest, previous);
    }

    // Writing the seed back keeps later nextFloat calls on the same sequence.
    random.setSeed ((juce::int64) seed);

    minValue = lowest;
    maxValue = highest;
    segmentNormalised = false;
}

void BrownNoise::normaliseSegment() noexcept
{
    for (size_t i = 0; i < segmentLength; ++i)
    {
        // The segment's lowest raw value maps to -0.8 and its highest to +0.8.
        const auto u = 2.0f * (rawBuffer[i] - minValue) / (maxValue - minValue) - 1.0f;
        noiseBuffer[i] = (float) ((double) u * 0.8);
    }

    segmentNormalised = true;
}

void BrownNoise::skip (int numSamples) noexcept
{
    while (numSamples > 0)
    {
        refillIfUsedUp();
        // Each step goes at most to the segment's end: skipping 5 from position 20000 takes 1,
        // refills, then takes 4, and never normalises.
        const auto step = std::min ((size_t) numSamples, segmentLength - readPosition);
        readPosition += step;
        numSamples -= (int) step;
    }
}
