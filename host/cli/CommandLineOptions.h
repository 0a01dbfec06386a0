#pragma once

#include "PluginSettings.h"
#include "RunOptions.h"

/** The command line's one table of options: names, values, limits, what each sets and
    its help. The parser reads arguments through it and the help is printed from it. */
namespace CommandLineOptions
{
/** What an option takes and where the limits of its value come from. */
enum class ValueKind
{
    none,         // a switch
    text,         // one of a few words, checked by the option itself
    path,         // a file or folder
    preset,       // a preset's name in the preset folders, or a .vstpreset file
    number,       // a number within the tool's own limits
    wholeNumber,  // a whole number within the tool's own limits
    pluginSetting // a text for the hosted plug-in's parameter, checked against it once it is loaded
};

/** The kinds of run, each option going with some of them. */
enum Run : unsigned
{
    fileRun = 1,       // audio files rendered one by one
    sessionRun = 2,    // --session
    consoleRun = 4,    // --console
    measurementRun = 8 // --response or --saturation
};

/** Every value the words set, as the options store them; the parser makes the options of
    the one kind of run asked for from them once all the words are read. */
struct OptionValues
{
    SharedOptions shared;
    juce::StringArray inputs;
    OutputOptions output;
    bool discardOutput = false;
    bool dryRun = false;
    bool acceptTruncated = false;
    int parallelJobs = 0;
    double tailSeconds = 0.0;
    juce::String saveStatePath, demoFolder;
    bool showInfo = false, listParameters = false, listPresets = false, showHelp = false;

    juce::String sessionPath;
    bool console = false;
    juce::String sumPath;
    std::optional<int> firstChannel;
    PluginSettings busSettings;
    juce::String stemsFolder;
    bool printSession = false;

    juce::String responsePath, saturationPath;
    int measuringRate = 48000;
};

struct Value
{
    juce::String text;
    double number = 0.0;
};

struct Option;

/** Stores a value, or fails with why it cannot. */
using Apply = juce::Result (*) (OptionValues&, const Option&, const Value&);

struct Option
{
    const char* group;
    unsigned runs; // the Runs it goes with
    const char* names;
    const char* valueName;
    ValueKind kind;
    const char* unit;        // accepted after one of the tool's own numbers
    double minimum, maximum; // the tool's own limits for number values
    Apply apply;
    const char* help;
};

/** Every option, in the order the help lists them. */
juce::Span<const Option> all();

/** The option with this name ("-j" or "--jobs"), or null. */
const Option* find (const juce::String& name);

/** The option that sets the plug-in parameter with this name, or null. */
const Option* findForParameter (const juce::String& parameterName);

/** The unit a plug-in setting's number may end with, as the plug-in's window shows it. */
juce::String unitOf (const Option* option);

juce::String longestName (const Option& option);

/** True for the option whose value may also be a position in the parameter's list. */
bool acceptsPosition (const Option& option);

/** The words an option's value may be, for completing it: the plug-in's own texts for a
    setting, the choices of a text option; empty where the value is free. */
juce::StringArray valuesOf (const Option& option);

/** The plug-in setting an option makes with a text. */
PluginSettings::Assignment makeAssignment (const Option& option, const juce::String& text);
}
