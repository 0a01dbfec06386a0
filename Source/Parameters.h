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

/** The 36 channel pairs; entry 9 keeps its trailing blank, which saved projects carry. */
extern const juce::StringArray channelChoices;
extern const juce::StringArray typeNames;
extern const juce::StringArray oversampleNames;

/** Everything there is to know about one of the seven parameters. */
struct ParameterInfo
{
    enum class Kind
    {
        choice,   // a choice parameter over `texts`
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
};

/** The seven parameters in the order hosts list them. */
inline constexpr std::array<ParameterInfo, 7> parameterTable { {
    // clang-format off
    { channelID,    channelName,    ParameterInfo::Kind::choice,   0.0f,   35.0f,  1.0f,  0.0f,   &channelChoices,  "" },
    { driveID,      driveName,      ParameterInfo::Kind::number,   0.0f,   12.0f,  0.01f, 0.0f,   nullptr,          "dB" },
    { typeID,       typeName,       ParameterInfo::Kind::nameList, 0.0f,   4.0f,   1.0f,  0.0f,   &typeNames,       "" },
    { noiseID,      noiseName,      ParameterInfo::Kind::number,   0.0f,   100.0f, 0.01f, 0.0f,   nullptr,          "%" },
    { outputID,     outputName,     ParameterInfo::Kind::number,   -36.0f, 0.0f,   0.01f, 0.0f,   nullptr,          "dB" },
    { oversampleID, oversampleName, ParameterInfo::Kind::nameList, 0.0f,   4.0f,   1.0f,  0.0f,   &oversampleNames, "" },
    { mixID,        mixName,        ParameterInfo::Kind::number,   0.0f,   100.0f, 0.01f, 100.0f, nullptr,          "%" },
    // clang-format on
} };

/** The row of the table with this ID, which must be one of the seven. */
const ParameterInfo& parameterInfo (const juce::String& id);

/** A name list's text for a value: the entry at the truncated value, empty outside the list. */
juce::String nameForValue (const juce::StringArray& names, float value);

/** The index of the exact, case-sensitive match of a text in a name list, else 0. */
float valueForName (const juce::StringArray& names, const juce::String& text);
