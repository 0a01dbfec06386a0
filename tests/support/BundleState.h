#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <map>

/** A plug-in's saved state as the framework writes it: a tag, the document's size and
    the document. */
inline juce::MemoryBlock pluginBlob (const juce::String& document)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) document.getNumBytesAsUTF8());
    out.write (document.toRawUTF8(), document.getNumBytesAsUTF8());
    out.writeByte (0);
    return blob;
}

/** What a JUCE host keeps of a VST3 plug-in: the component's state inside a document of its own. */
inline void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

/** Every parameter's text by its name, as a host shows them. */
inline std::map<juce::String, juce::String> parameterTexts (juce::AudioProcessor& processor)
{
    std::map<juce::String, juce::String> texts;

    for (auto* parameter : processor.getParameters())
        texts[parameter->getName (100)] = parameter->getCurrentValueAsText();

    return texts;
}

/** A parameter's value as the plug-in saves it with a project (empty when missing). */
inline juce::String savedValue (juce::AudioPluginInstance& instance, const juce::String& parameterID)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return {};

    juce::MemoryBlock pluginState;
    pluginState.fromBase64Encoding (component->getAllSubText());
    const auto document = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
    const auto* param = document != nullptr ? document->getChildByAttribute ("id", parameterID) : nullptr;
    return param != nullptr ? param->getStringAttribute ("value") : juce::String();
}
