/*
 * Turns the program's arguments into one of three run descriptions (a render of files, a session
 * or console mix, or a measurement) through the option table of CommandLineOptions. parse first
 * has readWords walk the words left to right: each option is looked up, its value is read and
 * range-checked, and the option's own apply function stores it in one OptionValues, while the
 * option's longest name is noted in a list of options given. The values then pick the run: a
 * session path or --console makes a session, otherwise a response or saturation path makes a
 * measurement, and otherwise files are rendered. The check for that run refuses options given that
 * do not go with it, and only then are the run's options copied out of the values.
 */
#include "CommandLineParser.h"
#include "CommandLineOptions.h"
#include "OutputName.h"
#include "Parameters.h"
#include "Quoted.h"
#include "TextNumbers.h"
#include "UserPath.h"
#include "Utf8Check.h"

using namespace CommandLineOptions;

namespace
{
// parse asks this before asksForMeasurement, so a session wins when a measurement is also asked
// for.
bool asksForSession (const OptionValues& o)
{
    return o.sessionPath.isNotEmpty() || o.console;
}

// parse only consults this when no session was asked for.
bool asksForMeasurement (const OptionValues& o)
{
    return o.responsePath.isNotEmpty() || o.saturationPath.isNotEmpty();
}

/** Fails when an option given cannot go with a session. Sessions take the mix's format
    and the run's options; the plug-in settings only for --console, as the session file
    has its own. */
juce::Result checkSessionOptions (const OptionValues& o, const juce::StringArray& given)
{
    // Names the mode in messages; --console wins when both are set, though the next check refuses
    // that pairing anyway.
    const auto mode = o.console ? juce::String ("--console") : juce::String ("--session");

    if (o.console && o.sessionPath.isNotEmpty())
        return juce::Result::fail ("--session and --console contradict each other");

    // The names in given were noted from options find returned, so they are looked up again
    // without a null check. The added hint only appears for --session: an option that goes with
    // --console but not --session is a setting the session file carries.
    for (const auto& name : given)
        if (const auto runs = find (name)->runs; (runs & (o.console ? consoleRun : sessionRun)) == 0)
            return juce::Result::fail (name + " does not go with " + mode + ((runs & consoleRun) != 0 ? " (the session file holds the settings)" : ""));

    if (o.sessionPath.isNotEmpty() && ! o.inputs.isEmpty())
        return juce::Result::fail ("--session takes no input files: the session file lists the tracks (not " + quoted (o.inputs[0]) + ")");

    if (o.console && o.inputs.isEmpty())
        return juce::Result::fail ("--console needs the tracks' files");

    // Sessions read and write named files only, so "-" as a track, the sum or the stems folder is
    // refused.
    if (o.inputs.contains ("-") || o.sumPath == "-" || o.stemsFolder == "-")
        return juce::Result::fail ("standard input and output (-) do not go with " + mode + "; name the files");

    // The mix must go somewhere unless printSession is set, in which case the run may have no sum
    // path.
    if (o.console && o.sumPath.isEmpty() && ! o.printSession)
        return juce::Result::fail ("--console needs --sum FILE for the mix");

    return juce::Result::ok();
}

/** Fails when an option given cannot go with a measurement. A measurement takes the
    plug-in's settings, "all" for the ones it sweeps, and its outputs' names. */
juce::Result checkMeasurementOptions (const OptionValues& o, const juce::StringArray& given)
{
    // Only labels messages; --response is named when both measurements are asked for.
    const auto mode = o.responsePath.isNotEmpty() ? juce::String ("--response") : juce::String ("--saturation");

    for (const auto& name : given)
        if ((find (name)->runs & measurementRun) == 0)
            return juce::Result::fail (name + " does not go with " + mode);

    if (! o.inputs.isEmpty())
        return juce::Result::fail (mode + " takes no input files (not " + quoted (o.inputs[0]) + ")");

    // Both paths are checked in turn; an empty one passes because of the isNotEmpty test. The
    // extension is lower-cased, so "x.PNG" is taken like "x.png".
    for (const auto& [name, path] : { std::pair { "--response", o.responsePath }, std::pair { "--saturation", o.saturationPath } })
    {
        const auto extension = resolveUserPath (path).getFileExtension().toLowerCase();

        if (path.isNotEmpty() && extension != ".png" && extension != ".csv")
            return juce::Result::fail (juce::String (name) + " " + quoted (path) + ": unknown extension " + quoted (extension)
                                       + "; the picture ends in .png, the numbers in .csv");
    }

    // The paths are compared as resolved files rather than as typed, so two spellings that resolve
    // to one file are caught.
    if (o.responsePath.isNotEmpty() && o.saturationPath.isNotEmpty()
        && resolveUserPath (o.responsePath) == resolveUserPath (o.saturationPath))
        return juce::Result::fail ("--response and --saturation name the same file");

    // One pair's saturation stands for all; one drive's response is the one asked for.
    for (const auto& assignment : o.shared.settings.getAssignments())
    {
        // The text is trimmed and compared ignoring case, so " ALL " counts as "all".
        const auto all = assignment.text.trim().equalsIgnoreCase ("all");

        if (all && assignment.parameterName == channelName && o.saturationPath.isNotEmpty())
            return juce::Result::fail ("--channel all is for --response; --saturation measures one pair");

        if (all && assignment.parameterName == driveName && o.responsePath.isNotEmpty())
            return juce::Result::fail ("--drive all is for --saturation; --response measures one drive");
    }

    return juce::Result::ok();
}

/** Reads the value of an option that takes one, or fails with why it cannot. */
juce::Result readValue (const Option& option, const juce::String& name, const juce::String& text, Value& value)
{
    // The raw text is kept for every kind, so text, preset and plug-in setting options reach their
    // word through value.text even where nothing is checked here.
    value.text = text;

    switch (option.kind)
    {
        // Only an empty path is refused; whether the file exists is left to the run.
        case ValueKind::path:
            return text.isEmpty() ? juce::Result::fail (name + " needs a path") : juce::Result::ok();

        case ValueKind::preset:
            return text.isEmpty() ? juce::Result::fail (name + " needs a preset's name or file") : juce::Result::ok();

        case ValueKind::number:
        case ValueKind::wholeNumber:
        {
            // For a whole number the text must parse as an integer: with limits 1 to 8, "4" passes
            // while "2.5" fails rather than being rounded, whereas a plain number kind would take
            // "2.5" through parseNumber.
            const auto whole = option.kind == ValueKind::wholeNumber;
            // The option's unit is stripped first, so a number may be written with or without it.
            const auto bare = TextNumbers::withoutUnit (text, option.unit);
            const auto wholeNumber = TextNumbers::parseInteger (bare);
            const auto number = whole ? (wholeNumber ? std::optional<double> ((double) *wholeNumber) : std::nullopt)
                                      : TextNumbers::parseNumber (bare);

            // The limits are inclusive. Text that is not a number and a number out of range get
            // the same message, which quotes the text as typed, unit included.
            if (! number || *number < option.minimum || *number > option.maximum)
                return juce::Result::fail (name + " takes " + (whole ? "a whole number from " : "a number from ") + juce::String (option.minimum)
                                           + " to " + juce::String (option.maximum) + (option.unit != nullptr ? juce::String (" ") + option.unit : juce::String())
                                           + ", not " + quoted (text));

            value.number = *number;
            return juce::Result::ok();
        }

        // These kinds take their word as is: switches have no value, plug-in settings are checked
        // once the plug-in is loaded, and text options check their word in apply.
        case ValueKind::none:
        case ValueKind::pluginSetting:
        case ValueKind::text:
            break;
    }

    return juce::Result::ok();
}

/** Reads the option's value, if it takes one, and stores it, or fails with why it cannot. */
juce::Result readAndApply (OptionValues& o, const Option& option, const juce::String& name, const juce::String& text)
{
    // Starts with empty text and zero, which is what a switch's apply receives.
    Value value;

    // Every kind but a switch must pass readValue before apply sees it, so apply only gets numbers
    // within the option's limits.
    if (option.kind != ValueKind::none)
        if (const auto result = readValue (option, name, text, value); result.failed())
            return result;

    return option.apply (o, option, value);
}

/** A word as the parser reads it: an option's name and the value joined to it, as in
    "--out=x" or "-j4", if there is one. */
std::pair<juce::String, std::optional<juce::String>> splitOptionWord (const juce::String& word)
{
    // Only long options are split at '=', and at the first one, so "--name=a=b" gives the value
    // "a=b".
    if (word.startsWith ("--") && word.containsChar ('='))
        return { word.upToFirstOccurrenceOf ("=", false, false), word.fromFirstOccurrenceOf ("=", false, false) };

    // A short option's value may follow it directly, as in -j4.
    if (! word.startsWith ("--") && word.length() > 2)
        if (const auto* shortOption = find (word.substring (0, 2)); shortOption != nullptr && shortOption->kind != ValueKind::none)
            return { word.substring (0, 2), word.substring (2) };

    return { word, std::nullopt };
}

/** True for a word that would be read as a known option if it stood on its own, so that
    a value forgotten before it does not turn the option into a file name. Values such as
    "-6" name no option and stay values. */
bool isOptionWord (const juce::String& word)
{
    // "-6" is two characters, so it is not split, and find knows no "-6", so it stays a value;
    // "-j4" splits to a known "-j" and counts as an option.
    return word.startsWithChar ('-') && find (splitOptionWord (word).first) != nullptr;
}

/** Works out what the -o path means, or fails with why it cannot be used. */
juce::Result classifyOutput (OptionValues& o)
{
    // The steps run in order: the discard sink is settled first, then standard output, then
    // agreement of --name with --format, then folder against file.
    auto& output = o.output;
    const auto& type = output.format.type;

    // "/dev/null" as -o means the same as the discard switch rather than a file to write; naming
    // both is accepted, while any other path with the discard switch is refused.
    if (output.path == "/dev/null")
        o.discardOutput = true;
    else if (o.discardOutput && output.path.isNotEmpty())
        return juce::Result::fail ("--null and -o " + quoted (output.path) + " contradict each other");

    if (o.discardOutput)
    {
        // Once output is discarded, the name pattern and format are not checked against a path.
        output.kind = OutputOptions::Kind::none;
        return juce::Result::ok();
    }

    if (output.path == "-")
    {
        if (output.namePattern.isNotEmpty())
            return juce::Result::fail ("--name and -o - both name the output");

        output.kind = OutputOptions::Kind::standardOutput;
        return juce::Result::ok();
    }

    // Reached for every other path, none included: a --name pattern that names a type must agree
    // with --format when both give one.
    if (const auto patternType = OutputName::namedType (output.namePattern); patternType && type && *patternType != *type)
        return juce::Result::fail ("the --name pattern says " + patternType->getName() + " but --format asks for " + type->getName());

    // With no -o the kind is left as it was, and the file checks below are skipped.
    if (output.path.isEmpty())
        return juce::Result::ok();

    const auto target = resolveUserPath (output.path);
    const auto extension = target.getFileExtension();

    // A path ending in '/', an existing folder or a name with no extension is a folder, so "out"
    // is a folder even if it does not exist, and "out.wav" is a file unless a folder of that name
    // exists.
    if (output.path.endsWithChar ('/') || target.isDirectory() || extension.isEmpty())
    {
        output.kind = OutputOptions::Kind::folder;
        return juce::Result::ok();
    }

    const auto namedType = AudioFileType::fromFile (target);

    if (! namedType)
        return juce::Result::fail ("-o " + quoted (output.path) + ": unknown extension " + quoted (extension)
                                   + "; an output file ends in " + AudioFileType::describeExtensions() + " (add a / to mean a folder)");

    // One output file cannot hold the renders of several inputs, so a file path needs at most one
    // input.
    if (o.inputs.size() > 1)
        return juce::Result::fail ("-o " + quoted (output.path) + " names one file but " + juce::String (o.inputs.size())
                                   + " inputs are given (name a folder, or end the path with /)");

    if (type && *type != *namedType)
        return juce::Result::fail ("the output name says " + namedType->getName() + " but --format asks for " + type->getName());

    if (output.namePattern.isNotEmpty())
        return juce::Result::fail ("--name and -o " + quoted (output.path) + " both name the output (give -o a folder, or end it with /)");

    output.kind = OutputOptions::Kind::file;
    return juce::Result::ok();
}

/** Takes each word into the values, noting the options given by their longest names, or
    fails with why one cannot be taken. */
juce::Result readWords (const juce::StringArray& arguments, OptionValues& result, juce::StringArray& given)
{
    // Once "--" is seen every later word is an input, even one beginning with '-', so a file named
    // "-x" can be given after it.
    bool onlyInputsFollow = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& word = arguments[i];

        // A lone "-" is an input meaning standard input, not an option.
        if (onlyInputsFollow || ! word.startsWithChar ('-') || word == "-")
        {
            result.inputs.add (word);
            continue;
        }

        if (word == "--")
        {
            onlyInputsFollow = true;
            continue;
        }

        const auto [name, inlineValue] = splitOptionWord (word);
        const auto* option = find (name);

        if (option == nullptr)
            return juce::Result::fail ("unknown option " + quoted (name) + " (see --help)");

        if (option->kind == ValueKind::none && inlineValue.has_value())
            return juce::Result::fail (name + " takes no value");

        // A value not joined to its name is the next word, so the option cannot be the last word.
        if (option->kind != ValueKind::none && ! inlineValue.has_value() && i + 1 >= arguments.size())
            return juce::Result::fail (name + " needs a value");

        // A next word that would itself be read as a known option is refused as a value, so "-o
        // --jobs" fails rather than writing to "--jobs"; joining with '=' still allows such a
        // value.
        if (option->kind != ValueKind::none && ! inlineValue.has_value() && isOptionWord (arguments[i + 1]))
            return juce::Result::fail (name + " needs a value, not the option " + quoted (arguments[i + 1]) + " (write " + longestName (*option) + "="
                                       + arguments[i + 1] + " if that is the value)");

        // The longest name is noted, so "-j" and "--jobs" count once; it is noted before the value
        // is applied, but given is only used once every word has been read.
        given.addIfNotAlreadyThere (longestName (*option));
        // The ++i takes the value's word, so the loop does not read it again as an input or an
        // option.
        const auto value = option->kind == ValueKind::none ? juce::String() : inlineValue.has_value() ? *inlineValue
                                                                                                      : arguments[++i];

        if (const auto applied = readAndApply (result, *option, name, value); applied.failed())
            return applied;
    }

    return juce::Result::ok();
}

/** Fails when the options given cannot make a render of files; works out the output. */
juce::Result checkFileRenderOptions (OptionValues& result, const juce::StringArray& given)
{
    // Every option given must go with a render of files; the message sends the reader to sessions
    // when the option has either session bit and otherwise to measurements.
    for (const auto& name : given)
        if (const auto runs = find (name)->runs; (runs & fileRun) == 0)
            return juce::Result::fail (name + ((runs & (sessionRun | consoleRun)) != 0 ? " is for --session or --console" : " is for --response or --saturation"));

    // Info, the lists, a saved state and a demo folder count as work, so they may run with no
    // audio files.
    const auto hasWork = ! result.inputs.isEmpty() || result.showInfo || result.listParameters || result.listPresets
                         || result.saveStatePath.isNotEmpty() || result.demoFolder.isNotEmpty();

    if (! hasWork)
        return juce::Result::fail ("nothing to do: give one or more audio files (see --help)");

    // The bit depth is only checked against a format type that was asked for.
    if (const auto& format = result.output.format; format.type)
        if (const auto depthCheck = format.checkBitDepth (*format.type); depthCheck.failed())
            return depthCheck;

    const auto usesStandardInput = result.inputs.contains ("-");
    const auto usesStandardOutput = result.output.path == "-";

    if (usesStandardInput && result.showInfo)
        return juce::Result::fail ("--info describes files, not standard input (-)");

    if (usesStandardInput && result.inputs.size() > 1)
        return juce::Result::fail ("standard input (-) must be the only input, not one of " + juce::String (result.inputs.size()));

    // Values of 0 and 1 for parallelJobs pass with "-"; only more than one job is refused.
    if ((usesStandardInput || usesStandardOutput) && result.parallelJobs > 1)
        return juce::Result::fail ("-j " + juce::String (result.parallelJobs) + " does not go with standard input or output (-): there is one file to render");

    if (usesStandardOutput && result.inputs.size() > 1)
        return juce::Result::fail ("-o - writes one output to standard output but " + juce::String (result.inputs.size()) + " inputs are given");

    // Runs last, so every input check has passed before the output is worked out from the inputs'
    // count.
    return classifyOutput (result);
}

// Only what a render of files uses is copied; session and measurement values are left behind.
FileRenderOptions makeFileRenderOptions (const OptionValues& v)
{
    FileRenderOptions o;
    o.shared = v.shared;
    o.inputs = v.inputs;
    o.output = v.output;
    o.dryRun = v.dryRun;
    o.acceptTruncated = v.acceptTruncated;
    o.parallelJobs = v.parallelJobs;
    o.tailSeconds = v.tailSeconds;
    o.saveStatePath = v.saveStatePath;
    o.demoFolder = v.demoFolder;
    o.showInfo = v.showInfo;
    o.listParameters = v.listParameters;
    o.listPresets = v.listPresets;
    return o;
}

SessionOptions makeSessionOptions (const OptionValues& v)
{
    SessionOptions o;
    o.shared = v.shared;
    o.sessionPath = v.sessionPath;

    // The console part is set only for --console, carrying the inputs as the tracks, the first
    // channel and the bus settings.
    if (v.console)
        o.console = SessionOptions::Console { v.inputs, v.firstChannel, v.busSettings };

    // Format and force come from the output options; the -o path itself is not used by sessions.
    o.format = v.output.format;
    o.force = v.output.force;
    o.sumPath = v.sumPath;
    o.stemsFolder = v.stemsFolder;
    o.printSession = v.printSession;
    o.dryRun = v.dryRun;
    o.parallelJobs = v.parallelJobs;
    o.tailSeconds = v.tailSeconds;
    return o;
}

// A measurement takes the shared options, its two paths, its rate and force.
MeasurementOptions makeMeasurementOptions (const OptionValues& v)
{
    MeasurementOptions o;
    o.shared = v.shared;
    o.responsePath = v.responsePath;
    o.saturationPath = v.saturationPath;
    o.measuringRate = v.measuringRate;
    o.force = v.output.force;
    return o;
}
}

juce::Result CommandLineParser::readArguments (int argc, const char* const* argv, juce::StringArray& arguments)
{
    // Starts at 1 so argv[0], the program's own name, is not taken as an argument.
    for (int i = 1; i < argc; ++i)
    {
        const std::string bytes (argv[i]);
        if (! isExactUtf8 (bytes.data(), bytes.size()))
        {
            juce::String shown;

            // Printable ASCII bytes are shown as they are and every other byte as "\x" and two hex
            // digits; the cast to uint8 keeps a signed char's high byte from printing as a
            // negative number.
            for (const auto byte : bytes)
                shown << (byte >= 0x20 && byte < 0x7f ? juce::String::charToString ((juce::juce_wchar) byte)
                                                      : "\\x" + juce::String::toHexString ((int) (juce::uint8) byte).paddedLeft ('0', 2));

            return juce::Result::fail (quoted (shown) + ": not valid UTF-8, so the file it names could not be read or written exactly (rename it)");
        }

        // Decoded with the explicit length only after the whole argument has passed the UTF-8
        // check.
        arguments.add (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
    }

    return juce::Result::ok();
}

juce::Result CommandLineParser::parse (const juce::StringArray& arguments, RunOptions& options)
{
    OptionValues values;
    juce::StringArray given;

    // Every word must be read first, so "--help" with an unknown option still fails.
    if (const auto result = readWords (arguments, values, given); result.failed())
        return result;

    // Help is answered before any run is chosen or checked, whatever else was given.
    if (values.showHelp)
    {
        options = HelpRequest {};
        return juce::Result::ok();
    }

    const auto isSession = asksForSession (values);
    // A session takes priority, so a measurement is only chosen when no session was asked for.
    const auto isMeasurement = ! isSession && asksForMeasurement (values);

    // --version is answered whatever else the command line holds.
    if (! values.shared.showVersion)
        if (const auto result = isSession       ? checkSessionOptions (values, given)
                                : isMeasurement ? checkMeasurementOptions (values, given)
                                                : checkFileRenderOptions (values, given);
            result.failed())
            return result;

    // The options are built even when --version skipped the checks, so the request reaches the run
    // through the shared options.
    if (isSession)
        options = makeSessionOptions (values);
    else if (isMeasurement)
        options = makeMeasurementOptions (values);
    else
        options = makeFileRenderOptions (values);

    return juce::Result::ok();
}

juce::String CommandLineParser::optionFor (const juce::String& parameterName)
{
    const auto* option = findForParameter (parameterName);
    // An empty string means no option of its own sets that parameter.
    return option != nullptr ? longestName (*option) : juce::String();
}

bool CommandLineParser::takesPosition (const juce::String& parameterName)
{
    const auto* option = findForParameter (parameterName);
    return option != nullptr && acceptsPosition (*option);
}

std::optional<PluginSettings::Assignment> CommandLineParser::settingFor (const juce::String& optionName, const juce::String& text)
{
    // Any name not starting with "--" gets "--" put before it, so "drive" finds "--drive"; a
    // one-dash short name would not be found here.
    const auto* option = find (optionName.startsWith ("--") ? optionName : "--" + optionName);

    // Only plug-in setting options make assignments; a known option of any other kind gives
    // nothing.
    if (option == nullptr || option->kind != ValueKind::pluginSetting)
        return std::nullopt;

    return makeAssignment (*option, text);
}

juce::Result CommandLineParser::applyOption (OptionValues& values, const juce::String& name, const juce::String& value)
{
    const auto* option = find (name);
    // Unlike readWords, this notes no option as given and checks no run; the value still goes
    // through readValue as on the command line.
    return option != nullptr ? readAndApply (values, *option, name, value) : juce::Result::fail ("unknown option " + quoted (name));
}

juce::String CommandLineParser::getHelpText()
{
    // A usage shorter than the column is padded to it and its help follows on the same line; a
    // longer one stands on its own line and its help starts on the next, indented to the column.
    constexpr int column = 22;
    // "or:" lines, as GNU tools write them, are what help2man takes into the manual page's synopsis.
    juce::String text = "Usage: morvane-render [options] INPUT...\n"
                        "  or:  morvane-render [options] --session FILE.json\n"
                        "  or:  morvane-render [options] --console INPUT... --sum FILE\n"
                        "  or:  morvane-render [settings] --response FILE.png|.csv [--saturation FILE]\n\n"
                        "Renders WAV, AIFF and FLAC files through the Morvane Analog Console VST3\n"
                        "plug-in, hosted as a DAW hosts it. Mono files are processed mono, stereo files\n"
                        "stereo; the file's sample rate is the processing rate. An input's type is read\n"
                        "from its contents, and every input is checked whole before anything is written.\n"
                        "An INPUT of - reads a stream from standard input; it is then the only input.\n";
    // Starts empty, so the first option's group heading is printed; a heading is printed each time
    // the group changes, so a group split in the table would be printed twice.
    juce::String group;

    for (const auto& option : all())
    {
        if (group != option.group)
        {
            group = option.group;
            text << "\n"
                 << group << "\n";
        }

        const auto usage = juce::String ("  ") + option.names + (option.valueName != nullptr ? juce::String (" ") + option.valueName : juce::String());
        // The help may span several lines; the first sits beside the usage and the rest are
        // indented to the column.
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
