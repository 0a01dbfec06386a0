#include "PluginHost.h"

PluginHost::Loaded PluginHost::load (const juce::File& bundle, double sampleRate, int blockSize)
{
    Loaded result;

    if (! bundle.exists())
    {
        result.error = "no plug-in bundle at " + bundle.getFullPathName();
        return result;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
    {
        result.error = "not a loadable VST3 bundle: " + bundle.getFullPathName();
        return result;
    }

    result.description = *descriptions.getFirst();
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, result.error);

    if (result.instance == nullptr && result.error.isEmpty())
        result.error = "the plug-in could not be created from " + bundle.getFullPathName();

    return result;
}

juce::AudioProcessorParameter* PluginHost::findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}
