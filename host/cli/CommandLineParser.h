#pragma once

#include "RenderOptions.h"

/** Turns the arguments into RenderOptions through one table of options, refusing anything
    it does not know or any value out of the tool's own limits before the plug-in is even
    loaded. Values for plug-in settings are checked against the hosted plug-in's
    parameters once it is loaded. */
class CommandLineParser
{
public:
    /** The program's arguments as text, or nothing with the reason in error when one is not
        valid UTF-8: such a name cannot be carried exactly, so the file written or replaced
        would not be the one named. */
    static std::optional<juce::StringArray> readArguments (int argc, const char* const* argv, juce::String& error);

    /** The options, or nothing with the reason in error. */
    static std::optional<RenderOptions> parse (const juce::StringArray& arguments, juce::String& error);

    /** The option that sets a parameter, or an empty string when --param has to. */
    static juce::String optionFor (const juce::String& parameterName);

    /** True when that option also takes a position in the parameter's list. */
    static bool takesPosition (const juce::String& parameterName);

    /** The assignment an option such as "--drive" (or its name without dashes) makes with
        the text given, or nothing when it sets no plug-in setting. */
    static std::optional<PluginSettings::Assignment> settingFor (const juce::String& optionName, const juce::String& text);

    /** Sets an option, such as "--bits", with its value as the command line would; returns
        why it cannot, or nothing. */
    static juce::String applyOption (RenderOptions& options, const juce::String& name, const juce::String& value);

    static juce::String getHelpText();
};
