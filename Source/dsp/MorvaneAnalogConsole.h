#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include "ConsoleFilter.h"

/** The console channel model: the per-channel and per-type data of the emulated
    72-channel console and the seven filters of each side.
*/
template <typename SampleType>
class Morvane
{
public:
    static constexpr int numChannels = 72;
    static constexpr int numTypeEntries = 10;
    using ChannelTable = std::array<float, numChannels>;
    using TypeArray = std::array<float, numTypeEntries>;

    Morvane();

    /** Sets the rate the filters are designed for and clears every filter state. */
    void prepare (double newSampleRate) noexcept;

    /** Clears every filter state. */
    void reset() noexcept;

    /** False once a non-finite sample has passed through a filter. */
    bool statesAreFinite() const noexcept;

    /** Designs all fourteen filters for the pair and type, unless they are designed already. */
    void updateEQCurves (int pairIndex, int typeIndex) noexcept;

    /** Runs one block of one side through its seven filters and the level trim of
        table entry trimIndex. */
    void processLeft (SampleType* samples, int numSamples, int trimIndex) noexcept;
    void processRight (SampleType* samples, int numSamples, int trimIndex) noexcept;

    /** Runs both sides at once, left in one SIMD lane and right in the other, sample by
        sample as processLeft and processRight would. */
    void processPair (SampleType* left, SampleType* right, int numSamples,
                      int leftTrimIndex, int rightTrimIndex) noexcept;

    /** Reads a per-channel table; an index outside it reads 0. */
    static float tableEntry (const ChannelTable& table, int index) noexcept;

    const ChannelTable levelTrimDb, highPassFrequency, highShelfFrequency, highShelfQ, highShelfGain;

    const TypeArray peak1Frequency, peak1Q, peak1Gain,
        peak2Frequency, peak2Q, peak2Gain,
        peak3Frequency, peak3Q, peak3Gain,
        peak4Frequency, peak4Q, peak4Gain,
        peak5Frequency, peak5Q, peak5Gain;

    ConsoleFilter highPassLeft, highPassRight,
        highShelfLeft, highShelfRight,
        peak1Left, peak1Right,
        peak2Left, peak2Right,
        peak3Left, peak3Right,
        peak4Left, peak4Right,
        peak5Left, peak5Right;

private:
    std::array<ConsoleFilter*, 14> filters() noexcept;
    std::array<ConsoleFilter*, 7> leftChain() noexcept;
    std::array<ConsoleFilter*, 7> rightChain() noexcept;
    void design (int pairIndex, int typeIndex) noexcept;
    void processSide (std::array<ConsoleFilter*, 7> chain, SampleType* samples, int numSamples, int trimIndex) noexcept;
    double designFrequency (float frequency) const noexcept;

    double sampleRate = 44100.0;

    // The designs depend only on these three; a block that repeats them keeps its coefficients.
    int designedPair = -1, designedType = -1;
    double designedSampleRate = 0.0;
};
