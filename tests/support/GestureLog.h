#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The names of the parameters whose change gestures the host is told of, in order. */
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int index) override
    {
        names.add (processor->getParameters()[index]->getName (100));
    }

    juce::StringArray names;
};
