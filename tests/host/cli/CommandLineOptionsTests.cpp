#include "CommandLineParser.h"
#include "Parameters.h"
#include <gtest/gtest.h>

// The plug-in's settings reach the command line from the parameter table: each option is
// listed in the help and sets its parameter, taking the unit the window shows.
TEST (CommandLineOptionsTests, EachParameterOptionIsListedAndSetsItsParameter)
{
    const auto helpLines = juce::StringArray::fromLines (CommandLineParser::getHelpText());

    for (const auto& info : parameterTable)
    {
        if (info.option.name == nullptr)
            continue;

        SCOPED_TRACE (info.option.name);
        const auto usage = "  " + juce::String (info.option.name) + " " + info.option.valueName + " ";
        const auto line = std::find_if (helpLines.begin(), helpLines.end(), [&usage] (const juce::String& l) { return l.startsWith (usage); });
        ASSERT_NE (line, helpLines.end());
        EXPECT_TRUE (line->endsWith (info.option.help)) << *line;

        const auto assignment = CommandLineParser::settingFor (info.option.name, "1");
        ASSERT_TRUE (assignment.has_value());
        EXPECT_EQ (assignment->parameterName, info.name);
        EXPECT_EQ (assignment->unit, juce::String (info.unit));
        EXPECT_EQ (CommandLineParser::optionFor (info.name), info.option.name);
    }
}
