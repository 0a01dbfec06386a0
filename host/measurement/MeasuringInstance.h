#pragma once

#include "PluginSettings.h"

/** One stereo instance of the plug-in, loaded from the bundle once and set up again for
    every setting a measurement needs, processing whole buffers in host-sized blocks as
    a render does. Load, configure and restart it on the message thread. */
class MeasuringInstance
{
public:
    /** Loads the bundle as a stereo instance; fails with the reason. */
    static juce::Result load (const juce::File& bundle, double sampleRate, int blockSize, std::unique_ptr<MeasuringInstance>& instance);

    MeasuringInstance (std::unique_ptr<juce::AudioPluginInstance> instance, double sampleRate, int blockSize);

    /** Applies the settings, then noise off, and restarts. */
    juce::Result configure (const PluginSettings& settings);

    /** Starts again from silence, with every setting settled. */
    void restart();

    /** Processes a stereo buffer in place. */
    void process (juce::AudioBuffer<float>& buffer);

    /** The current text of a parameter, as the window shows it. */
    juce::String getText (const juce::String& parameterName) const;

    juce::AudioProcessor& getProcessor() noexcept { return *plugin; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Seconds of audio a restart processes, for the progress. */
    static constexpr double settlingSeconds = 0.1;

private:
    const std::unique_ptr<juce::AudioPluginInstance> plugin;
    const double sampleRate;
    const int blockSize;
    juce::MidiBuffer midi;
};
