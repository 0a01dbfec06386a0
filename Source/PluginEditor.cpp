/*
 * Opens an 800 by 400 window filled with one colour, with no child components laid out.
 */
#include "PluginEditor.h"

KestruneAudioProcessorEditor::KestruneAudioProcessorEditor (KestruneAudioProcessor& p, juce::AudioProcessorValueTreeState& vts)
    : AudioProcessorEditor (p), valueTreeState (vts)
{
    setSize (800, 400);
}

void KestruneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff13a4f1));
}

void KestruneAudioProcessorEditor::resized()
{
}
