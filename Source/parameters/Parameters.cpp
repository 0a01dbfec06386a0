/*
 * Defines the IDs, names and name lists that the header's table points to, checks its list
 * positions at compile time, and converts between name-list values and their texts.
 */
#include "Parameters.h"

// clang-format off
const juce::String channelID    { "channel" };
const juce::String channelName  { "Channel" };
const juce::String driveID      { "drive" };
const juce::String driveName    { "Drive" };
const juce::String typeID       { "type" };
const juce::String typeName     { "Type" };
const juce::String noiseID      { "noise" };
const juce::String noiseName    { "Noise" };
const juce::String outputID     { "output" };
const juce::String outputName   { "Output" };
const juce::String oversampleID   { "oversample" };
const juce::String oversampleName { "Oversample" };
const juce::String mixID        { "mix" };
const juce::String mixName      { "Mix" };
// clang-format on

const juce::StringArray channelChoices (channelPairTexts.data(), (int) channelPairTexts.size());
const juce::StringArray typeNames { "S", "N", "A", "W", "T" };
const juce::StringArray oversampleNames { "OFF", "2x", "4x", "8x", "16x" };

// parametersInListOrder puts each row at its list position, so a repeated or missing position
// would overwrite a row or leave a slot null.
static_assert (TableCheck::eachTakenOnce (parameterTable, &ParameterInfo::listPosition, (int) parameterTable.size()),
               "each row needs a list position of its own");

const ParameterInfo& parameterInfo (const juce::String& id)
{
    const auto row = std::find_if (parameterTable.begin(), parameterTable.end(),
                                   [&id] (const ParameterInfo& info) { return info.id == id; });
    jassert (row != parameterTable.end());
    // Where assertions are off, an unknown ID gets the first row, the channel, instead of reading
    // past the end.
    return row != parameterTable.end() ? *row : parameterTable.front();
}

juce::String nameForValue (const juce::StringArray& names, float value)
{
    // The cast truncates: 2.7 reads as typeNames[2], "A", and 5.0 gives an empty text.
    const auto index = (int) value;
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}

float valueForName (const juce::StringArray& names, const juce::String& text)
{
    // indexOf gives -1 when nothing matches, and jmax turns that into the first entry.
    return (float) juce::jmax (0, names.indexOf (text));
}
