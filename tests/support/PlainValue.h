#pragma once

#include "PluginProcessor.h"

/** Sets a parameter to a plain value the way a host does, through its normalised value. */
inline void setPlainValue (KestruneAudioProcessor& processor, const juce::String& id, float plain)
{
    auto& parameter = *processor.getValueTreeState().getParameter (id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}
