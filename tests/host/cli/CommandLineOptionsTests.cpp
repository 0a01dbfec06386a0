/*
 * Checks, for each entry of parameterTable, that the option settingOptionFor gives names that
 * parameter, has its own help line, and turns a value into an assignment for that parameter with
 * its unit; it also checks that optionFor maps the parameter's name back to the same option.
 */
#include "CommandLineParser.h"
#include "Parameters.h"
#include "SettingOptions.h"
#include <gtest/gtest.h>

// Every parameter has its option: listed in the help, it sets the parameter, taking the
// unit the window shows.
TEST (CommandLineOptionsTests, EachParameterOptionIsListedAndSetsItsParameter)
{
    const auto helpLines = juce::StringArray::fromLines (CommandLineParser::getHelpText());

    for (const auto& info : parameterTable)
    {
        const auto& option = settingOptionFor (info.id);
        ASSERT_EQ (option.parameterID, info.id);

        SCOPED_TRACE (option.name);
        // A help line starts with two spaces, the option name and its value name; the trailing
        // space keeps a line whose value name merely begins with this one from matching.
        const auto usage = "  " + juce::String (option.name) + " " + option.valueName + " ";
        const auto line = std::find_if (helpLines.begin(), helpLines.end(), [&usage] (const juce::String& l) { return l.startsWith (usage); });
        ASSERT_NE (line, helpLines.end());
        EXPECT_TRUE (line->endsWith (option.help)) << *line;

        // Any value will do: only the parameter and unit the option leads to are checked, not how
        // "1" is read.
        const auto assignment = CommandLineParser::settingFor (option.name, "1");
        ASSERT_TRUE (assignment.has_value());
        EXPECT_EQ (assignment->parameterName, info.name);
        EXPECT_EQ (assignment->unit, juce::String (info.unit));
        EXPECT_EQ (CommandLineParser::optionFor (info.name), option.name);
    }
}
