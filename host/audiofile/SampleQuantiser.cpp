/*
 * Scales float samples to integer steps, optionally dithers, rounds and clips them, and derives a
 * repeatable seed from text.
 */
#include "SampleQuantiser.h"

// For 16 bits: shift 16 and steps 32768, so values are clipped to -32768..32767 and then moved to
// the top 16 bits.
SampleQuantiser::SampleQuantiser (int bitDepth, bool ditherWanted, juce::int64 seed, int numChannels)
    : shift (32 - bitDepth),
      steps ((double) (1LL << (bitDepth - 1))),
      lowest (-steps),
      highest (steps - 1.0),
      dither (ditherWanted)
{
    jassert (bitDepth >= 8 && bitDepth <= 32);

    for (int channel = 0; channel < numChannels; ++channel)
        randoms.emplace_back (seed + channel);
}

void SampleQuantiser::process (int channel, const float* source, int* destination, int numSamples)
{
    // Each channel's generator carries on from call to call, so blocks of any size draw the same
    // sequence.
    auto& random = randoms[(size_t) channel];

    for (int i = 0; i < numSamples; ++i)
    {
        auto value = (double) source[i] * steps;

        // The difference of two uniform values is triangular, one step either side.
        if (dither)
            value += random.nextDouble() - random.nextDouble();

        // NaN becomes 0, and halves round up: 2.5 goes to 3 and -2.5 to -2. At 16 bits, 1.0 gives
        // 32768, which is clipped to 32767.
        const auto rounded = std::isnan (value) ? 0.0 : juce::jlimit (lowest, highest, std::floor (value + 0.5));
        destination[i] = (int) ((juce::int64) rounded * (1LL << shift));
    }
}

juce::int64 SampleQuantiser::seedFor (const juce::String& text)
{
    // FNV-1a over the UTF-8 bytes.
    juce::uint64 hash = 14695981039346656037ull;

    for (auto* c = text.toRawUTF8(); *c != '\0'; ++c)
        hash = (hash ^ (juce::uint8) *c) * 1099511628211ull;

    // Dropping the top bit keeps the seed non-negative.
    return (juce::int64) (hash >> 1);
}
