#pragma once

#include <juce_core/juce_core.h>
#include <limits>
#include <optional>

/** Strict number parsing for command-line values and parameter texts: the whole text has
    to be the number, so "6dB" or "1x" are not mistaken for 6 or 1. */
struct TextNumbers
{
    static std::optional<double> parseNumber (const juce::String& text);
    static std::optional<int> parseInteger (const juce::String& text);

    /** The trimmed text without a trailing unit, as the plug-in's window takes "6 dB",
        "6dB" or "6"; the text as it is without a unit. */
    static juce::String withoutUnit (const juce::String& text, const juce::String& unit);
};
