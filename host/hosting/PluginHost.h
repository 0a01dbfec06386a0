#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Loads a VST3 bundle through JUCE's VST3 hosting, as a DAW does. Call it on the
    message thread of a process that has a juce::ScopedJuceInitialiser_GUI. */
class PluginHost
{
public:
    /** Scans the bundle and creates an instance prepared for the given rate and block size;
        fails with the reason, leaving the instance empty. */
    static juce::Result load (const juce::File& bundle, double sampleRate, int blockSize,
                              std::unique_ptr<juce::AudioPluginInstance>& instance);

    /** As load(), also giving the description the scan found, as a DAW lists the plug-in. */
    static juce::Result load (const juce::File& bundle, double sampleRate, int blockSize,
                              std::unique_ptr<juce::AudioPluginInstance>& instance, juce::PluginDescription& description);

    /** The parameter with this name, or nullptr. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);
};
