#pragma once

#include "RunOptions.h"
#include "Session.h"
#include "SessionPlan.h"

/** Checks a session against its files and the plug-in before anything is written, in
    three steps taken in order: the tracks' files (each against the others' rate and the
    stems' outputs, placed by their time references), their settings on an instance of
    the plug-in, then the mix. A refusal is one line naming the track and the key. */
class SessionPlanner
{
public:
    SessionPlanner (const SessionOptions& options, const juce::File& bundle);

    /** Plans each track from its file and places it on the mix. */
    juce::Result planTracks (const Session& session, SessionPlan& plan) const;

    /** Checks every track's and the bus's settings on an instance of the plug-in, and
        notes the pair and the settings as it shows them. */
    juce::Result checkSettings (const Session& session, SessionPlan& plan) const;

    /** Plans the mix bus and its file. */
    juce::Result planMix (const Session& session, SessionPlan& plan) const;

private:
    juce::Result planTrack (const Session::Track& track, SessionPlan::Track& planned) const;
    juce::Result checkRates (const SessionPlan& plan) const;
    static juce::Result checkOpenFileLimit (const SessionPlan& plan);

    const SessionOptions& options;
    const juce::File bundle;
};
