/*
 * Mixes a session's tracks into a stereo double buffer, one stretch at a time. prepare() builds
 * one Strip per track, with a null entry for each muted track. mixNext() renders every strip far
 * enough to cover the stretch on a pool of threads, then sums the strips on the calling thread in
 * track order. finish() closes each renderer. Each Strip keeps the rendered samples that the mix
 * has not yet used, so calls must go prepare(), then mixNext() as often as needed, then finish().
 */
#include "ConsoleMixer.h"

#include <thread>

// Per-track state. During one mixNext() only one worker thread touches a strip, and only the
// calling thread touches it while summing.
struct ConsoleMixer::Strip
{
    Strip (const SessionPlan::Track& trackToRender, const juce::File& bundle, const RenderOptions& options,
           ProgressDisplay& progress, const std::atomic<int>& stopSignal)
        : track (trackToRender), renderer (bundle, options.blockSize, options.tailSeconds, progress, stopSignal)
    {
    }

    // Refers into plan.tracks, so the plan must outlive the mixer.
    const SessionPlan::Track& track;
    FileRenderer renderer;
    FileRenderer::Levels levels;
    PanLaw pan;
    // Linear factor from track.gainDecibels; with the -1000 dB floor, any value at or below it
    // gives 0.
    double gain = 1.0;

    /** Rendered samples not yet mixed, from the track's own sample pendingStart on. */
    juce::AudioBuffer<float> pending;
    // Track-local index of pending's first sample; pendingCount samples from there are valid.
    juce::int64 pendingStart = 0;
    int pendingCount = 0;

    // Written by whichever thread rendered the strip, and read only after every thread has been
    // joined.
    juce::Result result = juce::Result::ok();
};

ConsoleMixer::ConsoleMixer (const SessionPlan& planToMix, const juce::File& bundleToLoad, const RenderOptions& optionsToUse,
                            ProgressDisplay& progressToShow, const std::atomic<int>& stopSignalToWatch)
    : plan (planToMix), bundle (bundleToLoad), options (optionsToUse), progress (progressToShow), stopSignal (stopSignalToWatch)
{
}

ConsoleMixer::~ConsoleMixer() = default;

juce::Result ConsoleMixer::prepare()
{
    for (const auto& track : plan.tracks)
    {
        if (track.muted)
        {
            // The null entry keeps each strip's index equal to its track's index, which
            // getLevels() relies on.
            strips.push_back (nullptr);
            continue;
        }

        auto strip = std::make_unique<Strip> (track, bundle, options, progress, stopSignal);

        // Stops at the first track that fails and names it by its label; later tracks are left
        // unprepared.
        if (const auto result = strip->renderer.prepare (track.job); result.failed())
            return juce::Result::fail (track.label + ": " + result.getErrorMessage());

        if (const auto result = strip->renderer.start (track.job); result.failed())
            return juce::Result::fail (track.label + ": " + result.getErrorMessage());

        strip->pan = track.numChannels == 1 ? PanLaw::forMono (track.pan) : PanLaw::forStereo (track.pan);
        strip->gain = juce::Decibels::decibelsToGain (track.gainDecibels, -1000.0);

        // A stretch, and up to a block on either side of it.
        strip->pending.setSize (track.numChannels, stretchLength + 2 * options.blockSize);
        strips.push_back (std::move (strip));
    }

    return juce::Result::ok();
}

juce::Result ConsoleMixer::mixNext (juce::AudioBuffer<double>& mix, int numSamples)
{
    // Each strip's pending buffer is sized for a stretch of at most stretchLength, so a longer
    // request would overrun it.
    jassert (numSamples <= stretchLength && mix.getNumChannels() == 2);
    const auto end = position + numSamples;
    // A parallelJobs of zero or less means one thread per CPU; there is always at least one.
    const auto numThreads = (size_t) juce::jmax (1, options.parallelJobs > 0 ? options.parallelJobs : juce::SystemStats::getNumCpus());
    std::atomic<size_t> next { 0 };

    // Each thread claims the next strip index from the atomic counter, so every strip renders once
    // per call and no two threads share one. end minus the track's offset is how far into its own
    // samples the track must reach.
    const auto work = [&] {
        for (auto index = next++; index < strips.size(); index = next++)
            if (auto* strip = strips[index].get())
                strip->result = renderStrip (*strip, end - strip->track.offset);
    };

    std::vector<std::thread> helpers;

    // The number of helpers is min(threads, strips) minus one, because the calling thread is the
    // last worker; with zero or one strip, no thread is started.
    for (size_t i = 1; i < juce::jmin (numThreads, strips.size()); ++i)
        helpers.emplace_back (work);

    work();

    for (auto& helper : helpers)
        helper.join();

    // The stretch replaces what the buffer held; it is not added to it.
    mix.clear();

    // In track order, whichever thread rendered what.
    for (auto& strip : strips)
    {
        if (strip == nullptr)
            continue;

        // The failure is kept for getFailure(), and position stays put, so the stretch is not
        // counted as mixed.
        if (strip->result.failed())
        {
            failure = juce::Result::fail (strip->track.label + ": " + strip->result.getErrorMessage());
            return failure;
        }

        addStrip (*strip, mix, numSamples);
    }

    position = end;
    return juce::Result::ok();
}

juce::Result ConsoleMixer::renderStrip (Strip& strip, juce::int64 localEnd) const
{
    // The track-local sample just past everything rendered so far.
    const auto rendered = strip.pendingStart + strip.pendingCount;

    // Also covers a track that has not started yet, whose localEnd is zero or negative.
    if (localEnd <= rendered)
        return juce::Result::ok();

    // Whole blocks, so that the blocks fall where a render of the file alone has them.
    const auto blockSize = (juce::int64) options.blockSize;
    // Rounds up to whole blocks: rendered 1000, localEnd 5000 and blockSize 512 give (4000 + 511)
    // / 512 * 512 = 4096 samples, which leaves 96 pending past the stretch.
    const auto numToRender = (localEnd - rendered + blockSize - 1) / blockSize * blockSize;

    // Each block the renderer hands over is appended after the samples already pending.
    return strip.renderer.renderNext (strip.track.job, numToRender, strip.levels, [&strip] (const juce::AudioBuffer<float>& block, int numSamples) {
        for (int channel = 0; channel < strip.pending.getNumChannels(); ++channel)
            strip.pending.copyFrom (channel, strip.pendingCount, block, channel, 0, numSamples);

        strip.pendingCount += numSamples;
    });
}

void ConsoleMixer::addStrip (Strip& strip, juce::AudioBuffer<double>& mix, int numSamples) const
{
    // localStart is negative before the track begins. from and to clip the stretch to what is
    // pending, and when to is not above from, nothing is added.
    const auto localStart = position - strip.track.offset;
    const auto from = juce::jmax (localStart, strip.pendingStart);
    const auto to = juce::jmin (localStart + numSamples, strip.pendingStart + strip.pendingCount);
    // For mono this is 0, so both sides read channel 0 and differ only by the pan gains.
    const auto sides = strip.pending.getNumChannels() - 1;
    const double gains[] { strip.gain * strip.pan.left, strip.gain * strip.pan.right };

    for (int side = 0; side < 2; ++side)
    {
        const auto* source = strip.pending.getReadPointer (juce::jmin (side, sides));
        auto* destination = mix.getWritePointer (side);

        for (auto i = from; i < to; ++i)
            destination[i - localStart] += gains[side] * (double) source[i - strip.pendingStart];
    }

    // What this stretch took goes; the rest moves to the front.
    const auto used = (int) juce::jlimit ((juce::int64) 0, (juce::int64) strip.pendingCount, localStart + numSamples - strip.pendingStart);

    // Example: localStart 800, numSamples 100, pendingStart 800 and pendingCount 150 give used =
    // 100, so 50 samples move to the front, pendingStart becomes 900 and pendingCount becomes 50.
    for (int channel = 0; channel <= sides; ++channel)
    {
        auto* samples = strip.pending.getWritePointer (channel);
        std::memmove (samples, samples + used, sizeof (float) * (size_t) (strip.pendingCount - used));
    }

    strip.pendingStart += used;
    strip.pendingCount -= used;
}

// Skips muted tracks and stops at the first renderer that fails, naming its track.
juce::Result ConsoleMixer::finish()
{
    for (auto& strip : strips)
        if (strip != nullptr)
            if (const auto result = strip->renderer.finish (strip->track.job); result.failed())
                return juce::Result::fail (strip->track.label + ": " + result.getErrorMessage());

    return juce::Result::ok();
}

const FileRenderer::Levels* ConsoleMixer::getLevels (size_t trackIndex) const
{
    // Null for a muted track or an index past the last track.
    return trackIndex < strips.size() && strips[trackIndex] != nullptr ? &strips[trackIndex]->levels : nullptr;
}
