#pragma once

#include "FileRenderer.h"
#include "PanLaw.h"
#include "RenderOptions.h"
#include "SessionPlan.h"

/** The tracks of a session, each through its own instance of the plug-in, summed on the
    mix bus a stretch at a time. Each stretch renders the tracks it needs on up to -j
    threads, then adds them in track order in double precision, so the sum is the same
    whatever the number of threads. A track renders in whole host blocks counted from
    its start, as a single file does; what a block gives past the stretch waits for the
    next. Only a stretch of each track is held, however long the session. */
class ConsoleMixer
{
public:
    ConsoleMixer (const SessionPlan& plan, const juce::File& bundle, const RenderOptions& options,
                  ProgressDisplay& progress, const std::atomic<int>& stopSignal);
    ~ConsoleMixer();

    /** Loads an instance for every track that sounds; on the message thread. */
    juce::Result prepare();

    /** Sets the mix's next numSamples (at most getStretchLength()) into the stereo buffer. */
    juce::Result mixNext (juce::AudioBuffer<double>& mix, int numSamples);

    /** Completes the stems, if any are written. */
    juce::Result finish();

    /** The levels of the track as it went in and left its plug-in; none for a muted one. */
    const FileRenderer::Levels* getLevels (size_t trackIndex) const;

    /** Why the last mixNext() failed. */
    const juce::Result& getFailure() const noexcept { return failure; }

    static constexpr int getStretchLength() noexcept { return stretchLength; }

private:
    struct Strip;

    juce::Result renderStrip (Strip& strip, juce::int64 localEnd) const;
    void addStrip (Strip& strip, juce::AudioBuffer<double>& mix, int numSamples) const;

    static constexpr int stretchLength = 65536;

    const SessionPlan& plan;
    const juce::File bundle;
    const RenderOptions& options;
    ProgressDisplay& progress;
    const std::atomic<int>& stopSignal;

    std::vector<std::unique_ptr<Strip>> strips;
    juce::int64 position = 0;
    juce::Result failure = juce::Result::ok();
};
