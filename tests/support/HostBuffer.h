#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

/** A host's buffer whose channels are separate allocations of exactly the block length,
    so that a read or write past the end of any one channel reaches the sanitizer. */
class HostBuffer
{
public:
    /** Fills every channel with uniform noise within +-1. */
    HostBuffer (int numChannels, int numSamples, juce::Random& random)
        : channels (makeChannels (numChannels, numSamples, random)),
          pointers (pointersTo (channels)),
          buffer (pointers.data(), numChannels, numSamples)
    {
    }

    juce::AudioBuffer<float>& get() noexcept { return buffer; }

private:
    static std::vector<std::unique_ptr<float[]>> makeChannels (int numChannels, int numSamples, juce::Random& random)
    {
        std::vector<std::unique_ptr<float[]>> result;

        for (int c = 0; c < numChannels; ++c)
        {
            result.push_back (std::make_unique<float[]> ((size_t) numSamples));

            for (int i = 0; i < numSamples; ++i)
                result.back()[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
        }

        return result;
    }

    static std::vector<float*> pointersTo (const std::vector<std::unique_ptr<float[]>>& data)
    {
        std::vector<float*> result;

        for (const auto& channel : data)
            result.push_back (channel.get());

        return result;
    }

    std::vector<std::unique_ptr<float[]>> channels;
    std::vector<float*> pointers;
    juce::AudioBuffer<float> buffer;
};

/** Every sample finite and within +-limit; the failure names the first one that is not. */
inline testing::AssertionResult isFiniteAndWithin (const juce::AudioBuffer<float>& buffer, float limit)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (const auto x = buffer.getSample (c, i); ! (std::abs (x) <= limit))
                return testing::AssertionFailure() << "sample " << i << " of channel " << c << " is " << x;

    return testing::AssertionSuccess();
}
