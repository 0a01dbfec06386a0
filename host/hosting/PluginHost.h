#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Loads a VST3 bundle through JUCE's VST3 hosting, as a DAW does. Call it on the
    message thread of a process that has a juce::ScopedJuceInitialiser_GUI. */
class PluginHost
{
public:
    struct Loaded
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::PluginDescription description;
        juce::String error;
    };

    /** Scans the bundle and creates an instance prepared for the given rate and block size. */
    static Loaded load (const juce::File& bundle, double sampleRate, int blockSize);

    /** The parameter with this name, or nullptr. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);
};
