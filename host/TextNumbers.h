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
};
