#include "StateDocument.h"
#include "MarkupCheck.h"
#include "MeterSettings.h"
#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

std::optional<juce::uint32> StateDocument::readHeader (const char* bytes, size_t size) noexcept
{
    // A magic number, then the text's length.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    if (size <= headerSize || juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return {};

    return juce::ByteOrder::littleEndianInt (bytes + 4);
}

namespace
{
/** The document's root, when the bytes hold a state that is safe to parse and its root has the type. */
std::unique_ptr<juce::XmlElement> parseState (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    // The text goes no further than the bytes there are, as getXmlFromBinary reads it.
    const auto* bytes = static_cast<const char*> (data);
    const auto textLength = data != nullptr && sizeInBytes > 0 ? StateDocument::readHeader (bytes, (size_t) sizeInBytes) : std::nullopt;

    if (! textLength || (int) *textLength <= 0)
        return {};

    const auto textSize = juce::jmin (sizeInBytes - (int) StateDocument::headerSize, (int) *textLength);

    if (! MarkupCheck::isSafeToParse (bytes + StateDocument::headerSize, (size_t) textSize))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + StateDocument::headerSize, textSize));
    return xml != nullptr && xml->hasTagName (rootType) ? std::move (xml) : nullptr;
}

/** Takes the group, the preset and the meters, which are not parameters, off the root. */
void takeInstanceSettings (juce::XmlElement& root, StateDocument::Restored& restored)
{
    // Exactly "1" to "8" names a group; anything else, or nothing, means none.
    const auto groupText = root.getStringAttribute (StateDocument::groupAttribute);
    restored.group = groupText.length() == 1 ? groupText.getIntValue() : 0;
    restored.namesGroup = root.hasAttribute (StateDocument::groupAttribute);
    root.removeAttribute (StateDocument::groupAttribute);

    restored.presetName = root.getStringAttribute (StateDocument::presetAttribute);
    root.removeAttribute (StateDocument::presetAttribute);

    // The meters' settings are the instance's own, not parameters.
    restored.meterSource = root.getStringAttribute (MeterSettings::sourceAttribute);
    restored.meterAlignment = root.getStringAttribute (MeterSettings::alignmentAttribute);
    root.removeAttribute (MeterSettings::sourceAttribute);
    root.removeAttribute (MeterSettings::alignmentAttribute);
}

/** The parameter tree of the root, with a value for every parameter. */
juce::ValueTree parametersOf (juce::XmlElement& root, const juce::NamedValueSet& currentValues)
{
    for (auto* child : root.getChildIterator())
    {
        StateDocument::keepFirstOfRepeatedAttributes (*child);

        if (child->hasAttribute ("value"))
            child->setAttribute ("value", StateDocument::withBoundedExponents (child->getStringAttribute ("value")));
    }

    auto parameters = juce::ValueTree::fromXml (root);

    // A value of "nan" would parse as NaN and slip past the range limits into the audio;
    // like any other text that is not a number, it reads as 0.
    for (auto child : parameters)
        if (const auto* value = child.getPropertyPointer ("value"); value != nullptr && std::isnan ((double) *value))
            child.setProperty ("value", 0.0, nullptr);

    for (const auto& current : currentValues)
        if (const auto id = current.name.toString(); ! parameters.getChildWithProperty ("id", id).isValid())
            parameters.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", current.value } }), nullptr);

    return parameters;
}
}

std::optional<StateDocument::Restored> StateDocument::read (const void* data, int sizeInBytes, const juce::Identifier& rootType,
                                                            const juce::NamedValueSet& currentValues)
{
    const auto xml = parseState (data, sizeInBytes, rootType);

    if (xml == nullptr)
        return {};

    Restored restored;
    keepFirstOfRepeatedAttributes (*xml);
    takeInstanceSettings (*xml, restored);
    restored.parameters = parametersOf (*xml, currentValues);
    return restored;
}

// A repeated attribute is read at its first occurrence but saved from its last, so the
// values restored and the values saved next would differ; the first one stays.
void StateDocument::keepFirstOfRepeatedAttributes (juce::XmlElement& element)
{
    const auto count = element.getNumAttributes();
    std::set<juce::String> names;
    std::vector<std::pair<juce::String, juce::String>> kept;

    for (int i = 0; i < count; ++i)
        if (const auto name = element.getAttributeName (i); names.insert (name).second)
            kept.emplace_back (name, element.getAttributeValue (i));

    if ((int) kept.size() == count)
        return;

    element.removeAllAttributes();

    for (const auto& [name, value] : kept)
        element.setAttribute (name, value);
}

// JUCE's number parser gathers an exponent in an int, which overflows past nine digits.
// Any exponent that long means infinity or zero, and so do nine nines.
juce::String StateDocument::withBoundedExponents (const juce::String& number)
{
    constexpr size_t safeDigits = 9;
    const auto text = number.toStdString();
    const auto isDigit = [&] (size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    std::string result;
    result.reserve (text.size());

    for (size_t i = 0; i < text.size();)
    {
        const auto isExponentMark = text[i] == 'e' || text[i] == 'E';
        result += text[i++];

        if (! isExponentMark)
            continue;

        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            result += text[i++];

        auto firstSignificant = i;

        while (isDigit (firstSignificant) && text[firstSignificant] == '0')
            ++firstSignificant;

        auto end = firstSignificant;

        while (isDigit (end))
            ++end;

        if (end - firstSignificant > safeDigits)
        {
            result += std::string (safeDigits, '9');
            i = end;
        }
    }

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}
