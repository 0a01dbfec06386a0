#pragma once

#include "Parameters.h"

/** How the command line sets one of the plug-in's parameters, found by the parameter's ID. */
struct SettingOption
{
    static constexpr int notInNames = -1;

    const juce::String& parameterID;
    const char* name;
    const char* valueName;
    const char* help;

    /** Where it comes among the setting placeholders of output file names ({channel}, ...),
        named by its ID; notInNames where names do not show it. */
    int namePosition;
};

inline constexpr std::array<SettingOption, parameterTable.size()> settingOptions { {
    // clang-format off
    { channelID,    "--channel",    "PAIR",    "console channel pair, e.g. \"5 | 6\", or its number 1..36", 0 },
    { driveID,      "--drive",      "DB",      "drive, e.g. 6 or \"6 dB\"",                                 2 },
    { typeID,       "--type",       "TYPE",    "console type, e.g. N",                                      1 },
    { noiseID,      "--noise",      "PERCENT", "noise level, e.g. 20 or 20%",                               SettingOption::notInNames },
    { outputID,     "--output",     "DB",      "output level, e.g. -3 or -3dB",                             3 },
    { oversampleID, "--oversample", "RATE",    "e.g. OFF or 4x",                                            5 },
    { mixID,        "--mix",        "PERCENT", "dry/wet mix, e.g. 50 or \"50 %\"",                          4 },
    // clang-format on
} };

static_assert (TableCheck::eachTakenOnce (settingOptions, &SettingOption::namePosition,
                                          (int) settingOptions.size()
                                              - TableCheck::rowsWith (settingOptions, &SettingOption::namePosition, SettingOption::notInNames)),
               "the rows shown in names take the positions 0, 1, 2... once each");

/** The option of the parameter with this ID, which must be one of the table's. */
inline const SettingOption& settingOptionFor (const juce::String& parameterID)
{
    const auto row = std::find_if (settingOptions.begin(), settingOptions.end(),
                                   [&parameterID] (const SettingOption& option) { return option.parameterID == parameterID; });
    jassert (row != settingOptions.end());
    return row != settingOptions.end() ? *row : settingOptions.front();
}
