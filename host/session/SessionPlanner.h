#pragma once

#include "Outcome.h"
#include "RunOptions.h"
#include "Session.h"
#include "SessionPlan.h"

/** Checks a session against its files and the plug-in before anything is written: each
    track's file, its rate against the others', each setting on an instance of the
    plug-in, the stems' and the mix's outputs; and places the tracks by their time
    references. */
class SessionPlanner
{
public:
    SessionPlanner (const SessionOptions& options, const juce::File& bundle);

    /** The plan, or a one-line refusal naming the track and the key. */
    Outcome plan (const Session& session, SessionPlan& plan) const;

private:
    juce::Result planTrack (const Session::Track& track, SessionPlan::Track& planned) const;
    juce::Result checkRates (const SessionPlan& plan) const;
    juce::Result checkSettings (const Session& session, SessionPlan& plan) const;
    juce::Result planMix (const Session& session, SessionPlan& plan) const;
    static juce::Result checkOpenFileLimit (const SessionPlan& plan);

    const SessionOptions& options;
    const juce::File bundle;
};
