#pragma once

#include <juce_core/juce_core.h>

/** A progress bar with percentage and speed on stderr, drawn only when stderr is a
    terminal, so logs and pipes get nothing but the summary and errors. The line is
    redrawn in place and fits the terminal's width: the name is shortened in the
    middle, then the bar, so it never wraps. */
class ProgressDisplay
{
public:
    explicit ProgressDisplay (bool wanted);

    void start (const juce::String& label, juce::int64 totalSamples, double sampleRate);
    void update (juce::int64 samplesDone);

    /** Clears the bar, so that what follows starts on a clean line. */
    void finish();

    /** The line for a terminal of the given width: at most width - 1 characters. */
    static juce::String formatLine (double fraction, double speed, const juce::String& label, int width);

    /** The name cut to at most maximumLength characters by dropping its middle. */
    static juce::String shortenMiddle (const juce::String& name, int maximumLength);

private:
    void draw (juce::int64 samplesDone);

    const bool enabled;
    juce::String label;
    juce::int64 total = 0;
    double rate = 0.0;
    double startTime = 0.0, lastDrawTime = 0.0;
};
