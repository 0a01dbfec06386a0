#pragma once

#include <juce_core/juce_core.h>
#include <csignal>

/** How a run of the tool ends, with the one rule for its exit status: 2 when the command
    line cannot be used, 1 when the work failed, 0 when everything asked for was done.
    Only the tools' runs and main make one; every step below them fails with a juce::Result,
    and the run says which of the two kinds of failure it is. */
struct Outcome
{
    enum Status
    {
        success = 0,
        workFailed = 1,
        unusableCommandLine = 2
    };

    static Outcome done() { return {}; }
    static Outcome usage (const juce::String& why) { return { unusableCommandLine, why }; }
    static Outcome failure (const juce::String& why) { return { workFailed, why }; }

    bool failed() const noexcept { return status != success; }

    Status status = success;
    juce::String message;
};

/** "SIGINT", as messages name the signal that stopped a run. */
inline juce::String signalName (int signal)
{
    switch (signal)
    {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGPIPE:
            return "SIGPIPE";
        default:
            break;
    }

    return "signal " + juce::String (signal);
}
