/*
 * Loads the plug-in through the host as a stereo-in, stereo-out instance and wraps it for offline
 * measuring. configure applies settings and forces noise off. restart resets the plug-in and lets
 * it settle on silence. process feeds a buffer through in slices no longer than the host block
 * size. getText reads a parameter's displayed value, so charts name what was actually set.
 */
#include "MeasuringInstance.h"
#include "Parameters.h"
#include "PluginHost.h"

juce::Result MeasuringInstance::load (const juce::File& bundle, double rate, int blockSizeToUse, std::unique_ptr<MeasuringInstance>& instance)
{
    // Cleared first, so on any failure the caller holds no instance.
    instance.reset();
    std::unique_ptr<juce::AudioPluginInstance> loaded;

    if (const auto result = PluginHost::load (bundle, rate, blockSizeToUse, loaded); result.failed())
        return result;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());

    // The stereo layout must be accepted, or the two-side measurements have nothing to read.
    if (! loaded->setBusesLayout (layout))
        return juce::Result::fail ("the plug-in does not take stereo audio");

    instance = std::make_unique<MeasuringInstance> (std::move (loaded), rate, blockSizeToUse);
    return juce::Result::ok();
}

MeasuringInstance::MeasuringInstance (std::unique_ptr<juce::AudioPluginInstance> instance, double rate, int blockSizeToUse)
    : plugin (std::move (instance)), sampleRate (rate), blockSize (blockSizeToUse)
{
    // Non-realtime processing, as no audio device waits on the results.
    plugin->setNonRealtime (true);
}

juce::Result MeasuringInstance::configure (const PluginSettings& settings)
{
    if (const auto result = settings.applyTo (*plugin); result.failed())
        return result;

    // The noise would only blur what is measured.
    if (const auto result = PluginSettings::apply (*plugin, { noiseName, "0", false, {} }); result.failed())
        return result;

    // Restarting after the new settings keeps state left by earlier settings out of the next
    // measurement.
    restart();
    return juce::Result::ok();
}

void MeasuringInstance::restart()
{
    // Releasing and preparing again resets the plug-in's internal state before each measurement.
    plugin->releaseResources();
    plugin->prepareToPlay (sampleRate, blockSize);

    // Silence through the instance lets any smoothing reach the settings without a sound.
    juce::AudioBuffer<float> silence (2, (int) std::ceil (settlingSeconds * sampleRate));
    silence.clear();
    process (silence);
}

void MeasuringInstance::process (juce::AudioBuffer<float>& buffer)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The block refers to the buffer's own channels at the offset, so processing writes in
        // place. The last block may be shorter: 1000 samples in blocks of 512 are processed as 512
        // and 488.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (blockSize, buffer.getNumSamples() - start));
        plugin->processBlock (block, midi);
        // Cleared after each block so MIDI the plug-in wrote is not fed back in.
        midi.clear();
    }
}

juce::String MeasuringInstance::getText (const juce::String& parameterName) const
{
    const auto* parameter = PluginHost::findParameter (*plugin, parameterName);
    // An unknown parameter gives an empty text instead of failing.
    return parameter != nullptr ? parameter->getCurrentValueAsText().trim() : juce::String();
}
