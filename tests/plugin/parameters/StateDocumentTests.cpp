/*
 * Checks StateDocument::read, which takes a saved plug-in state built by pluginBlob, the expected
 * root tag and the processor's current values. It gives back either nothing or a Restored holding
 * a group number and a parameter tree. The first test shows the inputs that are refused. The
 * second shows how the group is taken off the root and how the tree is completed and its values
 * cleaned.
 */
#include "BundleState.h"
#include "StateDocument.h"
#include <gtest/gtest.h>

namespace
{
// Drive and mix as a processor would have them now, in the parameters' order.
const juce::NamedValueSet currentValues { { "drive", 3.5f }, { "mix", 40.0f } };

// Every test reads against the root PARAMETERS and the same current values.
std::optional<StateDocument::Restored> read (const juce::MemoryBlock& blob)
{
    return StateDocument::read (blob.getData(), (int) blob.getSize(), "PARAMETERS", currentValues);
}

// Each child as "id=value", in the tree's order.
juce::String describe (const juce::ValueTree& parameters)
{
    juce::StringArray children;

    // A child without a value attribute shows an empty text, as the FUTURE child does below.
    for (const auto& child : parameters)
        children.add (child["id"].toString() + "=" + child["value"].toString());

    return children.joinIntoString (" ");
}
}

TEST (StateDocumentTests, RefusesWhatIsNotASavedStateOfThisRoot)
{
    // Byte 0 lies in the framework's tag, and byte 4 is the low byte of the little-endian size, 13
    // here, so zeroing it gives a size of 0.
    auto wrongMagic = pluginBlob ("<PARAMETERS/>");
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = pluginBlob ("<PARAMETERS/>");
    static_cast<char*> (zeroLength.getData())[4] = 0;

    // "The header alone" keeps only the 8 bytes of tag and size, with the document cut off.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "nothing", {} },
        { "the header alone", juce::MemoryBlock (pluginBlob ("<PARAMETERS/>").getData(), 8) },
        { "another format", wrongMagic },
        { "a length of zero", zeroLength },
        { "not XML", pluginBlob ("not xml") },
        { "another root", pluginBlob ("<SETTINGS/>") },
        { "a document type", pluginBlob ("<!DOCTYPE PARAMETERS><PARAMETERS/>") },
    };

    for (const auto& [name, blob] : cases)
        EXPECT_FALSE (read (blob).has_value()) << name;

    // A null pointer is refused even with a non-zero size.
    EXPECT_FALSE (StateDocument::read (nullptr, 100, "PARAMETERS", currentValues).has_value());
}

TEST (StateDocumentTests, ReadsTheGroupAndCleansTheParameterTree)
{
    struct Case
    {
        const char* name;
        juce::String document;
        int group;
        juce::String parameters;
    };
    // Parameters left out are appended after the saved ones, with their current values and in the
    // order of currentValues. A two-digit group reads as 0, and of repeated attributes the first
    // wins. A nan value reads 0, exponents are held at nine digits, and unknown children stay
    // ahead of the appended parameters.
    const Case cases[] = {
        { "left out: current values, in order", "<PARAMETERS><PARAM id=\"noise\" value=\"4\"/></PARAMETERS>", 0, "noise=4 drive=3.5 mix=40.0" },
        { "a group", "<PARAMETERS group=\"3\"><PARAM id=\"drive\" value=\"1\"/></PARAMETERS>", 3, "drive=1 mix=40.0" },
        { "a group of two digits", "<PARAMETERS group=\"12\"/>", 0, "drive=3.5 mix=40.0" },
        { "the first of repeats", "<PARAMETERS group=\"2\" group=\"5\"><PARAM id=\"mix\" value=\"30\" value=\"90\"/></PARAMETERS>", 2, "mix=30 drive=3.5" },
        { "nan reads 0", "<PARAMETERS><PARAM id=\"drive\" value=\"nan\"/></PARAMETERS>", 0, "drive=0.0 mix=40.0" },
        { "long exponents", "<PARAMETERS><PARAM id=\"drive\" value=\"2e-01234567890\"/><PARAM id=\"mix\" value=\"1e1234567890\"/></PARAMETERS>", 0, "drive=2e-999999999 mix=1e999999999" },
        { "unknown children kept", "<PARAMETERS><FUTURE id=\"x\"/></PARAMETERS>", 0, "x= drive=3.5 mix=40.0" },
    };

    for (const auto& c : cases)
    {
        const auto restored = read (pluginBlob (c.document));
        ASSERT_TRUE (restored.has_value()) << c.name;
        EXPECT_EQ (restored->group, c.group) << c.name;
        // The group is read off the root and must not remain as a property of the returned tree.
        EXPECT_FALSE (restored->parameters.hasProperty (StateDocument::groupAttribute)) << c.name;
        EXPECT_EQ (describe (restored->parameters), c.parameters) << c.name;
    }
}
