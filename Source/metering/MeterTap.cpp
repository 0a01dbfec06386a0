/*
 * Measures the pair's levels on the audio thread. Samples are cut into segments of segmentLength,
 * and each channel's magnitudes are summed and peaked in eight lanes. publish folds the lanes into
 * a ring slot and then advances written with release order, so a reader that loads written with
 * acquire sees finished slots.
 */
#include "MeterTap.h"
#include "Float4.h"

void MeterTap::prepare (double sampleRate) noexcept
{
    // For example, 48000 / 250 gives 192 samples; the length never falls below 1.
    segmentLength = juce::jmax (1, juce::roundToInt (sampleRate / segmentsPerSecond));
    // Seconds come from the rounded length: at 44100, 176 samples give about 3.99 ms. A rate of
    // zero or less falls back to 4 ms.
    segmentSeconds.store (sampleRate > 0.0 ? segmentLength / sampleRate : 1.0 / segmentsPerSecond, std::memory_order_relaxed);
    reset();
}

void MeterTap::reset() noexcept
{
    filled = 0;
    lanes = {};
}

void MeterTap::process (const float* const* channels, int numChannelsIn, int numSamples) noexcept
{
    if (numChannelsIn <= 0)
        return;

    for (int start = 0; start < numSamples;)
    {
        // Each pass stops at the segment's end. With 150 of 192 filled and a 100-sample block, 42
        // samples close the segment and 58 begin the next.
        const auto length = juce::jmin (numSamples - start, segmentLength - filled);

        for (size_t c = 0; c < numChannels; ++c)
            add (channels[juce::jmin ((int) c, numChannelsIn - 1)] + start, length, lanes[c]);

        start += length;
        filled += length;

        if (filled == segmentLength)
            publish();
    }
}

void MeterTap::add (const float* samples, int numSamples, Lanes& into) noexcept
{
    // Each sample goes to the lane of its place in the segment, so that the sums come out
    // the same however the host cuts its blocks; whole rounds of lanes go four at a time.
    auto i = 0;
    const auto addOne = [&] (float sample) {
        const auto lane = (size_t) ((filled + i) % numLanes);
        const auto magnitude = std::abs (sample);
        into.sums[lane] += magnitude;
        into.peaks[lane] = magnitude > into.peaks[lane] ? magnitude : into.peaks[lane];
    };

    // Single samples until the segment position is a multiple of 8, so that vector element j lands
    // in lane j.
    for (; i < numSamples && (filled + i) % numLanes != 0; ++i)
        addOne (samples[i]);

    if (i + numLanes <= numSamples)
    {
        // and-not with -0.0 clears only the sign bit, giving each sample's magnitude.
        const auto sign = Float4::broadcast (-0.0f);
        auto sumLow = Float4::load (into.sums.data()), sumHigh = Float4::load (into.sums.data() + 4);
        auto peakLow = Float4::load (into.peaks.data()), peakHigh = Float4::load (into.peaks.data() + 4);

        for (; i + numLanes <= numSamples; i += numLanes)
        {
            const auto low = Float4::bitAndNot (sign, Float4::load (samples + i));
            const auto high = Float4::bitAndNot (sign, Float4::load (samples + i + 4));
            sumLow = sumLow + low;
            sumHigh = sumHigh + high;
            peakLow = Float4::max (low, peakLow);
            peakHigh = Float4::max (high, peakHigh);
        }

        sumLow.store (into.sums.data());
        sumHigh.store (into.sums.data() + 4);
        peakLow.store (into.peaks.data());
        peakHigh.store (into.peaks.data() + 4);
    }

    for (; i < numSamples; ++i)
        addOne (samples[i]);
}

void MeterTap::publish() noexcept
{
    const auto position = written.load (std::memory_order_relaxed);
    // Beyond 1024 segments, this overwrites the oldest slot; read skips a reader past it.
    auto& slot = ring[(size_t) (position % capacity)];

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto sum = 0.0f, peak = 0.0f;

        for (size_t lane = 0; lane < numLanes; ++lane)
        {
            sum += lanes[c].sums[lane];
            peak = lanes[c].peaks[lane] > peak ? lanes[c].peaks[lane] : peak;
        }

        // The sum divided by the segment's sample count gives the mean rectified level.
        slot.meanMagnitude[c].store (sum / (float) segmentLength, std::memory_order_relaxed);
        slot.peak[c].store (peak, std::memory_order_relaxed);
    }

    written.store (position + 1, std::memory_order_release);
    reset();
}
