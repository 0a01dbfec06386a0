/*
 * Generates brown noise a segment at a time: a leaky integrator over uniform noise fills a raw
 * buffer of bufferSize + 1 values, which is rescaled to a peak of 0.8 for playback, and each
 * refill starts from the previous segment's last raw value.
 */
#include "BrownNoise.h"
#include <algorithm>

BrownNoise::BrownNoise()
    : BrownNoise (juce::Random())
{
}

BrownNoise::BrownNoise (juce::Random source)
    : random (source)
{
    // Capacity for a whole segment up front, so later refills on the audio thread never allocate.
    rawBuffer.reserve ((size_t) bufferSize + 1);
    noiseBuffer.reserve ((size_t) bufferSize + 1);
    fillBuffer (random.nextFloat());
    readPosition = 0;
}

void BrownNoise::fillBuffer (float startValue)
{
    rawBuffer.clear();
    noiseBuffer.clear();

    rawBuffer.push_back (startValue);

    for (int i = 0; i < bufferSize; ++i)
    {
        const auto r = random.nextFloat();
        // Maps r from 0..1 to -1..1 and adds 0.95 of the previous value; e.g. previous 2.0 and r
        // 0.75 give 1.5 + 1.9 - 1 = 2.4.
        rawBuffer.push_back ((2.0f * r + leak * rawBuffer.back()) - 1.0f);
    }

    const auto [minimum, maximum] = std::minmax_element (rawBuffer.begin(), rawBuffer.end());
    minValue = *minimum;
    maxValue = *maximum;

    for (const auto v : rawBuffer)
    {
        // The segment's minimum maps to -1 and its maximum to +1, so after the 0.8 scale every
        // sample lies within -0.8..0.8.
        const auto u = 2.0f * (v - minValue) / (maxValue - minValue) - 1.0f;
        noiseBuffer.push_back ((float) ((double) u * 0.8));
    }
}

void BrownNoise::skip (int numSamples) noexcept
{
    while (numSamples > 0)
    {
        refillIfUsedUp();
        // Advances by at most what remains of the current segment, refilling between segments as
        // getNextSample would.
        const auto step = std::min ((size_t) numSamples, noiseBuffer.size() - readPosition);
        readPosition += step;
        numSamples -= (int) step;
    }
}
