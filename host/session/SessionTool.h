#pragma once

#include "Outcome.h"
#include "RunOptions.h"
#include "SessionPlan.h"

/** The console from options to files: reads the session (or makes it from --console's
    inputs), checks all of it, then shows it or renders the tracks, the mix and, if
    asked, the stems, and ends with a table of the levels. */
class SessionTool
{
public:
    SessionTool (const SessionOptions& options, const juce::File& bundle, const std::atomic<int>& stopSignal);

    Outcome run();

private:
    void describe (const SessionPlan& plan) const;
    Outcome render (const SessionPlan& plan) const;

    const SessionOptions& options;
    const juce::File bundle;
    const std::atomic<int>& stopSignal;
};
