#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <optional>

/** A saved state as the plug-in reads it back: the checks its text passes before JUCE's
    XML parser sees it, and the clean-up its document gets before it becomes the
    parameter tree.
*/
struct StateDocument
{
    /** The root's attribute that names the instance's group; a state without a group has none. */
    static constexpr const char* groupAttribute = "group";

    /** The root's attribute that names the preset the settings came from; only a state
        saved after a preset was loaded has it. */
    static constexpr const char* presetAttribute = "preset";

    /** What a saved state restores. */
    struct Restored
    {
        /** The tree for the parameters to replace theirs with. */
        juce::ValueTree parameters;

        /** The digit the group attribute holds, when it holds exactly one; else 0. */
        int group = 0;

        /** Whether the state has the group attribute at all. */
        bool namesGroup = false;

        /** The preset the settings came from, as the state names it; empty when it does not. */
        juce::String presetName;

        /** The VU meters' source and alignment as the state names them; empty when it does not. */
        juce::String meterSource, meterAlignment;
    };

    /** Reads the bytes juce::AudioProcessor::copyXmlToBinary writes, with rootType as the
        document's root. Nothing when they are refused: too short, another format, text
        that is not safe to parse or not XML, or another root.

        currentValues holds each parameter's value by its ID, in the parameters' order;
        a parameter the document leaves out gets a child with that value, because
        without one the parameters would reset it to its default.
    */
    static std::optional<Restored> read (const void* data, int sizeInBytes, const juce::Identifier& rootType,
                                         const juce::NamedValueSet& currentValues);

    /** The size of the header juce::AudioProcessor::copyXmlToBinary writes before the text. */
    static constexpr size_t headerSize = 8;

    /** The text length the header promises, when the bytes start with the header and the
        first byte of text; nothing for another format. */
    static std::optional<juce::uint32> readHeader (const char* bytes, size_t size) noexcept;

    /** Keeps the first occurrence of each attribute of the element and drops its repeats. */
    static void keepFirstOfRepeatedAttributes (juce::XmlElement& element);

    /** The text with every exponent of more than nine digits written as nine nines, which
        reads as the same infinity or zero without overflowing JUCE's number parser. */
    static juce::String withBoundedExponents (const juce::String& number);
};
