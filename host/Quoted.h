#pragma once

#include <juce_core/juce_core.h>

/** A text the user typed or a name from a file, as every message of the tool quotes it. */
inline juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}
