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
