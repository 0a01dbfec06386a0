/*
 * The console model for one channel pair. It holds per-channel tables of trim, high-pass and
 * high-shelf settings, plus per-type tables for five peak filters. updateEQCurves designs the
 * fourteen biquad sections for a pair and type with JUCE's IIR coefficient makers. It skips the
 * design when the pair, type and sample rate all match the last design. processLeft, processRight
 * and processPair run each side through high-pass, high shelf and peaks 1 to 5, in that order,
 * then apply the channel's level trim. Coefficients and state live in the ConsoleFilter members.
 * Processing copies them locally and writes only the state back. Call prepare first, then
 * updateEQCurves, before processing.
 */
#include "MorvaneAnalogConsole.h"
#include "Double2.h"
#include <juce_dsp/juce_dsp.h>

namespace
{
using ChannelTable = Morvane<float>::ChannelTable;
using TypeArray = Morvane<float>::TypeArray;

// clang-format off
// Entry i belongs to console channel i + 1; a pair k uses entries 2k (left) and 2k + 1 (right).
constexpr ChannelTable levelTrimDbTable {
    -0.23f, -0.07f, -0.1f, -0.2f, 0.14f, 0.2f, 0.06f, -0.08f,
    -0.22f, 0.04f, -0.03f, 0.1f, -0.14f, -0.11f, -0.08f, -0.15f,
    0.06f, -0.06f, -0.29f, 0.07f, -0.01f, 0.27f, 0.23f, 0.23f,
    0.15f, -0.13f, 0.09f, 0.03f, -0.01f, 0.28f, -0.12f, 0.13f,
    -0.18f, -0.09f, 0.29f, -0.16f, -0.01f, -0.22f, -0.1f, -0.26f,
    -0.19f, -0.1f, -0.23f, -0.06f, -0.1f, 0.29f, 0.05f, 0.16f,
    -0.1f, 0.29f, -0.11f, -0.12f, 0.22f, -0.04f, -0.0f, 0.28f,
    0.28f, 0.2f, 0.29f, -0.14f, -0.23f, 0.29f, -0.1f, -0.3f,
    -0.2f, -0.09f, 0.22f, -0.23f, 0.05f, 0.04f, -0.19f, 0.18f
};

// High-pass corner frequencies in Hz, indexed like levelTrimDb.
constexpr ChannelTable highPassFrequencyTable {
    5.01f, 15.88f, 14.77f, 17.97f, 6.58f, 12.32f, 6.34f, 8.21f,
    15.97f, 5.33f, 17.88f, 16.52f, 13.38f, 5.43f, 15.83f, 9.44f,
    6.42f, 19.8f, 10.49f, 7.69f, 5.39f, 5.28f, 7.6f, 12.96f,
    12.6f, 12.86f, 17.1f, 7.09f, 18.96f, 11.7f, 9.01f, 14.14f,
    17.38f, 17.68f, 19.41f, 12.26f, 13.55f, 10.44f, 11.83f, 7.59f,
    8.28f, 9.29f, 6.84f, 7.97f, 11.81f, 16.62f, 19.86f, 17.7f,
    18.45f, 18.12f, 18.05f, 19.52f, 13.69f, 16.85f, 9.21f, 12.45f,
    9.4f, 5.13f, 8.8f, 13.68f, 18.15f, 9.95f, 17.85f, 19.29f,
    13.08f, 5.88f, 14.85f, 16.97f, 18.48f, 7.37f, 10.95f, 19.09f
};

// High-shelf corner frequencies in Hz. designFrequency caps them below Nyquist.
constexpr ChannelTable highShelfFrequencyTable {
    13625.44f, 13213.3f, 12287.97f, 13706.29f, 13520.47f, 12550.9f, 12343.51f, 12399.01f,
    12084.99f, 12037.63f, 14335.37f, 13238.58f, 14882.42f, 12811.29f, 12518.44f, 14957.88f,
    14288.09f, 12559.14f, 13649.4f, 12577.68f, 12440.41f, 13459.55f, 12147.17f, 12028.06f,
    13641.96f, 13155.08f, 13910.96f, 14661.21f, 13840.42f, 12832.25f, 12865.68f, 12664.22f,
    12267.81f, 13653.98f, 13777.55f, 14615.83f, 12636.3f, 12260.25f, 14016.49f, 12447.92f,
    12517.64f, 13206.18f, 12627.13f, 14322.5f, 12616.58f, 13941.73f, 14425.11f, 12989.04f,
    13519.69f, 13177.94f, 14330.94f, 12202.02f, 13120.49f, 12577.59f, 14957.44f, 14126.87f,
    14714.59f, 14842.34f, 12349.78f, 14573.25f, 13394.85f, 12919.99f, 12902.96f, 14699.7f,
    12408.34f, 14803.86f, 12115.11f, 14254.56f, 14056.12f, 14183.32f, 13387.26f, 14940.63f
};

// High-shelf Q for each channel.
constexpr ChannelTable highShelfQTable {
    0.68f, 0.72f, 0.58f, 0.79f, 0.75f, 0.74f, 0.79f, 0.73f,
    0.79f, 0.75f, 0.67f, 0.62f, 0.65f, 0.59f, 0.54f, 0.5f,
    0.74f, 0.73f, 0.53f, 0.52f, 0.66f, 0.51f, 0.72f, 0.66f,
    0.69f, 0.79f, 0.65f, 0.58f, 0.8f, 0.68f, 0.64f, 0.75f,
    0.72f, 0.55f, 0.6f, 0.65f, 0.64f, 0.71f, 0.69f, 0.79f,
    0.6f, 0.51f, 0.72f, 0.73f, 0.55f, 0.55f, 0.69f, 0.63f,
    0.68f, 0.73f, 0.63f, 0.53f, 0.54f, 0.64f, 0.78f, 0.68f,
    0.59f, 0.7f, 0.56f, 0.79f, 0.52f, 0.57f, 0.8f, 0.64f,
    0.52f, 0.51f, 0.67f, 0.8f, 0.79f, 0.62f, 0.65f, 0.55f
};

// makeHighShelf takes its gain as a linear factor, so 1.0 leaves the shelf flat and 0.95 cuts it
// by about 0.45 dB.
constexpr ChannelTable highShelfGainTable {
    1.02f, 1.04f, 0.96f, 0.98f, 1.0f, 1.0f, 1.04f, 1.03f,
    1.04f, 0.97f, 0.99f, 0.97f, 1.02f, 0.98f, 1.01f, 1.03f,
    0.99f, 0.99f, 1.02f, 1.04f, 0.97f, 0.95f, 1.04f, 0.99f,
    1.03f, 0.96f, 1.04f, 0.95f, 1.03f, 0.96f, 0.97f, 1.0f,
    0.96f, 0.96f, 1.01f, 0.95f, 1.04f, 1.02f, 1.01f, 0.98f,
    1.0f, 1.0f, 1.04f, 1.01f, 0.97f, 1.01f, 1.0f, 1.0f,
    1.02f, 0.96f, 1.05f, 0.96f, 1.04f, 1.0f, 1.04f, 1.03f,
    0.96f, 0.99f, 1.0f, 1.02f, 1.0f, 0.98f, 1.03f, 0.97f,
    0.99f, 1.02f, 0.96f, 1.0f, 1.01f, 0.96f, 0.97f, 0.95f
};

// Elements 0 to 4 serve the left side for the types S, N, A, W, T; elements 5 to 9 the right side.
constexpr TypeArray peak1FrequencyTable { 90.0f, 100.0f, 85.0f, 92.0f, 87.0f, 89.0f, 96.0f, 90.0f, 88.0f, 89.0f };
// Each peak has a Q and a gain table in the same ten-element layout as its frequency table; the
// gains are linear factors.
constexpr TypeArray peak1QTable         { 0.6f, 0.3f, 0.5f, 0.4f, 0.8f, 0.61f, 0.32f, 0.51f, 0.43f, 0.82f };
constexpr TypeArray peak1GainTable      { 1.0f, 1.1f, 1.0f, 1.04f, 1.0f, 1.0f, 1.11f, 1.03f, 1.02f, 1.02f };
constexpr TypeArray peak2FrequencyTable { 240.0f, 238.0f, 243.0f, 246.0f, 250.0f, 242.0f, 237.0f, 241.0f, 244.0f, 246.0f };
constexpr TypeArray peak2QTable         { 0.58f, 0.32f, 0.49f, 0.43f, 0.86f, 0.6f, 0.31f, 0.52f, 0.42f, 0.89f };
constexpr TypeArray peak2GainTable      { 1.0f, 1.0f, 1.03f, 0.97f, 0.95f, 1.0f, 0.99f, 1.04f, 0.99f, 0.93f };
constexpr TypeArray peak3FrequencyTable { 1200.0f, 1250.0f, 1227.0f, 1203.0f, 1244.0f, 1208.0f, 1243.0f, 1235.0f, 1260.0f, 1228.0f };
constexpr TypeArray peak3QTable         { 0.61f, 0.26f, 0.51f, 0.36f, 0.75f, 0.59f, 0.28f, 0.53f, 0.39f, 0.71f };
constexpr TypeArray peak3GainTable      { 1.0f, 1.0f, 0.96f, 1.0f, 1.03f, 1.0f, 1.1f, 0.92f, 1.02f, 1.0f };
constexpr TypeArray peak4FrequencyTable { 2820.0f, 2886.0f, 2750.0f, 2831.0f, 2896.0f, 2814.0f, 2874.0f, 2833.0f, 2898.0f, 2912.0f };
constexpr TypeArray peak4QTable         { 0.63f, 0.31f, 0.53f, 0.37f, 0.82f, 0.61f, 0.3f, 0.56f, 0.33f, 0.8f };
constexpr TypeArray peak4GainTable      { 1.05f, 1.08f, 1.0f, 0.95f, 1.12f, 1.05f, 1.08f, 1.0f, 0.95f, 1.12f };
constexpr TypeArray peak5FrequencyTable { 8899.0f, 8030.0f, 7986.0f, 8111.0f, 8382.0f, 8595.0f, 8673.0f, 7682.0f, 8036.0f, 8442.0f };
constexpr TypeArray peak5QTable         { 0.59f, 0.3f, 0.47f, 0.42f, 0.76f, 0.57f, 0.33f, 0.49f, 0.4f, 0.75f };
constexpr TypeArray peak5GainTable      { 1.0f, 1.13f, 1.0f, 0.98f, 1.02f, 1.0f, 1.12f, 1.02f, 0.99f, 1.06f };
// clang-format on
}

//==============================================================================
template <typename SampleType>
Morvane<SampleType>::Morvane()
    : levelTrimDb (levelTrimDbTable),
      highPassFrequency (highPassFrequencyTable),
      highShelfFrequency (highShelfFrequencyTable),
      highShelfQ (highShelfQTable),
      highShelfGain (highShelfGainTable),
      peak1Frequency (peak1FrequencyTable), peak1Q (peak1QTable), peak1Gain (peak1GainTable),
      peak2Frequency (peak2FrequencyTable), peak2Q (peak2QTable), peak2Gain (peak2GainTable),
      peak3Frequency (peak3FrequencyTable), peak3Q (peak3QTable), peak3Gain (peak3GainTable),
      peak4Frequency (peak4FrequencyTable), peak4Q (peak4QTable), peak4Gain (peak4GainTable),
      peak5Frequency (peak5FrequencyTable), peak5Q (peak5QTable), peak5Gain (peak5GainTable)
{
}

// Returns all fourteen sections, left and right alternating. reset and statesAreFinite use it to
// reach every section.
template <typename SampleType>
std::array<ConsoleFilter*, 14> Morvane<SampleType>::filters() noexcept
{
    return { &highPassLeft, &highPassRight, &highShelfLeft, &highShelfRight,
             &peak1Left, &peak1Right, &peak2Left, &peak2Right, &peak3Left, &peak3Right,
             &peak4Left, &peak4Right, &peak5Left, &peak5Right };
}

// leftChain and rightChain list the sections in processing order. processPair pairs element f of
// one chain with element f of the other, so both chains must keep the same order.
template <typename SampleType>
std::array<ConsoleFilter*, 7> Morvane<SampleType>::leftChain() noexcept
{
    return { &highPassLeft, &highShelfLeft, &peak1Left, &peak2Left, &peak3Left, &peak4Left, &peak5Left };
}

template <typename SampleType>
std::array<ConsoleFilter*, 7> Morvane<SampleType>::rightChain() noexcept
{
    return { &highPassRight, &highShelfRight, &peak1Right, &peak2Right, &peak3Right, &peak4Right, &peak5Right };
}

template <typename SampleType>
void Morvane<SampleType>::prepare (double newSampleRate) noexcept
{
    // Changing sampleRate makes it differ from designedSampleRate, so the next updateEQCurves
    // designs again.
    sampleRate = newSampleRate;
    reset();
}

template <typename SampleType>
void Morvane<SampleType>::reset() noexcept
{
    for (auto* filter : filters())
        filter->reset();
}

template <typename SampleType>
bool Morvane<SampleType>::statesAreFinite() const noexcept
{
    // filters() is non-const, so this casts away const; the loop only reads the state.
    for (const auto* filter : const_cast<Morvane*> (this)->filters())
        for (const auto value : filter->state)
            if (! std::isfinite (value))
                return false;

    return true;
}

template <typename SampleType>
float Morvane<SampleType>::tableEntry (const ChannelTable& table, int index) noexcept
{
    // An out-of-range index reads 0. For levelTrimDb that means 0 dB, a gain of 1.
    return juce::isPositiveAndBelow (index, numChannels) ? table[(size_t) index] : 0.0f;
}

template <typename SampleType>
void Morvane<SampleType>::updateEQCurves (int pairIndex, int typeIndex) noexcept
{
    // designedPair starts at -1, so the first call always designs. exactlyEqual makes any change
    // of rate, however small, trigger a new design.
    if (pairIndex == designedPair && typeIndex == designedType
        && juce::exactlyEqual (sampleRate, designedSampleRate))
        return;

    design (pairIndex, typeIndex);
    designedPair = pairIndex;
    designedType = typeIndex;
    designedSampleRate = sampleRate;
}

template <typename SampleType>
double Morvane<SampleType>::designFrequency (float frequency) const noexcept
{
    // Below about 33 kHz the upper shelf and peak corners reach Nyquist, where these
    // designs turn unstable; keep them just under it. Rates from 44.1 kHz up never clamp.
    return juce::jmin ((double) frequency, 0.45 * sampleRate);
}

template <typename SampleType>
void Morvane<SampleType>::design (int pairIndex, int typeIndex) noexcept
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<double>;

    // The negated comparison also rejects a NaN rate, and the old coefficients stay in place.
    if (! (sampleRate > 0.0))
        return;

    // Pair k uses entries 2k and 2k + 1, so pair 35 reads entries 70 and 71. A pair outside 0..35
    // reads 0 from every table.
    const auto leftIndex = 2 * pairIndex;
    const auto rightIndex = leftIndex + 1;

    // The first section of a sixth-order Butterworth high-pass: Q = 1 / (2 cos (pi / 12)).
    const auto highPassQ = 1.0 / (2.0 * std::cos (juce::MathConstants<double>::pi / 12.0));
    // highPassQ comes to about 0.518, the same for every channel. Only the corner frequency
    // varies.
    const auto highPass = [&] (int index) {
        return Designs::makeHighPass (sampleRate, designFrequency (tableEntry (highPassFrequency, index)), highPassQ);
    };

    // Q and gain come straight from the tables. Only the frequency is capped.
    const auto highShelf = [&] (int index) {
        return Designs::makeHighShelf (sampleRate,
                                       designFrequency (tableEntry (highShelfFrequency, index)),
                                       (double) tableEntry (highShelfQ, index),
                                       (double) tableEntry (highShelfGain, index));
    };

    highPassLeft.setCoefficients (highPass (leftIndex));
    highPassRight.setCoefficients (highPass (rightIndex));
    highShelfLeft.setCoefficients (highShelf (leftIndex));
    highShelfRight.setCoefficients (highShelf (rightIndex));

    // A type outside 0..4 is clamped to the nearest end. For example, typeIndex 7 uses element 4
    // on the left and element 9 on the right.
    const auto t = (size_t) juce::jlimit (0, 4, typeIndex);

    const auto peak = [&] (const TypeArray& frequency, const TypeArray& q, const TypeArray& gain, size_t element) {
        return Designs::makePeakFilter (sampleRate, designFrequency (frequency[element]), (double) q[element], (double) gain[element]);
    };

    // The left section reads element t and the right section element t + 5 of the same tables.
    peak1Left.setCoefficients (peak (peak1Frequency, peak1Q, peak1Gain, t));
    peak1Right.setCoefficients (peak (peak1Frequency, peak1Q, peak1Gain, t + 5));
    peak2Left.setCoefficients (peak (peak2Frequency, peak2Q, peak2Gain, t));
    peak2Right.setCoefficients (peak (peak2Frequency, peak2Q, peak2Gain, t + 5));
    peak3Left.setCoefficients (peak (peak3Frequency, peak3Q, peak3Gain, t));
    peak3Right.setCoefficients (peak (peak3Frequency, peak3Q, peak3Gain, t + 5));
    peak4Left.setCoefficients (peak (peak4Frequency, peak4Q, peak4Gain, t));
    peak4Right.setCoefficients (peak (peak4Frequency, peak4Q, peak4Gain, t + 5));
    peak5Left.setCoefficients (peak (peak5Frequency, peak5Q, peak5Gain, t));
    peak5Right.setCoefficients (peak (peak5Frequency, peak5Q, peak5Gain, t + 5));
}

template <typename SampleType>
void Morvane<SampleType>::processLeft (SampleType* samples, int numSamples, int trimIndex) noexcept
{
    processSide (leftChain(), samples, numSamples, trimIndex);
}

template <typename SampleType>
void Morvane<SampleType>::processRight (SampleType* samples, int numSamples, int trimIndex) noexcept
{
    processSide (rightChain(), samples, numSamples, trimIndex);
}

template <typename SampleType>
void Morvane<SampleType>::processSide (std::array<ConsoleFilter*, 7> chain, SampleType* samples,
                                       int numSamples, int trimIndex) noexcept
{
    // The trim is applied once per sample after all seven sections. For example, -0.23 dB gives a
    // gain of about 0.974.
    const auto trimGain = (double) juce::Decibels::decibelsToGain (tableEntry (levelTrimDb, trimIndex));

    // Local copies keep all seven sections in registers for the whole block.
    std::array<ConsoleFilter, 7> local;
    // Copies whole sections, coefficients and state together, so the inner loop does not reach
    // back through the pointers.
    for (size_t f = 0; f < local.size(); ++f)
        local[f] = *chain[f];

    for (int i = 0; i < numSamples; ++i)
    {
        // Filtering runs in double, and the result is rounded back to SampleType only after the
        // trim.
        auto x = (double) samples[i];

        for (auto& filter : local)
            x = filter.processSample (x);

        samples[i] = (SampleType) (x * trimGain);
    }

    // Only the state returns to the members. The coefficients were not changed by processing.
    for (size_t f = 0; f < local.size(); ++f)
        chain[f]->state = local[f].state;
}

template <typename SampleType>
void Morvane<SampleType>::processPair (SampleType* left, SampleType* right, int numSamples,
                                       int leftTrimIndex, int rightTrimIndex) noexcept
{
    // One biquad for both sides: five coefficients and two state values, each packed as a left
    // lane and a right lane.
    struct Section
    {
        std::array<Double2, 5> coefficients;
        std::array<Double2, 2> state;
    };

    const auto trimGain = [] (const ChannelTable& table, int index) {
        return (double) juce::Decibels::decibelsToGain (tableEntry (table, index));
    };

    // Each side has its own trim, so the two lanes can hold different gains.
    const auto trim = Double2::fromLanes (trimGain (levelTrimDb, leftTrimIndex), trimGain (levelTrimDb, rightTrimIndex));
    const auto leftFilters = leftChain(), rightFilters = rightChain();

    // Both sides share one register per coefficient and state, each side its own lane.
    std::array<Section, 7> sections;

    // Lane 0 gathers from leftChain and lane 1 from rightChain, section by section.
    for (size_t f = 0; f < sections.size(); ++f)
    {
        const auto& l = *leftFilters[f];
        const auto& r = *rightFilters[f];

        for (size_t k = 0; k < 5; ++k)
            sections[f].coefficients[k] = Double2::fromLanes (l.coefficients[k], r.coefficients[k]);

        for (size_t k = 0; k < 2; ++k)
            sections[f].state[k] = Double2::fromLanes (l.state[k], r.state[k]);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = Double2::fromLanes ((double) left[i], (double) right[i]);

        // The sections are applied in chain order, and both lanes advance together.
        for (auto& section : sections)
            x = ConsoleFilter::step (section.coefficients, section.state, x);

        const auto y = x * trim;
        left[i] = (SampleType) y.lane0();
        right[i] = (SampleType) y.lane1();
    }

    // The packed state is split back into the left and right members so that processLeft and
    // processRight can continue from it.
    for (size_t f = 0; f < sections.size(); ++f)
        for (size_t k = 0; k < 2; ++k)
        {
            leftFilters[f]->state[k] = sections[f].state[k].lane0();
            rightFilters[f]->state[k] = sections[f].state[k].lane1();
        }
}

// Only float is instantiated here, so other files can use only Morvane<float>.
template class Morvane<float>;
