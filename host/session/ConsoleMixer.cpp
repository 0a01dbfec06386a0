/*
 * Renders each unmuted track of a session through a plug-in instance of its own, in parallel
 * through JobPool, and then mixes the results. renderTracks gives each track a Strip and a region
 * of one scratch file, and each running strip stores its rendered samples there as interleaved
 * floats. sumTracks reads stretches back, applies each strip's gain and pan into a stereo double
 * buffer in track order, and hands each stretch to the bus while the next one is summed on another
 * thread. finishStems and getLevels then work over the same strips.
 */
#include "ConsoleMixer.h"
#include "JobPool.h"
#include "PluginHost.h"

#include <future>
#include <utility>

// One unmuted track as it renders: its renderer and levels, its pan and gain, and where its
// samples lie in the scratch file.
struct ConsoleMixer::Strip
{
    // The track sounds until the mix ends, so its filters ring out into the mix.
    Strip (const SessionPlan& plan, const SessionPlan::Track& trackToRender, const juce::File& bundle, const SessionOptions& options,
           ProgressDisplay& progress, const std::atomic<int>& stopSignal)
        : track (trackToRender),
          renderer (bundle, options.shared.blockSize, 0.0, progress, stopSignal),
          length (plan.getMixLength() - track.offset)
    {
    }

    const SessionPlan::Track& track;
    FileRenderer renderer;
    FileRenderer::Levels levels;
    PanLaw pan;
    double gain = 1.0;

    /** How long the track sounds, in samples. */
    const juce::int64 length;

    /** Where the rendered track lies in the scratch file, as interleaved float frames. */
    juce::int64 scratchStart = 0;

    // Samples waiting to be stored, interleaved by channel; emptied after each store.
    std::vector<float> frames;
    juce::Result result = juce::Result::ok();
};

ConsoleMixer::ConsoleMixer (const SessionPlan& planToMix, const juce::File& bundleToLoad, const SessionOptions& optionsToUse,
                            ProgressDisplay& progressToShow, const std::atomic<int>& stopSignalToWatch)
    : plan (planToMix),
      bundle (bundleToLoad),
      options (optionsToUse),
      progress (progressToShow),
      stopSignal (stopSignalToWatch),
      stretchLength (options.shared.blockSize * juce::jmax (1, storedLength / options.shared.blockSize))
{
}

ConsoleMixer::~ConsoleMixer() = default;

juce::Result ConsoleMixer::renderTracks()
{
    // The scratch file must be open before any strip renders into it.
    if (const auto result = scratch.open (juce::File::getSpecialLocation (juce::File::tempDirectory)); result.failed())
        return result;

    const auto sounding = makeStrips();
    const auto numThreads = options.getJobCount();

    // The plug-in's module unloads with its last instance; one kept aside spares loading it
    // again whenever the running tracks all end at once. A bundle that does not load fails
    // each track's own load, which says why.
    std::unique_ptr<juce::AudioPluginInstance> moduleKeeper;

    if (sounding.size() > numThreads)
        PluginHost::load (bundle, plan.sampleRate, options.shared.blockSize, moduleKeeper);

    auto result = juce::Result::ok();

    JobPool::Steps steps;
    steps.start = [&] (size_t index) {
        if (const auto started = startStrip (*sounding[index]); started.failed())
        {
            result = started;
            return JobPool::Start::stop;
        }

        return JobPool::Start::run;
    };
    steps.run = [&] (size_t index) { sounding[index]->result = renderStrip (*sounding[index]); };

    // Each instance goes as its track ends, so only -j of them live at once.
    steps.finish = [&] (size_t index) {
        auto& strip = *sounding[index];
        strip.renderer.releaseInstance();

        if (strip.result.wasOk())
            return true;

        // Only the first failure is kept, whether it came from start or render, and finish returns
        // false for it.
        if (result.wasOk())
            result = juce::Result::fail (strip.track.label + ": " + strip.result.getErrorMessage());

        return false;
    };

    JobPool::runAll (sounding.size(), numThreads, steps);
    return result;
}

std::vector<ConsoleMixer::Strip*> ConsoleMixer::makeStrips()
{
    std::vector<Strip*> sounding;

    for (const auto& track : plan.tracks)
    {
        strips.push_back (track.muted ? nullptr : std::make_unique<Strip> (plan, track, bundle, options, progress, stopSignal));

        if (strips.back() != nullptr)
            sounding.push_back (strips.back().get());
    }

    return sounding;
}

juce::Result ConsoleMixer::startStrip (Strip& strip)
{
    const auto& track = strip.track;
    auto started = strip.renderer.prepare (track.job);

    if (started.wasOk())
        started = strip.renderer.start (track.job);

    if (started.failed())
        return juce::Result::fail (track.label + ": " + started.getErrorMessage());

    // A mono track uses the mono pan law, any other track the stereo one.
    strip.pan = track.numChannels == 1 ? PanLaw::forMono (track.pan) : PanLaw::forStereo (track.pan);
    // Decibels at or below -1000 give a gain of 0.
    strip.gain = juce::Decibels::decibelsToGain (track.gainDecibels, -1000.0);
    // Regions are handed out back to back in the order strips start: a stereo track 48000 samples
    // long takes 48000 × 2 × 4 = 384000 bytes from scratchUsed on.
    strip.scratchStart = scratchUsed;
    scratchUsed += strip.length * track.numChannels * (juce::int64) sizeof (float);
    return juce::Result::ok();
}

juce::Result ConsoleMixer::renderStrip (Strip& strip) const
{
    const auto numChannels = (size_t) strip.track.numChannels;
    auto offset = strip.scratchStart;
    auto stored = juce::Result::ok();

    // A stretch at a time, so that the scratch file is written in few calls.
    const auto store = [&] {
        // The offset advances even after a failed write, and only the first failure is kept.
        const auto size = strip.frames.size() * sizeof (float);
        if (stored.wasOk())
            stored = scratch.write (offset, strip.frames.data(), size);

        offset += (juce::int64) size;
        strip.frames.clear();
    };

    // Reserved once for a full stretch, so pushing frames does not reallocate between stores.
    strip.frames.reserve ((size_t) storedLength * numChannels);

    const auto result = strip.renderer.renderNext (strip.track.job, strip.length, strip.levels, [&] (const juce::AudioBuffer<float>& block, int numSamples) {
        for (int i = 0; i < numSamples; ++i)
            for (size_t channel = 0; channel < numChannels; ++channel)
                strip.frames.push_back (block.getSample ((int) channel, i));

        // Stored once at least storedLength frames are waiting; a block can push the count past
        // that, so one write may hold a little more.
        if (strip.frames.size() >= (size_t) storedLength * numChannels)
            store();
    });

    // The last, shorter stretch is stored here.
    store();
    // Assigning an empty vector frees the buffer, which clear alone would keep.
    strip.frames = std::vector<float>();

    // A render failure is reported ahead of a storage one.
    return result.failed() ? result : stored;
}

juce::Result ConsoleMixer::sumTracks (const StretchSink& bus)
{
    const auto mixLength = plan.getMixLength();
    // The last stretch is shorter: a mix of 1000 samples with stretches of 512 gives 512, then
    // 488.
    const auto lengthFrom = [&] (juce::int64 start) { return (int) juce::jmin ((juce::int64) stretchLength, mixLength - start); };
    juce::AudioBuffer<double> stretch (2, stretchLength), ahead (2, stretchLength);

    // Last, so that a stretch still being summed is waited for before its buffer goes.
    std::future<juce::Result> summing;
    const auto sumAhead = [&] (juce::int64 start) {
        // ahead is captured by reference, so the task sums into whichever buffer ahead holds; the
        // swap below happens only after get has waited for that task.
        summing = std::async (std::launch::async, [this, &ahead, start, numSamples = lengthFrom (start)] { return sumStretch (ahead, start, numSamples); });
    };

    // An empty mix starts no task, and the loop below does not run.
    if (mixLength > 0)
        sumAhead (0);

    for (juce::int64 start = 0; start < mixLength; start += stretchLength)
    {
        // Waits for this stretch's sum; as no new task starts before this, only one sumStretch,
        // and so one use of frames, runs at a time.
        if (const auto result = summing.get(); result.failed())
            return result;

        std::swap (stretch, ahead);
        const auto numSamples = lengthFrom (start);

        // The next stretch is summed while the bus renders this one.
        if (start + numSamples < mixLength)
            sumAhead (start + numSamples);

        if (const auto result = bus (stretch, numSamples); result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result ConsoleMixer::sumStretch (juce::AudioBuffer<double>& stretch, juce::int64 start, int numSamples)
{
    stretch.clear();

    // In track order, whichever thread rendered what.
    for (const auto& strip : strips)
        if (strip != nullptr)
            if (const auto result = addStrip (*strip, stretch, start, numSamples); result.failed())
                return juce::Result::fail (strip->track.label + ": " + result.getErrorMessage());

    return juce::Result::ok();
}

juce::Result ConsoleMixer::addStrip (const Strip& strip, juce::AudioBuffer<double>& stretch, juce::int64 start, int numSamples)
{
    // Positions are made local to the track. With an offset of 1000, a stretch from 512 of 512
    // samples gives localStart -488, from 0 and to 24, so the track's first 24 samples land at
    // stretch positions 488 to 511.
    const auto localStart = start - strip.track.offset;
    const auto from = juce::jmax (localStart, (juce::int64) 0);
    const auto to = juce::jmin (localStart + numSamples, strip.length);

    if (from >= to)
        return juce::Result::ok();

    const auto numChannels = strip.track.numChannels;
    // frames is a member reused across calls, which works because sumStretch calls never overlap.
    frames.resize ((size_t) ((to - from) * numChannels));

    if (const auto read = scratch.read (strip.scratchStart + from * numChannels * (juce::int64) sizeof (float), frames.data(), frames.size() * sizeof (float));
        read.failed())
        return read;

    const double gains[] { strip.gain * strip.pan.left, strip.gain * strip.pan.right };

    for (int side = 0; side < 2; ++side)
    {
        // A mono track's one channel feeds both sides, each with its own pan gain.
        const auto channel = juce::jmin (side, numChannels - 1);
        auto* destination = stretch.getWritePointer (side);

        for (auto i = from; i < to; ++i)
            destination[i - localStart] += gains[side] * (double) frames[(size_t) ((i - from) * numChannels + channel)];
    }

    return juce::Result::ok();
}

juce::Result ConsoleMixer::finishStems()
{
    // Stems are finished in track order, stopping at the first failure.
    for (auto& strip : strips)
        if (strip != nullptr)
            if (const auto result = strip->renderer.finish (strip->track.job); result.failed())
                return juce::Result::fail (strip->track.label + ": " + result.getErrorMessage());

    return juce::Result::ok();
}

const FileRenderer::Levels* ConsoleMixer::getLevels (size_t trackIndex) const
{
    // Muted tracks, and indices past the last track, have no levels.
    return trackIndex < strips.size() && strips[trackIndex] != nullptr ? &strips[trackIndex]->levels : nullptr;
}
