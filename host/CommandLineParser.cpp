/*
 * Parses the render tool's command line into RenderOptions from one table of options, which also
 * yields the help text and the lookups other code makes by option or parameter name. parse walks
 * the arguments, splits off inline values such as --tail=2 or -j4, checks each value by its kind
 * and calls the row's apply function. It then checks the options together: session rules,
 * console-only options, whether there is any work, bit depth against format, and what -o means.
 * Plug-in settings are kept as assignments of raw text, to be checked once the plug-in is loaded.
 */
#include "CommandLineParser.h"
#include "OutputName.h"
#include "Parameters.h"
#include "Quoted.h"
#include "TextNumbers.h"

namespace
{
/** What an option takes and where the limits of its value come from. */
enum class ValueKind
{
    none,          // a switch
    text,          // one of a few words, checked by the option itself
    path,          // a file or folder
    number,        // a number within the tool's own limits
    wholeNumber,   // a whole number within the tool's own limits
    pluginSetting  // a text for the hosted plug-in's parameter, checked against it once it is loaded
};

// Text always holds the value as given; number is set only for the number and wholeNumber kinds
// and stays 0 for the others.
struct Value
{
    juce::String text;
    double number = 0.0;
};

// Declared ahead because the Apply signature names Option before Option is defined.
struct Option;

/** Stores a value in the options; returns why it cannot, or nothing. */
using Apply = juce::String (*) (RenderOptions&, const Option&, const Value&);

// One row of the table: names holds the spellings separated by ", ", the last being the long one;
// valueName is null for switches; minimum and maximum only matter for number kinds.
struct Option
{
    // Compared by pointer in checkSessionOptions and parse, so each row must use one of the four
    // group constants below, not a literal with the same text.
    const char* group;
    const char* names;
    const char* valueName;
    ValueKind kind;
    const char* unit;           // accepted after one of the tool's own numbers
    double minimum, maximum;    // the tool's own limits for number values
    Apply apply;
    const char* help;
};

constexpr const char* outputGroup = "Output";
constexpr const char* settingsGroup = "Plug-in settings, as a DAW shows them (see --list-params)";
constexpr const char* consoleGroup = "Console: tracks, each through its own channel pair, summed on a mix bus";
constexpr const char* informationGroup = "Information";

// Declared ahead because table rows and their lambdas use these three before their definitions
// further down.
juce::String setPluginSetting (RenderOptions&, const Option&, const Value&);
juce::String addParameter (PluginSettings&, const juce::String& optionName, const juce::String& text);
const Option* findOptionForParameter (const juce::String& parameterName);

// Order matters: getHelpText prints rows in this order and starts a heading each time the group
// changes, so rows of one group must stay together; findOption returns the first row whose names
// match.
const Option options[] {
    { outputGroup, "-o, --out", "PATH", ValueKind::path, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v) { o.outputPath = v.text; return juce::String(); },
      "where the outputs go. An existing folder, a path ending\n"
      "in /, or one without an extension is a folder (created\n"
      "if missing); a path ending in .wav, .wave, .aif, .aiff\n"
      "or .flac is the output file (one input only); /dev/null\n"
      "writes nothing. Default: beside each input, as\n"
      "NAME-morvane.EXT" },
    { outputGroup, "--null", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.discardOutput = true; return juce::String(); },
      "process and measure, write nothing (as -o /dev/null)" },
    { outputGroup, "--format", "FORMAT", ValueKind::text, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v)
      {
          // The field is set even for an unknown word, which leaves it empty; the error returned
          // then stops the parse.
          o.outputType = AudioFileType::fromName (v.text);
          return o.outputType ? juce::String() : "--format takes wav, aiff or flac, not " + quoted (v.text);
      },
      "wav, aiff or flac (default: the input's format)" },
    { outputGroup, "--bits", "N", ValueKind::text, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v)
      {
          // Text that does not parse leaves bitDepth empty, which equals none of 16, 24 and 32, so
          // it gets the error.
          o.bitDepth = TextNumbers::parseInteger (v.text);

          if (o.bitDepth == 16 || o.bitDepth == 24 || o.bitDepth == 32)
              return juce::String();

          return "--bits takes 16, 24 or 32, not " + quoted (v.text);
      },
      "16, 24 or 32 (32 is floating point, WAV only;\n"
      "default: the input's depth where the format has it)" },
    { outputGroup, "--dither", "KIND", ValueKind::text, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v)
      {
          // Trimmed and lowercased, so " TPDF " is accepted; the error quotes the text as it was
          // given.
          const auto kind = v.text.trim().toLowerCase();

          if (kind != "tpdf" && kind != "none")
              return "--dither takes tpdf or none, not " + quoted (v.text);

          o.dither = kind == "tpdf" ? RenderOptions::Dither::tpdf : RenderOptions::Dither::none;
          return juce::String();
      },
      "tpdf or none. Processing is 32-bit float; 32-bit output\n"
      "is never dithered, 24-bit output is rounded, 16-bit\n"
      "output is rounded with TPDF dither at its last bit\n"
      "unless this says otherwise" },
    { outputGroup, "--force", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.force = true; return juce::String(); },
      "replace outputs that exist" },
    { outputGroup, "--skip-existing", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.skipExisting = true; return juce::String(); },
      "leave outputs that exist alone and list them as skipped\n"
      "(--force replaces them instead)" },
    { outputGroup, "--name", "PATTERN", ValueKind::text, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v)
      {
          o.namePattern = v.text;
          // The pattern is stored before it is checked; an empty string from check means it is
          // usable.
          return OutputName::check (v.text);
      },
      "output file names from {name} (the input's, without\n"
      "extension), {ext} (the output's), {channel} (pair 1..36),\n"
      "{type}, {drive}, {output}, {mix}, {oversample} (as the\n"
      "window shows them, without units or spaces), e.g.\n"
      "\"{name}-{type}{drive}.{ext}\"; an extension such as .flac\n"
      "chooses the format. Default: {name}-morvane.{ext}\n"
      "beside the inputs, {name}.{ext} in an -o folder" },
    { outputGroup, "--no-metadata", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.keepMetadata = false; return juce::String(); },
      "write no metadata. Otherwise an output in its input's\n"
      "format keeps the input's metadata as it was: WAV bext\n"
      "(with its time reference), iXML, INFO and other chunks,\n"
      "AIFF NAME, AUTH, ANNO, (c) and other chunks, FLAC tags;\n"
      "another format drops it" },
    { outputGroup, "-j, --jobs", "N", ValueKind::wholeNumber, nullptr, 1, 256,
      [] (RenderOptions& o, const Option&, const Value& v) { o.parallelJobs = (int) v.number; return juce::String(); },
      "files rendered at once, each with its own instance of\n"
      "the plug-in (default: one per core); the outputs are\n"
      "byte for byte those of -j 1 (noise aside)" },
    { outputGroup, "--dry-run", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.dryRun = true; return juce::String(); },
      "check everything and show each input, its output and the\n"
      "settings; write nothing" },
    { outputGroup, "--tail", "SECONDS", ValueKind::number, "s", 0, 60,
      [] (RenderOptions& o, const Option&, const Value& v) { o.tailSeconds = v.number; return juce::String(); },
      "silence appended to the input so the sound can ring\n"
      "out, 0 to 60" },
    { outputGroup, "--block", "N", ValueKind::wholeNumber, nullptr, 1, 65536,
      [] (RenderOptions& o, const Option&, const Value& v) { o.blockSize = (int) v.number; return juce::String(); },
      "host block size in samples, 1 to 65536 (default 512)" },
    { outputGroup, "-q, --quiet", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.quiet = true; return juce::String(); },
      "no progress and no summary, only errors" },

    { settingsGroup, "--channel", "PAIR", ValueKind::pluginSetting, nullptr, 0, 0, setPluginSetting,
      "console channel pair, e.g. \"5 | 6\", or its number 1..36" },
    { settingsGroup, "--type", "TYPE", ValueKind::pluginSetting, nullptr, 0, 0, setPluginSetting,
      "console type, e.g. N" },
    { settingsGroup, "--drive", "DB", ValueKind::pluginSetting, nullptr, 0, 0, setPluginSetting,
      "drive, e.g. 6 or \"6 dB\"" },
    { settingsGroup, "--noise", "PERCENT", ValueKind::pluginSetting, nullptr, 0, 0, setPluginSetting,
      "noise level, e.g. 20 or 20%" },
    { settingsGroup, "--output", "DB", ValueKind::pluginSetting, nullptr, 0, 0, setPluginSetting,
      "output level, e.g. -3 or -3dB" },
    { settingsGroup, "--oversample", "RATE", ValueKind::pluginSetting, nullptr, 0, 0, setPluginSetting,
      "e.g. OFF or 4x" },
    { settingsGroup, "--mix", "PERCENT", ValueKind::pluginSetting, nullptr, 0, 0, setPluginSetting,
      "dry/wet mix, e.g. 50 or \"50 %\"" },
    { settingsGroup, "--param", "NAME=VALUE", ValueKind::text, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v) { return addParameter (o.settings, "--param", v.text); },
      "any parameter by its name, e.g. Bypass=On" },
    { settingsGroup, "--state", "FILE", ValueKind::path, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v)
      {
          // This path is resolved against the working directory at once, while the other path
          // options keep their text.
          o.settings.setStateFile (juce::File::getCurrentWorkingDirectory().getChildFile (v.text));
          return juce::String();
      },
      "start from a saved state (other settings apply on top)" },
    { settingsGroup, "--save-state", "FILE", ValueKind::path, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v) { o.saveStatePath = v.text; return juce::String(); },
      "save the resulting state" },

    { consoleGroup, "--session", "FILE", ValueKind::path, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v) { o.sessionPath = v.text; return juce::String(); },
      "render the session the JSON file describes (see README)" },
    { consoleGroup, "--console", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.console = true; return juce::String(); },
      "the inputs are a session's tracks, in order; needs --sum" },
    { consoleGroup, "--sum", "FILE", ValueKind::path, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v) { o.sumPath = v.text; return juce::String(); },
      "the mix's file (with --session: instead of the bus's)" },
    { consoleGroup, "--first-channel", "N", ValueKind::wholeNumber, nullptr, 1, 36,
      [] (RenderOptions& o, const Option&, const Value& v) { o.firstChannel = (int) v.number; return juce::String(); },
      "the first track's pair, 1 to 36 (default 1); track k\n"
      "takes N + k, wrapping after 36 (unless --channel)" },
    { consoleGroup, "--bus", "NAME=VALUE", ValueKind::text, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v) { return addParameter (o.busSettings, "--bus", v.text); },
      "a setting of a plug-in instance on the mix bus, as for\n"
      "--param, e.g. Drive=3 (without: the plain sum)" },
    { consoleGroup, "--stems", "DIR", ValueKind::path, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v) { o.stemsFolder = v.text; return juce::String(); },
      "also write each track as it leaves its plug-in (before\n"
      "gain, pan and placement) to DIR, named as its input" },
    { consoleGroup, "--print", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.printSession = true; return juce::String(); },
      "show the resolved session and render nothing" },

    { informationGroup, "--info", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.showInfo = true; return juce::String(); },
      "the plug-in as a DAW sees it, with the current\n"
      "settings, and each input given: format, rate, channels,\n"
      "length and metadata; renders nothing" },
    { informationGroup, "--list-params", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.listParameters = true; return juce::String(); },
      "each parameter with the values it takes; renders nothing" },
    { informationGroup, "--plugin", "PATH", ValueKind::path, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v) { o.pluginPath = v.text; return juce::String(); },
      "the VST3 bundle to use (default: the one this build made,\n"
      "else ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3)" },
    { informationGroup, "--demo", "DIR", ValueKind::path, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value& v) { o.demoFolder = v.text; return juce::String(); },
      "write a short test signal to DIR and render it with a few\n"
      "types and drive values" },
    { informationGroup, "--version", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.showVersion = true; return juce::String(); },
      "the tool's and the plug-in's versions" },
    { informationGroup, "-h, --help", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (RenderOptions& o, const Option&, const Value&) { o.showHelp = true; return juce::String(); },
      "this text" },
};

// Matches the name whole against each row's tokens, so "-j" and "--jobs" find the same row while
// "--job" finds none.
const Option* findOption (const juce::String& name)
{
    for (const auto& option : options)
        if (juce::StringArray::fromTokens (option.names, ", ", {}).contains (name))
            return &option;

    return nullptr;
}

/** The plug-in parameter a settings option sets: the one whose ID the option is named by. */
const ParameterInfo* parameterOf (const Option& option)
{
    // Only plug-in setting rows map to a parameter. The ID is what follows the last "--" in names,
    // e.g. "--drive" gives "drive", which is looked up in parameterTable by id.
    if (option.kind != ValueKind::pluginSetting)
        return nullptr;

    const auto id = juce::String (option.names).fromLastOccurrenceOf ("--", false, false);
    const auto row = std::find_if (parameterTable.begin(), parameterTable.end(),
                                   [&id] (const ParameterInfo& info) { return info.id == id; });
    return row != parameterTable.end() ? &*row : nullptr;
}

// Matches the parameter's name, not its ID, and gives nothing for a parameter that no settings row
// sets.
const Option* findOptionForParameter (const juce::String& parameterName)
{
    for (const auto& option : options)
        if (const auto* parameter = parameterOf (option); parameter != nullptr && parameterName == parameter->name)
            return &option;

    return nullptr;
}

/** The unit a plug-in setting's number may end with, as the plug-in's window shows it. */
juce::String unitOf (const Option* option)
{
    // A null option, or one that sets no parameter, gives an empty unit.
    const auto* parameter = option != nullptr ? parameterOf (*option) : nullptr;
    return parameter != nullptr ? parameter->unit : "";
}

juce::String longestName (const Option& option)
{
    // The last token, e.g. "--jobs" for "-j, --jobs"; parse records options under it, so -j and
    // --jobs count as one option.
    return juce::StringArray::fromTokens (option.names, ", ", {}).strings.getLast();
}

// The console pair can also be given by its number, as on the desk's scribble strip.
bool acceptsPosition (const Option& option)
{
    // Compares the whole names string, which works because the channel row has only its long
    // spelling.
    return juce::String (option.names) == "--channel";
}

PluginSettings::Assignment makeAssignment (const Option& option, const juce::String& text)
{
    const auto* parameter = parameterOf (option);
    // The assignment carries the parameter's name, the raw text, whether a pair number is allowed
    // and the unit; the text itself is only checked against the loaded plug-in.
    return { parameter != nullptr ? parameter->name : juce::String(), text, acceptsPosition (option), unitOf (&option) };
}

juce::String setPluginSetting (RenderOptions& o, const Option& option, const Value& v)
{
    o.settings.add (makeAssignment (option, v.text));
    return {};
}

juce::String addParameter (PluginSettings& settings, const juce::String& optionName, const juce::String& text)
{
    // Splits at the first "=", so "Mix=a=b" names Mix with the value "a=b"; the name is trimmed,
    // the value keeps its spaces.
    const auto name = text.upToFirstOccurrenceOf ("=", false, false).trim();

    // Text without "=", or with only spaces before it, such as "=5", is refused.
    if (! text.containsChar ('=') || name.isEmpty())
        return optionName + " takes NAME=VALUE, not " + quoted (text);

    const auto* option = findOptionForParameter (name);
    // Pair numbers are never allowed this way, even for the channel parameter. The unit is found
    // only when a settings row sets the named parameter.
    settings.add ({ name, text.fromFirstOccurrenceOf ("=", false, false), false, unitOf (option) });
    return {};
}

/** Why an option given cannot go with a session, or nothing. Sessions take the mix's
    format and the run's options; the plug-in settings only for --console, as the
    session file has its own. */
juce::String checkSessionOptions (const RenderOptions& o, const juce::StringArray& given)
{
    // Long spellings only, since given holds each option's longestName.
    static const juce::StringArray forEveryRun { "--format", "--bits", "--dither", "--force", "--jobs", "--tail",
                                                 "--block", "--quiet", "--plugin", "--help", "--version" };
    const auto mode = o.console ? juce::String ("--console") : juce::String ("--session");

    if (o.console && o.sessionPath.isNotEmpty())
        return "--session and --console contradict each other";

    for (const auto& name : given)
    {
        // Not checked for null: each name in given came from a table row through longestName, so
        // findOption always finds it.
        const auto* option = findOption (name);
        // The per-track plug-in settings plus --first-channel and --bus; --save-state sits in the
        // settings group but is not one of them.
        const auto setsTracks = (option->group == settingsGroup && name != "--save-state")
                             || name == "--first-channel" || name == "--bus";

        // Passed through: run-wide options, track settings only with --console, and console
        // options that set no tracks (--session, --console, --sum, --stems, --print). Anything
        // else, such as -o, --info or --save-state, is refused.
        if (forEveryRun.contains (name) || (setsTracks && o.console) || (option->group == consoleGroup && ! setsTracks))
            continue;

        return name + " does not go with " + mode + (setsTracks ? " (the session file holds the settings)" : "");
    }

    if (o.sessionPath.isNotEmpty() && ! o.inputs.isEmpty())
        return "--session takes no input files: the session file lists the tracks (not " + quoted (o.inputs[0]) + ")";

    if (o.console && o.inputs.isEmpty())
        return "--console needs the tracks' files";

    // --print renders nothing, so it needs no --sum.
    if (o.console && o.sumPath.isEmpty() && ! o.printSession)
        return "--console needs --sum FILE for the mix";

    return {};
}

/** Reads the value of an option that takes one; returns why it cannot, or nothing. */
juce::String readValue (const Option& option, const juce::String& name, const juce::String& text, Value& value)
{
    // Only number kinds are checked here; text options are checked in their apply function,
    // plug-in settings once the plug-in is loaded, and paths only for being empty.
    value.text = text;

    switch (option.kind)
    {
        case ValueKind::path:
            return text.isEmpty() ? name + " needs a path" : juce::String();

        case ValueKind::number:
        case ValueKind::wholeNumber:
        {
            const auto whole = option.kind == ValueKind::wholeNumber;
            // The option's own unit may follow the number, so --tail accepts a value such as "2s";
            // options without a unit pass a null unit.
            const auto bare = TextNumbers::withoutUnit (text, option.unit);
            const auto wholeNumber = TextNumbers::parseInteger (bare);
            // A whole-number option only takes an integer, so "-j 2.5" is refused, not cut to 2.
            const auto number = whole ? (wholeNumber ? std::optional<double> ((double) *wholeNumber) : std::nullopt)
                                      : TextNumbers::parseNumber (bare);

            // The limits are inclusive: --block 65536 passes and 65537 fails with the range in the
            // message.
            if (! number || *number < option.minimum || *number > option.maximum)
                return name + " takes " + (whole ? "a whole number from " : "a number from ") + juce::String (option.minimum)
                     + " to " + juce::String (option.maximum) + (option.unit != nullptr ? juce::String (" ") + option.unit : juce::String())
                     + ", not " + quoted (text);

            value.number = *number;
            return {};
        }

        case ValueKind::none:
        case ValueKind::pluginSetting:
        case ValueKind::text:
            break;
    }

    return {};
}

/** Reads the option's value, if it takes one, and stores it; returns why it cannot, or nothing. */
juce::String readAndApply (RenderOptions& o, const Option& option, const juce::String& name, const juce::String& text)
{
    Value value;

    // Switches skip the reading and get an empty Value.
    if (option.kind != ValueKind::none)
        if (const auto error = readValue (option, name, text, value); error.isNotEmpty())
            return error;

    return option.apply (o, option, value);
}

/** What the -o path means, or why it cannot be used. */
juce::String classifyOutput (RenderOptions& o)
{
    // -o /dev/null means the same as --null; --null together with any other -o is refused, but not
    // together with /dev/null.
    if (o.outputPath == "/dev/null")
        o.discardOutput = true;
    else if (o.discardOutput && o.outputPath.isNotEmpty())
        return "--null and -o " + quoted (o.outputPath) + " contradict each other";

    if (o.discardOutput)
    {
        o.outputKind = RenderOptions::OutputKind::none;
        return {};
    }

    // A --name pattern whose extension names a format must agree with --format, even when no -o is
    // given.
    if (const auto patternType = OutputName::namedType (o.namePattern); patternType && o.outputType && *patternType != *o.outputType)
        return "the --name pattern says " + patternType->getName() + " but --format asks for " + o.outputType->getName();

    if (o.outputPath.isEmpty())
        return {};

    // A relative path is resolved against the working directory.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (o.outputPath);
    const auto extension = target.getFileExtension();

    // A trailing "/", an existing folder or no extension all mean a folder. A path such as
    // "take.v2" that is no existing folder has the extension ".v2" and is refused below, so the
    // message suggests a trailing "/".
    if (o.outputPath.endsWithChar ('/') || target.isDirectory() || extension.isEmpty())
    {
        o.outputKind = RenderOptions::OutputKind::folder;
        return {};
    }

    const auto namedType = AudioFileType::fromFile (target);

    if (! namedType)
        return "-o " + quoted (o.outputPath) + ": unknown extension " + quoted (extension)
             + "; an output file ends in " + AudioFileType::describeExtensions() + " (add a / to mean a folder)";

    // A file target serves one input at most; with no inputs, e.g. only --info, this passes.
    if (o.inputs.size() > 1)
        return "-o " + quoted (o.outputPath) + " names one file but " + juce::String (o.inputs.size())
             + " inputs are given (name a folder, or end the path with /)";

    if (o.outputType && *o.outputType != *namedType)
        return "the output name says " + namedType->getName() + " but --format asks for " + o.outputType->getName();

    if (o.namePattern.isNotEmpty())
        return "--name and -o " + quoted (o.outputPath) + " both name the output (give -o a folder, or end it with /)";

    // With no -o the kind is left as it was, since the return above comes first.
    o.outputKind = RenderOptions::OutputKind::file;
    return {};
}
}

std::optional<RenderOptions> CommandLineParser::parse (const juce::StringArray& arguments, juce::String& error)
{
    RenderOptions result;
    juce::StringArray given;
    // Once "--" has been seen, every later argument is an input, even one that starts with "-".
    bool onlyInputsFollow = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto name = arguments[i];

        // A lone "-" is taken as an input, not as an option.
        if (onlyInputsFollow || ! name.startsWithChar ('-') || name == "-")
        {
            result.inputs.add (name);
            continue;
        }

        if (name == "--")
        {
            onlyInputsFollow = true;
            continue;
        }

        std::optional<juce::String> inlineValue;

        // Only long options are split at "=", and at the first one, so --param=Mix=50 gives
        // --param with the value "Mix=50".
        if (name.startsWith ("--") && name.containsChar ('='))
        {
            inlineValue = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
        }
        else if (! name.startsWith ("--") && name.length() > 2)
        {
            // A short option's value may follow it directly, as in -j4.
            if (const auto* shortOption = findOption (name.substring (0, 2)); shortOption != nullptr && shortOption->kind != ValueKind::none)
            {
                // Split only when the two-letter prefix takes a value: "-j4" becomes -j with "4",
                // while "-qh" stays whole and is reported as unknown below.
                inlineValue = name.substring (2);
                name = name.substring (0, 2);
            }
        }

        const auto* option = findOption (name);

        if (option == nullptr)
        {
            error = "unknown option " + quoted (name) + " (see --help)";
            return {};
        }

        if (option->kind == ValueKind::none && inlineValue.has_value())
        {
            error = name + " takes no value";
            return {};
        }

        // A value option as the last argument has nothing to take. Otherwise the next argument
        // becomes its value even when it starts with "-", so "-o --force" sets the output path to
        // "--force".
        if (option->kind != ValueKind::none && ! inlineValue.has_value() && i + 1 >= arguments.size())
        {
            error = name + " needs a value";
            return {};
        }

        // Recorded before the value is read, and once however often the option repeats; a repeated
        // option is applied each time.
        given.addIfNotAlreadyThere (longestName (*option));
        // ++i takes the next argument only for a value option that had no inline value.
        error = readAndApply (result, *option, name, option->kind == ValueKind::none ? juce::String()
                                                     : inlineValue.has_value() ? *inlineValue : arguments[++i]);

        if (error.isNotEmpty())
            return {};
    }

    // Help and version return before any check of the options together, so "--help --session
    // x.json" still succeeds.
    if (result.showHelp || result.showVersion)
        return result;

    // A session gets its own checks and returns here, skipping the ones below, including
    // classifyOutput.
    if (result.isSession())
    {
        error = checkSessionOptions (result, given);
        return error.isEmpty() ? std::optional<RenderOptions> (result) : std::nullopt;
    }

    for (const auto& name : given)
    {
        // Outside a session every console option is refused, e.g. --sum or --stems.
        if (const auto* option = findOption (name); option->group == consoleGroup)
        {
            error = name + " is for --session or --console";
            return {};
        }
    }

    // Work may also be an info listing, a parameter list, a state save or a demo, none of which
    // needs inputs.
    const auto hasWork = ! result.inputs.isEmpty() || result.showInfo || result.listParameters
                      || result.saveStatePath.isNotEmpty() || result.demoFolder.isNotEmpty();

    if (! hasWork)
    {
        error = "nothing to do: give one or more audio files (see --help)";
        return {};
    }

    // Checked only when both are given, e.g. --format flac --bits 32 is refused here when the
    // format's writable depths lack 32.
    if (result.outputType && result.bitDepth && ! result.outputType->getWritableBitDepths().contains (*result.bitDepth))
    {
        error = "--bits " + juce::String (*result.bitDepth) + ": " + result.outputType->getName() + " output takes 16 or 24 bits";
        return {};
    }

    // Runs last, because a file target depends on the number of inputs.
    error = classifyOutput (result);

    if (error.isNotEmpty())
        return {};

    return result;
}

// Empty when no settings option sets the parameter.
juce::String CommandLineParser::optionFor (const juce::String& parameterName)
{
    const auto* option = findOptionForParameter (parameterName);
    return option != nullptr ? longestName (*option) : juce::String();
}

bool CommandLineParser::takesPosition (const juce::String& parameterName)
{
    const auto* option = findOptionForParameter (parameterName);
    return option != nullptr && acceptsPosition (*option);
}

std::optional<PluginSettings::Assignment> CommandLineParser::settingFor (const juce::String& optionName, const juce::String& text)
{
    // Accepts "drive" or "--drive"; only plug-in setting rows qualify, so "tail" gives nothing.
    const auto* option = findOption (optionName.startsWith ("--") ? optionName : "--" + optionName);

    if (option == nullptr || option->kind != ValueKind::pluginSetting)
        return std::nullopt;

    return makeAssignment (*option, text);
}

juce::String CommandLineParser::applyOption (RenderOptions& options, const juce::String& name, const juce::String& value)
{
    // Applies one option by name and value without the steps of parse: no inline-value splitting,
    // no record in given, no checks of the options together; a switch ignores the value.
    const auto* option = findOption (name);
    return option != nullptr ? readAndApply (options, *option, name, value) : "unknown option " + quoted (name);
}

juce::String CommandLineParser::getHelpText()
{
    // Help text starts at this column. A usage shorter than 22 characters is padded to it, e.g. "
    // --param NAME=VALUE" is 20 characters and gets two spaces; a longer usage would put its help
    // on the next line.
    constexpr int column = 22;
    juce::String text = "Usage: morvane-render [options] INPUT...\n"
                        "       morvane-render [options] --session FILE.json\n"
                        "       morvane-render [options] --console INPUT... --sum FILE\n\n"
                        "Renders WAV, AIFF and FLAC files through the Morvane Analog Console VST3\n"
                        "plug-in, hosted as a DAW hosts it. Mono files are processed mono, stereo files\n"
                        "stereo; the file's sample rate is the processing rate. An input's type is read\n"
                        "from its contents, and every input is checked whole before anything is written.\n";
    juce::String group;

    for (const auto& option : options)
    {
        // Compared by text here, so a heading is printed each time the group changes from the row
        // before.
        if (group != option.group)
        {
            group = option.group;
            text << "\n" << group << "\n";
        }

        const auto usage = juce::String ("  ") + option.names + (option.valueName != nullptr ? juce::String (" ") + option.valueName : juce::String());
        // Help texts break their lines with "\n"; each line after the first is indented to the
        // column.
        const auto lines = juce::StringArray::fromLines (option.help);

        text << (usage.length() < column ? usage.paddedRight (' ', column) : usage + "\n" + juce::String().paddedRight (' ', column))
             << lines[0] << "\n";

        for (int i = 1; i < lines.size(); ++i)
            text << juce::String().paddedRight (' ', column) << lines[i] << "\n";
    }

    text << "\nExit status\n"
            "  0  everything asked for was done\n"
            "  1  a failure while working: an input that cannot be read or is incomplete,\n"
            "     an output that exists or cannot be written, a signal (the output being\n"
            "     written is removed; finished ones stay)\n"
            "  2  a command line that cannot be used: an unknown option, a missing,\n"
            "     malformed or out-of-range value, options that conflict, a file -o with\n"
            "     several inputs, an -o extension that is not an audio file's, two\n"
            "     inputs that would be rendered to one output\n"
            "  With -j, a failure lets the files being rendered finish and starts no\n"
            "  more; the message lists which outputs were written and which not.\n";
    return text;
}
