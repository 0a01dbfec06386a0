#pragma once

#include "FileRenderer.h"
#include "PanLaw.h"
#include "RunOptions.h"
#include "ScratchFile.h"
#include "SessionPlan.h"

#include <future>

/** The tracks of a session, each through its own instance of the plug-in, summed on the
    mix bus a stretch at a time. The tracks render whole first, -j at a time, into an
    unnamed scratch file; each instance goes once its track is done and the next track
    starts then, so only -j instances live at once, however many tracks there are. The
    mix then reads them back a stretch at a time (the next while the bus renders this
    one) and adds them in track order in double precision, so the sum is the same
    whatever the number of threads. A track renders in host blocks counted from its
    start, as a single file does. */
class ConsoleMixer
{
public:
    ConsoleMixer (const SessionPlan& plan, const juce::File& bundle, const SessionOptions& options,
                  ProgressDisplay& progress, const std::atomic<int>& stopSignal);
    ~ConsoleMixer();

    /** Renders every track that sounds; on the message thread, which loads the instances. */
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

    juce::Result renderStrip (Strip& strip) const;
    void sumAhead (int numSamples);
    juce::Result sumStretch (juce::int64 start, int numSamples);
    juce::Result addStrip (const Strip& strip, juce::int64 start, int numSamples);

    static constexpr int stretchLength = 65536;

    const SessionPlan& plan;
    const juce::File bundle;
    const SessionOptions& options;
    ProgressDisplay& progress;
    const std::atomic<int>& stopSignal;

    ScratchFile scratch;
    std::vector<std::unique_ptr<Strip>> strips;
    juce::int64 scratchUsed = 0;
    std::vector<float> frames;
    juce::int64 position = 0;
    juce::Result failure = juce::Result::ok();

    // Last, so that a stretch still being summed is waited for before anything it uses goes.
    juce::AudioBuffer<double> ahead;
    int aheadLength = 0;
    std::future<juce::Result> nextStretch;
};
