#pragma once

#include "FileRenderer.h"
#include "PanLaw.h"
#include "RunOptions.h"
#include "ScratchFile.h"
#include "SessionPlan.h"

/** The tracks of a session, each through its own instance of the plug-in, summed on the
    mix bus a stretch at a time. The tracks render whole first, -j at a time, into an
    unnamed scratch file; each instance goes once its track is done and the next track
    starts then, so only -j instances live at once, however many tracks there are. The
    mixer then reads them back a stretch at a time (the next while the bus renders this
    one), adds them in track order in double precision, so the sum is the same whatever
    the number of threads, and hands each stretch on to the bus. A track renders in host
    blocks counted from its start, as a single file does. */
class ConsoleMixer
{
public:
    /** Receives each stretch of the mix: the stereo buffer and how many of its samples count. */
    using StretchSink = std::function<juce::Result (const juce::AudioBuffer<double>&, int)>;

    ConsoleMixer (const SessionPlan& plan, const juce::File& bundle, const SessionOptions& options,
                  ProgressDisplay& progress, const std::atomic<int>& stopSignal);
    ~ConsoleMixer();

    /** Renders every track that sounds to the end of the mix; on the message thread, which
        loads the instances. */
    juce::Result renderTracks();

    /** Sums the rendered tracks from the start of the mix to its end and hands each stretch
        to the bus. Every stretch but the last is a whole number of host blocks, so the bus
        renders the blocks that a render in one go would. */
    juce::Result sumTracks (const StretchSink& bus);

    /** Completes the stems, if any are written. */
    juce::Result finishStems();

    /** The levels of the track as it went in and left its plug-in; none for a muted one. */
    const FileRenderer::Levels* getLevels (size_t trackIndex) const;

private:
    struct Strip;

    /** A strip for each track, none for a muted one; returns the ones that sound. */
    std::vector<Strip*> makeStrips();

    /** Loads and starts the strip's instance and places its track in the scratch file. */
    juce::Result startStrip (Strip& strip);
    juce::Result renderStrip (Strip& strip) const;
    juce::Result sumStretch (juce::AudioBuffer<double>& stretch, juce::int64 start, int numSamples);
    juce::Result addStrip (const Strip& strip, juce::AudioBuffer<double>& stretch, juce::int64 start, int numSamples);

    // How much of a track is written to the scratch file in one call.
    static constexpr int storedLength = 65536;

    const SessionPlan& plan;
    const juce::File bundle;
    const SessionOptions& options;
    ProgressDisplay& progress;
    const std::atomic<int>& stopSignal;

    // The mix is summed in whole host blocks, as many as fit in storedLength.
    const int stretchLength;

    ScratchFile scratch;
    std::vector<std::unique_ptr<Strip>> strips;
    juce::int64 scratchUsed = 0;
    std::vector<float> frames;
};
