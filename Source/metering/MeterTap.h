#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>

/** The levels the VU meters read, taken on the audio thread: per channel of the pair, the
    mean of the rectified signal and its peak over each 4 ms, a step far finer than the
    needle can follow, published lock-free in a ring that the window reads at its own pace. Segments are counted in samples, so
    what the window reads depends neither on the host's block size nor on its frame rate.
*/
class MeterTap
{
public:
    static constexpr int numChannels = 2;

    struct Segment
    {
        std::array<float, numChannels> meanMagnitude {};
        std::array<float, numChannels> peak {};
    };

    /** Sets the segment length for the rate; no allocation. */
    void prepare (double sampleRate) noexcept;

    /** Drops the segment begun: the next starts afresh. */
    void reset() noexcept;

    /** Adds the samples of the pair's channels; a single channel stands for both. Audio
        thread only: no allocation, no lock. */
    void process (const float* const* channels, int numChannelsIn, int numSamples) noexcept;

    /** Seconds one segment covers. */
    double getSegmentSeconds() const noexcept { return segmentSeconds.load (std::memory_order_relaxed); }

    /** The number of segments published so far. */
    std::uint64_t getSegmentCount() const noexcept { return written.load (std::memory_order_acquire); }

    /** Segments published since position, oldest first; a reader too far behind skips to
        what the ring still holds. Returns the position to read from next time. */
    template <typename Take>
    std::uint64_t read (std::uint64_t position, Take&& take) const noexcept
    {
        const auto end = getSegmentCount();

        if (end - position > capacity)
            position = end - capacity;

        for (; position < end; ++position)
        {
            const auto& slot = ring[(size_t) (position % capacity)];
            Segment segment;

            for (size_t c = 0; c < numChannels; ++c)
            {
                segment.meanMagnitude[c] = slot.meanMagnitude[c].load (std::memory_order_relaxed);
                segment.peak[c] = slot.peak[c].load (std::memory_order_relaxed);
            }

            take (segment);
        }

        return position;
    }

private:
    static constexpr double segmentsPerSecond = 250.0;
    static constexpr std::uint64_t capacity = 1024;

    struct Slot
    {
        std::array<std::atomic<float>, numChannels> meanMagnitude {};
        std::array<std::atomic<float>, numChannels> peak {};
    };

    static constexpr int numLanes = 8;

    struct Lanes
    {
        std::array<float, numLanes> sums {}, peaks {};
    };

    void add (const float* samples, int numSamples, Lanes& into) noexcept;
    void publish() noexcept;

    std::array<Slot, capacity> ring;
    std::atomic<std::uint64_t> written { 0 };
    std::atomic<double> segmentSeconds { 1.0 / segmentsPerSecond };

    // The segment being summed: audio thread only.
    int segmentLength = 192, filled = 0;
    std::array<Lanes, numChannels> lanes {};
};
