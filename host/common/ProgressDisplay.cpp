/*
 * Draws one progress line on stderr and clears it before summary lines go out. Every public method
 * takes the mutex, so threads calling advance at once update the same counters and draw under the
 * lock; draw and clear expect it to be held already. start resets the counters, advance redraws at
 * most every 100 ms, and clear erases the line only when a nonzero lastDrawTime shows one is on
 * screen. formatLine and shortenMiddle touch no state and fit the text to a given width.
 */
#include "ProgressDisplay.h"
#include "Quoted.h"

#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
constexpr int widestBar = 30;
constexpr int narrowestBar = 10;
constexpr int shortestName = 12;
constexpr int defaultWidth = 80;
constexpr double redrawIntervalMs = 100.0;

const juce::String ellipsis ("...");

// Asks the terminal on stderr first, then the COLUMNS variable, and falls back to 80 when neither
// gives a positive width.
int terminalWidth()
{
    winsize size {};

    if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;

    const auto columns = juce::SystemStats::getEnvironmentVariable ("COLUMNS", {}).getIntValue();
    return columns > 0 ? columns : defaultWidth;
}
}

// Drawing stays off for good when stderr is not a terminal, whatever the caller wanted.
ProgressDisplay::ProgressDisplay (bool wanted, bool summaryToStandardError)
    : enabled (wanted && isatty (STDERR_FILENO) != 0),
      summary (summaryToStandardError ? std::cerr : std::cout)
{
}

void ProgressDisplay::start (const juce::String& labelToShow, double totalSeconds)
{
    const std::scoped_lock guard (lock);
    label = labelToShow;
    total = totalSeconds;
    done = 0.0;
    startTime = juce::Time::getMillisecondCounterHiRes();
    // Zero means nothing is drawn yet, so the first advance draws at once and a clear before it
    // writes nothing.
    lastDrawTime = 0.0;
}

void ProgressDisplay::setLabel (const juce::String& labelToShow)
{
    const std::scoped_lock guard (lock);
    label = labelToShow;
}

void ProgressDisplay::advance (double seconds)
{
    const std::scoped_lock guard (lock);
    done += seconds;

    if (enabled && juce::Time::getMillisecondCounterHiRes() - lastDrawTime >= redrawIntervalMs)
        draw();
}

void ProgressDisplay::printAbove (const juce::String& line)
{
    const std::scoped_lock guard (lock);
    clear();
    summary << withControlCharactersEscaped (line) << std::endl;
}

void ProgressDisplay::finish()
{
    const std::scoped_lock guard (lock);
    clear();
}

void ProgressDisplay::clear()
{
    // The carriage return and the erase-to-end-of-line sequence wipe the bar without moving to a
    // new line.
    if (enabled && lastDrawTime > 0.0)
        std::cerr << "\r\033[K" << std::flush;

    lastDrawTime = 0.0;
}

juce::String ProgressDisplay::shortenMiddle (const juce::String& name, int maximumLength)
{
    if (name.length() <= maximumLength)
        return name;

    // Too short for the ellipsis, the name is simply cut; jmax turns a negative length into an
    // empty result.
    if (maximumLength <= ellipsis.length())
        return name.substring (0, juce::jmax (0, maximumLength));

    // For a 20-character name and a limit of 10, kept is 7 and tail 3, so the first 4 and last 3
    // characters stay around the ellipsis.
    const auto kept = maximumLength - ellipsis.length();
    const auto tail = kept / 2;
    return name.substring (0, kept - tail) + ellipsis + name.substring (name.length() - tail);
}

juce::String ProgressDisplay::formatLine (double fraction, double speed, const juce::String& label, int width)
{
    const auto percent = juce::String (juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * 100.0)).paddedLeft (' ', 3) + "%  ";
    const auto rateText = juce::String (speed, 1) + "x realtime  ";

    // The last column stays free: some terminals wrap on writing it.
    const auto room = width - 1;
    const auto withoutBar = percent.length() + rateText.length();
    // The name keeps up to half the line before the bar takes any of it.
    const auto nameRoom = juce::jmin (label.length(), juce::jmax (shortestName, room / 2));
    // The 3 is the two brackets and the space after them. At width 80 with a 40-character label:
    // room 79, "100%  " plus "1.0x realtime  " is 21, nameRoom 39, bar 16.
    const auto bar = juce::jlimit (0, widestBar, room - withoutBar - 3 - nameRoom);

    juce::String line;

    // A bar under 10 cells is dropped entirely and its space goes to the name.
    if (bar >= narrowestBar)
    {
        const auto filled = juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * bar);
        line << "[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (".", bar - filled) << "] ";
    }

    line << percent << rateText;
    // The final cut keeps the line at room characters even when the name has no room left.
    return (line + shortenMiddle (label, room - line.length())).substring (0, juce::jmax (0, room));
}

void ProgressDisplay::draw()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    lastDrawTime = now;

    // A batch with no total shows as complete.
    const auto fraction = total > 0.0 ? done / total : 1.0;
    const auto elapsedSeconds = (now - startTime) / 1000.0;
    // Speed is seconds of audio per second of wall time since start.
    const auto speed = elapsedSeconds > 0.0 ? done / elapsedSeconds : 0.0;

    std::cerr << "\r\033[K" << formatLine (fraction, speed, label, terminalWidth()) << std::flush;
}
