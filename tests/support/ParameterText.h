#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets a parameter from the text a user would type, through the plug-in's own conversion;
    false when the plug-in makes no number of it. */
inline bool setParameterText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto value = parameter.getValueForText (text);

    if (! std::isfinite (value))
        return false;

    parameter.setValueNotifyingHost (value);
    return true;
}
