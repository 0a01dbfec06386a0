/*
 * A delay line for each channel, kept in a ring whose length is a power of two, that delays audio
 * by a whole number of samples plus a fraction. prepare sizes the rings and must run first.
 * setDelay splits the delay into a whole part and the coefficient of a first-order allpass, and
 * all channels share that split. process and processPair write each block into the ring and,
 * unless the delay is zero, replace it with the delayed signal. Each channel keeps its own write
 * position and last allpass output between blocks.
 */
#include "DryDelay.h"
#include <array>
#include <juce_core/juce_core.h>

void DryDelay::prepare (int numChannels, float maximumDelay)
{
    // The allpass reads one sample beyond the whole delay.
    size = juce::nextPowerOfTwo ((int) std::floor (juce::jmax (0.0f, maximumDelay)) + 2);
    // Channel c occupies history[c * size, (c + 1) * size). Asking for zero channels still gets
    // one.
    history.assign ((size_t) (juce::jmax (1, numChannels) * size), 0.0f);
    writeIndex.assign ((size_t) juce::jmax (1, numChannels), 0);
    lastOutput.assign ((size_t) juce::jmax (1, numChannels), 0.0f);
    // Recomputes the delay split against the new size and starts in passthrough.
    setDelay (0.0f);
}

void DryDelay::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (writeIndex.begin(), writeIndex.end(), 0);
    std::fill (lastOutput.begin(), lastOutput.end(), 0.0f);
}

void DryDelay::setDelay (float delayInSamples) noexcept
{
    // The limit of size - 2 keeps the read at wholeSamples + 1 inside the ring. Before prepare the
    // size is 0, so every delay clamps to 0.
    const auto delay = juce::jlimit (0.0f, (float) juce::jmax (0, size - 2), delayInSamples);
    wholeSamples = (int) std::floor (delay);
    auto fraction = delay - (float) wholeSamples;

    // Near a fraction of 0 the allpass pole comes close to the unit circle; a fraction
    // from 0.618 up keeps it well inside.
    if (fraction < 0.618f && wholeSamples >= 1)
    {
        // For example, 3.25 samples becomes 2 whole samples plus a fraction of 1.25. A delay of
        // 0.25 keeps whole 0, because there is no sample to borrow.
        fraction += 1.0f;
        --wholeSamples;
    }

    hasFraction = ! juce::approximatelyEqual (fraction, 0.0f);
    // A fraction of 1.25 gives (1 - 1.25) / 2.25 ≈ -0.111. A fraction of 0.25 gives 0.6.
    allpassCoefficient = (1.0f - fraction) / (1.0f + fraction);
}

void DryDelay::process (float* samples, int numSamples, int channel) noexcept
{
    // An unknown channel or an empty block is ignored, and its state is left as it was.
    if (! juce::isPositiveAndBelow (channel, (int) writeIndex.size()) || numSamples <= 0)
        return;

    auto* line = history.data() + channel * size;
    const auto mask = size - 1;
    auto& position = writeIndex[(size_t) channel];
    auto& previous = lastOutput[(size_t) channel];

    // With a zero delay the samples pass unchanged. They are still recorded, so a later nonzero
    // delay reads real history instead of silence.
    if (wholeSamples == 0 && ! hasFraction)
    {
        // Only the newest samples can be read later.
        const auto first = juce::jmax (0, numSamples - size);
        // With size 16 and a 40-sample block, first is 24. The position skips those 24 slots, so
        // the ring ends exactly where writing all 40 would leave it.
        position = (position + first) & mask;

        for (int i = first; i < numSamples; ++i)
        {
            line[position] = samples[i];
            position = (position + 1) & mask;
        }

        // The allpass state follows the passthrough output, so a delay set later starts from the
        // last sample.
        previous = samples[numSamples - 1];
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The write comes before the reads, so a whole delay of 0 reads the sample just
            // written.
            line[position] = samples[i];
            const auto newer = line[(position - wholeSamples + size) & mask];
            const auto older = line[(position - wholeSamples - 1 + size) & mask];
            // This is the recursion y = a·x[n-D] + x[n-D-1] - a·y[n-1], rearranged to use one
            // multiply.
            previous = hasFraction ? older + allpassCoefficient * (newer - previous) : newer;
            samples[i] = previous;
            position = (position + 1) & mask;
        }
    }

    clearNonFiniteValues (channel);
}

void DryDelay::processPair (float* left, float* right, int numSamples) noexcept
{
    // Fewer than two channels, an empty block or a zero delay falls back to process for channels 0
    // and 1.
    if (writeIndex.size() < 2 || numSamples <= 0 || (wholeSamples == 0 && ! hasFraction))
    {
        process (left, numSamples, 0);
        process (right, numSamples, 1);
        return;
    }

    const auto mask = size - 1;
    const std::array<float*, 2> samples { left, right };
    const std::array<float*, 2> lines { history.data(), history.data() + size };
    // The positions and outputs are worked on in local copies and written back once the block
    // ends.
    auto positions = std::array<int, 2> { writeIndex[0], writeIndex[1] };
    auto previous = std::array<float, 2> { lastOutput[0], lastOutput[1] };

    for (int i = 0; i < numSamples; ++i)
    {
        // The two channels are interleaved inside each sample, so neither recursion stalls on the
        // other's previous output.
        for (size_t c = 0; c < 2; ++c)
        {
            auto* line = lines[c];
            auto& position = positions[c];
            line[position] = samples[c][i];
            const auto newer = line[(position - wholeSamples + size) & mask];
            const auto older = line[(position - wholeSamples - 1 + size) & mask];
            previous[c] = hasFraction ? older + allpassCoefficient * (newer - previous[c]) : newer;
            samples[c][i] = previous[c];
            position = (position + 1) & mask;
        }
    }

    for (size_t c = 0; c < 2; ++c)
    {
        writeIndex[c] = positions[c];
        lastOutput[c] = previous[c];
        clearNonFiniteValues ((int) c);
    }
}

void DryDelay::clearNonFiniteValues (int channel) noexcept
{
    // A NaN or infinity from the host may spoil its own block, but must not stay in the
    // history or the allpass and spoil the blocks after it.
    auto* line = history.data() + channel * size;

    // The whole ring is swept, not just this block's slots.
    for (int i = 0; i < size; ++i)
        if (! std::isfinite (line[i]))
            line[i] = 0.0f;

    if (! std::isfinite (lastOutput[(size_t) channel]))
        lastOutput[(size_t) channel] = 0.0f;
}
