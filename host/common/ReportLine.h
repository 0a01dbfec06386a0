#pragma once

#include <juce_core/juce_core.h>

/** How wide the labels of an --info report are: their values start in one column. */
inline constexpr int reportLabelWidth = 12;

/** One indented line of an --info report: the label, then its value. */
inline juce::String reportLine (const juce::String& label, const juce::String& value)
{
    return "  " + label.paddedRight (' ', reportLabelWidth) + value + "\n";
}
