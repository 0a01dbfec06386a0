#pragma once

#include <juce_core/juce_core.h>

/** A progress bar with percentage and speed on stderr, drawn only when stderr is a
    terminal, so logs and pipes get nothing but the summary and errors. */
class ProgressDisplay
{
public:
    explicit ProgressDisplay (bool wanted);

    void start (const juce::String& label, juce::int64 totalSamples, double sampleRate);
    void update (juce::int64 samplesDone);

    /** Clears the bar, so that what follows starts on a clean line. */
    void finish();

private:
    void draw (juce::int64 samplesDone);

    const bool enabled;
    juce::String label;
    juce::int64 total = 0;
    double rate = 0.0;
    double startTime = 0.0, lastDrawTime = 0.0;
};
