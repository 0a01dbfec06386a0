#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

/** What hosts get wrong, shared by the misuse tests in-process and through the bundle:
    odd rates, maximum block sizes, and block lengths from none to far past the maximum. */
namespace misuse
{
/** A layout, and how many channels the host's buffer has for it. */
struct Layout
{
    const char* name;
    juce::AudioChannelSet set;
    int bufferChannels;
};

inline constexpr double sampleRates[] = { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
inline constexpr int maximumBlocks[] = { 1, 64, 512, 4096 };

inline std::array<int, 5> blockLengths (int maximum)
{
    return { 0, 1, maximum, maximum + 1, 4 * maximum };
}
}
