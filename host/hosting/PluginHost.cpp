/*
 * Loads a VST3 bundle through JUCE's VST3PluginFormat: the bundle is scanned, the first
 * description found is taken and an instance is created for the rate and block size. The short
 * load discards the description. findParameter searches the processor's parameters by name.
 */
#include "PluginHost.h"

juce::Result PluginHost::load (const juce::File& bundle, double sampleRate, int blockSize,
                               std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    juce::PluginDescription description;
    return load (bundle, sampleRate, blockSize, instance, description);
}

juce::Result PluginHost::load (const juce::File& bundle, double sampleRate, int blockSize,
                               std::unique_ptr<juce::AudioPluginInstance>& instance, juce::PluginDescription& description)
{
    // Emptied first, so the instance is empty on every failure path.
    instance.reset();

    if (! bundle.exists())
        return juce::Result::fail ("no plug-in bundle at " + bundle.getFullPathName());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
        return juce::Result::fail ("not a loadable VST3 bundle: " + bundle.getFullPathName());

    // A bundle holding several plug-ins gives only its first.
    description = *descriptions.getFirst();
    juce::String error;
    instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        return juce::Result::fail (error.isNotEmpty() ? error : "the plug-in could not be created from " + bundle.getFullPathName());

    return juce::Result::ok();
}

juce::AudioProcessorParameter* PluginHost::findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}
