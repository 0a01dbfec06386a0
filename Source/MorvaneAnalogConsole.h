#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

/** One second-order section in transposed direct form II, run in double precision: the
    high-pass poles lie so close to z = 1 that float rounding would be heard as noise and
    drift. It owns its coefficients and state by value, so a redesign never allocates and
    the channel loop can keep both in registers.
*/
struct ConsoleFilter
{
    /** b0, b1, b2, a1, a2, normalised by a0. The default passes the signal unchanged. */
    std::array<double, 5> coefficients { 1.0, 0.0, 0.0, 0.0, 0.0 };
    std::array<double, 2> state {};

    /** Takes raw b0, b1, b2, a0, a1, a2 and normalises them as JUCE's coefficient objects do. */
    void setCoefficients (const std::array<double, 6>& raw) noexcept;
    void reset() noexcept { state = {}; }

    double processSample (double sample) noexcept
    {
        const auto& c = coefficients;
        const auto output = (c[0] * sample) + state[0];
        state[0] = (c[1] * sample) - (c[3] * output) + state[1];
        state[1] = (c[2] * sample) - (c[4] * output);
        return output;
    }
};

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
