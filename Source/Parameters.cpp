/*
 * Defines the parameter IDs, display names and choice lists that the parameter table points to,
 * plus lookups from an ID to its table row and between name-list values and their texts.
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

const juce::StringArray channelChoices {
    "1 | 2", "3 | 4", "5 | 6", "7 | 8", "9 | 10", "11 | 12", "13 | 14", "15 | 16", "17 | 18",
    "19 | 20 ", "21 | 22", "23 | 24", "25 | 26", "27 | 28", "29 | 30", "31 | 32", "33 | 34", "35 | 36",
    "37 | 38", "39 | 40", "41 | 42", "43 | 44", "45 | 46", "47 | 48", "49 | 50", "51 | 52", "53 | 54",
    "55 | 56", "57 | 58", "59 | 60", "61 | 62", "63 | 64", "65 | 66", "67 | 68", "69 | 70", "71 | 72"
};

const juce::StringArray typeNames { "S", "N", "A", "W", "T" };
const juce::StringArray oversampleNames { "OFF", "2x", "4x", "8x", "16x" };

// A linear search over the seven rows; an unknown ID asserts in debug builds and falls back to the
// first row, the channel parameter.
const ParameterInfo& parameterInfo (const juce::String& id)
{
    const auto row = std::find_if (parameterTable.begin(), parameterTable.end(),
                                   [&id] (const ParameterInfo& info) { return info.id == id; });
    jassert (row != parameterTable.end());
    return row != parameterTable.end() ? *row : parameterTable.front();
}

juce::String nameForValue (const juce::StringArray& names, float value)
{
    // Casting truncates, so 2.9 reads as entry 2, and a value of 5 in the five-entry type list
    // reads as empty.
    const auto index = (int) value;
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}

float valueForName (const juce::StringArray& names, const juce::String& text)
{
    // indexOf gives -1 for an unknown text, which jmax turns into 0, so an unrecognised type text
    // reads as "S".
    return (float) juce::jmax (0, names.indexOf (text));
}
