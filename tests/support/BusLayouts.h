#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One main input bus and one main output bus with the given channel sets. */
inline juce::AudioProcessor::BusesLayout busesLayout (juce::AudioChannelSet input, juce::AudioChannelSet output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}
