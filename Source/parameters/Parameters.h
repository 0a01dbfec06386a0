#pragma once

#include <juce_core/juce_core.h>
#include <array>

extern const juce::String channelID;
extern const juce::String channelName;
extern const juce::String driveID;
extern const juce::String driveName;
extern const juce::String typeID;
extern const juce::String typeName;
extern const juce::String noiseID;
extern const juce::String noiseName;
extern const juce::String outputID;
extern const juce::String outputName;
extern const juce::String oversampleID;
extern const juce::String oversampleName;
extern const juce::String mixID;
extern const juce::String mixName;

/** The texts of the channel pairs; entry 9 keeps its trailing blank, which saved projects carry. */
inline constexpr std::array channelPairTexts {
    "1 | 2", "3 | 4", "5 | 6", "7 | 8", "9 | 10", "11 | 12", "13 | 14", "15 | 16", "17 | 18",
    "19 | 20 ", "21 | 22", "23 | 24", "25 | 26", "27 | 28", "29 | 30", "31 | 32", "33 | 34", "35 | 36",
    "37 | 38", "39 | 40", "41 | 42", "43 | 44", "45 | 46", "47 | 48", "49 | 50", "51 | 52", "53 | 54",
    "55 | 56", "57 | 58", "59 | 60", "61 | 62", "63 | 64", "65 | 66", "67 | 68", "69 | 70", "71 | 72"
};

/** The channel pairs, as the channel parameter lists them. */
extern const juce::StringArray channelChoices;
extern const juce::StringArray typeNames;
extern const juce::StringArray oversampleNames;

/** Everything there is to know about one of the seven parameters: what the plug-in makes
    of it, and what its window and its console group do with it. */
struct ParameterInfo
{
    enum class Kind
    {
        choice,   // a choice parameter over `texts`, shown as a drop-down
        nameList, // a whole-number float parameter whose values read as `texts`
        number    // a plain float parameter with the framework's number texts
    };

    const juce::String& id;
    const juce::String& name;
    Kind kind;
    float start, end, interval, defaultValue;
    const juce::StringArray* texts;

    /** How the window and the tools write the unit after a number. The parameter's own
        label stays empty, so hosts show the bare value. */
    const char* unit;

    /** Whether the members of a console group share it. */
    bool linked;

    /** Where the tool's help lists it among the plug-in's settings; a group sets its linked
        settings in the same order, when one joins and when several change at once. */
    int listPosition;
};

/** The seven parameters in the order hosts list them. */
inline constexpr std::array<ParameterInfo, 7> parameterTable { {
    // clang-format off
    // id, name, kind, start, end, interval, default, texts, unit, linked, list position
    { channelID,    channelName,    ParameterInfo::Kind::choice,   0.0f,   35.0f,  1.0f,  0.0f,   &channelChoices,  "", false, 0 },
    { driveID,      driveName,      ParameterInfo::Kind::number,   0.0f,   12.0f,  0.01f, 0.0f,   nullptr,          "dB", true, 2 },
    { typeID,       typeName,       ParameterInfo::Kind::nameList, 0.0f,   4.0f,   1.0f,  0.0f,   &typeNames,       "", true, 1 },
    { noiseID,      noiseName,      ParameterInfo::Kind::number,   0.0f,   100.0f, 0.01f, 0.0f,   nullptr,          "%", true, 3 },
    { outputID,     outputName,     ParameterInfo::Kind::number,   -36.0f, 0.0f,   0.01f, 0.0f,   nullptr,          "dB", true, 4 },
    { oversampleID, oversampleName, ParameterInfo::Kind::nameList, 0.0f,   4.0f,   1.0f,  0.0f,   &oversampleNames, "", true, 5 },
    { mixID,        mixName,        ParameterInfo::Kind::number,   0.0f,   100.0f, 0.01f, 100.0f, nullptr,          "%", true, 6 },
    // clang-format on
} };

/** Compile-time checks of tables whose rows each take a position of their own. */
namespace TableCheck
{
template <typename Row, size_t numRows>
constexpr int rowsWith (const std::array<Row, numRows>& rows, int Row::*column, int value)
{
    auto found = 0;

    for (const auto& row : rows)
        found += row.*column == value ? 1 : 0;

    return found;
}

/** True when each of 0 to count - 1 stands in the column of exactly one row. */
template <typename Row, size_t numRows>
constexpr bool eachTakenOnce (const std::array<Row, numRows>& rows, int Row::*column, int count)
{
    for (auto value = 0; value < count; ++value)
        if (rowsWith (rows, column, value) != 1)
            return false;

    return true;
}
}

/** The rows in their list positions: the order of the tool's help and of a group's settings. */
inline constexpr auto parametersInListOrder = [] {
    std::array<const ParameterInfo*, parameterTable.size()> rows {};

    for (const auto& info : parameterTable)
        rows[(size_t) info.listPosition] = &info;

    return rows;
}();

/** How many parameters a console group shares. */
inline constexpr size_t numLinkedParameters = [] {
    size_t count = 0;

    for (const auto& info : parameterTable)
        count += info.linked ? 1 : 0;

    return count;
}();

/** The row of the table with this ID, which must be one of the seven. */
const ParameterInfo& parameterInfo (const juce::String& id);

/** A name list's text for a value: the entry at the truncated value, empty outside the list. */
juce::String nameForValue (const juce::StringArray& names, float value);

/** The index of the exact, case-sensitive match of a text in a name list, else 0. */
float valueForName (const juce::StringArray& names, const juce::String& text);
