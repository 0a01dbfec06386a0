/*
 * Draws a one-line progress bar on stderr, at most once per 100 ms, and only when it was wanted
 * and stderr is a terminal.
 */
#include "ProgressDisplay.h"

#include <iostream>
#include <unistd.h>

namespace
{
constexpr int barWidth = 30;
constexpr double redrawIntervalMs = 100.0;
}

ProgressDisplay::ProgressDisplay (bool wanted)
    : enabled (wanted && isatty (STDERR_FILENO) != 0)
{
}

void ProgressDisplay::start (const juce::String& labelToShow, juce::int64 totalSamples, double sampleRate)
{
    label = labelToShow;
    total = totalSamples;
    rate = sampleRate;
    startTime = juce::Time::getMillisecondCounterHiRes();
    // Resetting this lets the next update() draw without waiting out the interval.
    lastDrawTime = 0.0;
}

void ProgressDisplay::update (juce::int64 samplesDone)
{
    if (enabled && juce::Time::getMillisecondCounterHiRes() - lastDrawTime >= redrawIntervalMs)
        draw (samplesDone);
}

void ProgressDisplay::finish()
{
    if (enabled && lastDrawTime > 0.0)
        std::cerr << "\r\033[K" << std::flush;

    lastDrawTime = 0.0;
}

void ProgressDisplay::draw (juce::int64 samplesDone)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    lastDrawTime = now;

    // With no total, the bar shows full. Speed is seconds of audio per second of wall time: 480000
    // samples at 48000 Hz in 2 s gives 5.0x.
    const auto fraction = total > 0 ? (double) samplesDone / (double) total : 1.0;
    const auto filled = juce::roundToInt (fraction * barWidth);
    const auto elapsedSeconds = (now - startTime) / 1000.0;
    const auto speed = elapsedSeconds > 0.0 ? (double) samplesDone / rate / elapsedSeconds : 0.0;

    std::cerr << "\r\033[K[" << juce::String::repeatedString ("#", filled)
              << juce::String::repeatedString (".", barWidth - filled) << "] "
              << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
              << juce::String (speed, 1) << "x realtime  " << label << std::flush;
}
