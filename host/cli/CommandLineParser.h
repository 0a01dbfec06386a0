#pragma once

#include "CommandLineOptions.h"
#include "RunOptions.h"

/** Turns the arguments into the options of the one kind of run they ask for, through one
    table of options, refusing anything it does not know or any value out of the tool's own
    limits before the plug-in is even loaded. Values for plug-in settings are checked
    against the hosted plug-in's parameters once it is loaded. */
class CommandLineParser
{
public:
    /** Adds the program's arguments as text; fails when one is not valid UTF-8: such a name
        cannot be carried exactly, so the file written or replaced would not be the one named. */
    static juce::Result readArguments (int argc, const char* const* argv, juce::StringArray& arguments);

    /** Sets the options of the kind of run the arguments ask for, or fails with why they
        cannot be used. */
    static juce::Result parse (const juce::StringArray& arguments, RunOptions& options);

    /** The option that sets a parameter, or an empty string when --param has to. */
    static juce::String optionFor (const juce::String& parameterName);

    /** True when that option also takes a position in the parameter's list. */
    static bool takesPosition (const juce::String& parameterName);

    /** The assignment an option such as "--drive" (or its name without dashes) makes with
        the text given, or nothing when it sets no plug-in setting. */
    static std::optional<PluginSettings::Assignment> settingFor (const juce::String& optionName, const juce::String& text);

    /** Sets an option, such as "--bits", with its value as the command line would, or fails
        with why it cannot. */
    static juce::Result applyOption (CommandLineOptions::OptionValues& values, const juce::String& name, const juce::String& value);

    static juce::String getHelpText();
};
