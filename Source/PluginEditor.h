#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "PluginProcessor.h"

class KestruneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    KestruneAudioProcessorEditor (KestruneAudioProcessor& p, juce::AudioProcessorValueTreeState& vts);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneAudioProcessorEditor)
};
