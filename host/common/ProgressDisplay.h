#pragma once

#include <juce_core/juce_core.h>
#include <mutex>

/** A progress bar with percentage and speed on stderr, drawn only when stderr is a
    terminal, so logs and pipes get nothing but the summary and errors. The line is
    redrawn in place and fits the terminal's width: the name is shortened in the
    middle, then the bar, so it never wraps. One line covers a whole batch, and the
    files rendered at once all advance it, from their own threads. */
class ProgressDisplay
{
public:
    /** The summary goes to stderr instead of stdout when stdout carries the audio. */
    explicit ProgressDisplay (bool wanted, bool summaryToStandardError = false);

    /** Starts the line for a batch that holds this many seconds of audio. */
    void start (const juce::String& label, double totalSeconds);
    void setLabel (const juce::String& label);

    /** Adds seconds of audio rendered; any thread may call it. */
    void advance (double seconds);

    /** Clears the bar and prints a line of the summary, with control characters in names
        escaped; the bar comes back with the next advance. */
    void printAbove (const juce::String& line);

    /** Clears the bar, so that what follows starts on a clean line. */
    void finish();

    /** The line for a terminal of the given width: at most width - 1 characters. */
    static juce::String formatLine (double fraction, double speed, const juce::String& label, int width);

    /** The name cut to at most maximumLength characters by dropping its middle. */
    static juce::String shortenMiddle (const juce::String& name, int maximumLength);

private:
    void draw();
    void clear();

    const bool enabled;
    std::ostream& summary;
    std::mutex lock;
    juce::String label;
    double total = 0.0, done = 0.0;
    double startTime = 0.0, lastDrawTime = 0.0;
};
