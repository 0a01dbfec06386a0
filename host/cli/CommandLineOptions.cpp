/*
 * Holds the table of every command-line option. Each entry has a group title, the kinds of run it
 * applies to as a bit mask, its names, value name and kind, an optional unit, two bounds for
 * numeric options (1 and 65536 for --block), a lambda that stores its value into OptionValues and
 * reports a bad one, and its help. options() builds the list once: the fixed options before, one
 * option per plug-in parameter in list order, then the fixed options after. Lookups, completion
 * values and parameter assignments all read that one list, and a setting option is tied to its
 * parameter only through its name text.
 */
#include "CommandLineOptions.h"
#include "OutputName.h"
#include "Parameters.h"
#include "Quoted.h"
#include "SettingOptions.h"
#include "TextNumbers.h"
#include "UserPath.h"
#include <cstring>

namespace CommandLineOptions
{
namespace
{
// Group titles. options() keeps table order, so each group's options stay together and the plug-in
// settings sit between the two fixed tables.
constexpr const char* outputGroup = "Output";
constexpr const char* settingsGroup = "Plug-in settings, as a DAW shows them (see --list-params)";
constexpr const char* consoleGroup = "Console: tracks, each through its own channel pair, summed on a mix bus";
constexpr const char* measurementGroup = "Measurements: the plug-in's response and saturation, as a .png picture or .csv numbers";
constexpr const char* informationGroup = "Information";
// The union of the four run kinds; options marked with it apply whatever kind of run is chosen.
constexpr unsigned everyRun = fileRun | sessionRun | consoleRun | measurementRun;

// Declared ahead because the tables below and options() refer to them before their definitions.
juce::Result setPluginSetting (OptionValues&, const Option&, const Value&);
juce::Result addParameter (PluginSettings&, const juce::String& optionName, const juce::String& text);

// The options the help lists before the plug-in's own settings.
const Option optionsBeforePluginSettings[] {
    { outputGroup, fileRun, "-o, --out", "PATH", ValueKind::path, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { o.output.path = v.text; return juce::Result::ok(); },
      "where the outputs go. An existing folder, a path ending\n"
      "in /, or one without an extension is a folder (created\n"
      "if missing); a path ending in .wav, .wave, .aif, .aiff\n"
      "or .flac is the output file (one input only); /dev/null\n"
      "writes nothing; - writes the one output to standard\n"
      "output (WAV unless --format says otherwise; the summary\n"
      "then goes to standard error). Default: beside each\n"
      "input, as NAME-morvane.EXT" },
    { outputGroup, fileRun, "--null", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.discardOutput = true; return juce::Result::ok(); },
      "process and measure, write nothing (as -o /dev/null)" },
    { outputGroup, fileRun | sessionRun | consoleRun, "--format", "FORMAT", ValueKind::text, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) {
          // The result is stored even when empty, so a rejected --format leaves the type unset.
          o.output.format.type = AudioFileType::fromName (v.text);
          return o.output.format.type ? juce::Result::ok() : juce::Result::fail ("--format takes wav, aiff or flac, not " + quoted (v.text));
      },
      "wav, aiff or flac (default: the input's format)" },
    { outputGroup, fileRun | sessionRun | consoleRun, "--bits", "N", ValueKind::text, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) {
          auto& depth = o.output.format.bitDepth;
          // A rejected value is still stored; only the returned Result reports it.
          depth = TextNumbers::parseInteger (v.text);

          // Text that does not parse compares unequal to every depth, so it falls through to the
          // general message.
          if (depth == 16 || depth == 24 || depth == 32)
              return juce::Result::ok();

          if (depth == 64)
              return juce::Result::fail ("--bits takes 16, 24 or 32, not 64: 64-bit float files are read, but the processing is 32-bit float, which --bits 32 keeps whole");

          return juce::Result::fail ("--bits takes 16, 24 or 32, not " + quoted (v.text));
      },
      "16, 24 or 32 (32 is floating point, WAV only;\n"
      "default: the input's depth where the format has it)" },
    { outputGroup, fileRun | sessionRun | consoleRun, "--dither", "KIND", ValueKind::text, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) {
          // Trimmed and lower-cased first, so " TPDF " is accepted. No word selects automatic; it
          // holds only while --dither is not given.
          const auto kind = v.text.trim().toLowerCase();

          if (kind != "tpdf" && kind != "none")
              return juce::Result::fail ("--dither takes tpdf or none, not " + quoted (v.text));

          o.output.format.dither = kind == "tpdf" ? OutputFormat::Dither::tpdf : OutputFormat::Dither::none;
          return juce::Result::ok();
      },
      "tpdf or none. Processing is 32-bit float; 32-bit output\n"
      "is never dithered, 24-bit output is rounded, 16-bit\n"
      "output is rounded with TPDF dither at its last bit\n"
      "unless this says otherwise" },
    { outputGroup, everyRun, "--force", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.output.force = true; return juce::Result::ok(); },
      "replace outputs that exist" },
    { outputGroup, fileRun, "--skip-existing", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.output.skipExisting = true; return juce::Result::ok(); },
      "leave outputs that exist alone and list them as skipped\n"
      "(--force replaces them instead)" },
    { outputGroup, fileRun, "--accept-truncated", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.acceptTruncated = true; return juce::Result::ok(); },
      "render a WAV or AIFF file whose header gives more audio\n"
      "than it holds (an interrupted recording): what it holds,\n"
      "with a warning. Without it such a file is refused" },
    { outputGroup, fileRun, "--name", "PATTERN", ValueKind::text, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) {
          o.output.namePattern = v.text;
          // The pattern is stored even when the check rejects it; the check's Result carries the
          // error.
          return OutputName::check (v.text);
      },
      "output file names from {name} (the input's, without\n"
      "extension), {ext} (the output's), {channel} (pair 1..36),\n"
      "{type}, {drive}, {output}, {mix}, {oversample} (as the\n"
      "window shows them, without units or spaces), e.g.\n"
      "\"{name}-{type}{drive}.{ext}\"; an extension such as .flac\n"
      "chooses the format. Default: {name}-morvane.{ext}\n"
      "beside the inputs, {name}.{ext} in an -o folder" },
    { outputGroup, fileRun, "--no-metadata", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.output.keepMetadata = false; return juce::Result::ok(); },
      "write no metadata. Otherwise an output in its input's\n"
      "format keeps the input's metadata as it was: WAV bext\n"
      "(with its time reference), iXML, INFO and other chunks,\n"
      "AIFF NAME, AUTH, ANNO, (c) and other chunks, FLAC tags;\n"
      "another format drops it" },
    { outputGroup, fileRun | sessionRun | consoleRun, "-j, --jobs", "N", ValueKind::wholeNumber, nullptr, 1, 256,
      [] (OptionValues& o, const Option&, const Value& v) { o.parallelJobs = (int) v.number; return juce::Result::ok(); },
      "files rendered at once, each with its own instance of\n"
      "the plug-in (default: one per core); the outputs are\n"
      "byte for byte those of -j 1 (noise aside)" },
    { outputGroup, fileRun | sessionRun | consoleRun, "--dry-run", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.dryRun = true; return juce::Result::ok(); },
      "check everything and show each input, its output and the\n"
      "settings; write nothing" },
    { outputGroup, fileRun | sessionRun | consoleRun, "--tail", "SECONDS", ValueKind::number, "s", 0, 60,
      [] (OptionValues& o, const Option&, const Value& v) { o.tailSeconds = v.number; return juce::Result::ok(); },
      "silence appended to the input so the sound can ring\n"
      "out, 0 to 60" },
    { outputGroup, everyRun, "--block", "N", ValueKind::wholeNumber, nullptr, 1, 65536,
      [] (OptionValues& o, const Option&, const Value& v) { o.shared.blockSize = (int) v.number; return juce::Result::ok(); },
      "host block size in samples, 1 to 65536 (default 512)" },
    { outputGroup, everyRun, "-q, --quiet", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.shared.quiet = true; return juce::Result::ok(); },
      "no progress and no summary, only errors" },

};

// After the plug-in's own settings, which the parameter table gives.
const Option optionsAfterPluginSettings[] {
    { settingsGroup, fileRun | consoleRun | measurementRun, "--param", "NAME=VALUE", ValueKind::text, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { return addParameter (o.shared.settings, "--param", v.text); },
      "any parameter by its name, e.g. Bypass=On" },
    { settingsGroup, fileRun | consoleRun | measurementRun, "--state", "FILE", ValueKind::path, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) {
          // Only --state resolves its path while parsing; the other path options store the text as
          // typed.
          o.shared.settings.setStateFile (resolveUserPath (v.text));
          return juce::Result::ok();
      },
      "start from a saved state (other settings apply on top)" },
    { settingsGroup, fileRun | consoleRun | measurementRun, "--preset", "NAME|FILE", ValueKind::preset, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { return o.shared.settings.setPreset (v.text); },
      "start from a preset: a name --list-presets shows, found\n"
      "in ~/.vst3/presets/Tessivo/Morvane Analog Console, then\n"
      "in /usr/share/vst3/... and /usr/local/share/vst3/..., or\n"
      "a .vstpreset file (after --state; other settings apply\n"
      "on top)" },
    { settingsGroup, fileRun, "--save-state", "FILE", ValueKind::path, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { o.saveStatePath = v.text; return juce::Result::ok(); },
      "save the resulting state" },

    { consoleGroup, sessionRun | consoleRun, "--session", "FILE", ValueKind::path, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { o.sessionPath = v.text; return juce::Result::ok(); },
      "render the session the JSON file describes (see README)" },
    { consoleGroup, sessionRun | consoleRun, "--console", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.console = true; return juce::Result::ok(); },
      "the inputs are a session's tracks, in order; needs --sum" },
    { consoleGroup, sessionRun | consoleRun, "--sum", "FILE", ValueKind::path, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { o.sumPath = v.text; return juce::Result::ok(); },
      "the mix's file (with --session: instead of the bus's)" },
    { consoleGroup, consoleRun, "--first-channel", "N", ValueKind::wholeNumber, nullptr, 1, 36,
      [] (OptionValues& o, const Option&, const Value& v) { o.firstChannel = (int) v.number; return juce::Result::ok(); },
      "the first track's pair, 1 to 36 (default 1); track k\n"
      "takes N + k, wrapping after 36 (unless --channel)" },
    { consoleGroup, consoleRun, "--bus", "NAME=VALUE", ValueKind::text, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { return addParameter (o.busSettings, "--bus", v.text); },
      "a setting of a plug-in instance on the mix bus, as for\n"
      "--param, e.g. Drive=3 (without: the plain sum)" },
    { consoleGroup, sessionRun | consoleRun, "--stems", "DIR", ValueKind::path, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { o.stemsFolder = v.text; return juce::Result::ok(); },
      "also write each track as it leaves its plug-in (before\n"
      "gain, pan and placement) to DIR, named as its input" },
    { consoleGroup, sessionRun | consoleRun, "--print", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.printSession = true; return juce::Result::ok(); },
      "show the resolved session and render nothing" },

    { measurementGroup, measurementRun, "--response", "FILE", ValueKind::path, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { o.responsePath = v.text; return juce::Result::ok(); },
      "the magnitude response of both sides of the pair, 10 Hz\n"
      "to the Nyquist frequency, measured through the bundle\n"
      "with quiet impulses; --channel all and --type all\n"
      "measure every pair and every type" },
    { measurementGroup, measurementRun, "--saturation", "FILE", ValueKind::path, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { o.saturationPath = v.text; return juce::Result::ok(); },
      "the level out and the THD of a 1 kHz sine against its\n"
      "level in, -40 to +12 dBFS peak; --type all and\n"
      "--drive all (0, 3, 6, 9, 12 dB) measure each" },
    { measurementGroup, measurementRun, "--rate", "HZ", ValueKind::wholeNumber, "Hz", 8000, 384000,
      [] (OptionValues& o, const Option&, const Value& v) { o.measuringRate = (int) v.number; return juce::Result::ok(); },
      "the measuring sample rate, 8000 to 384000 (default 48000)" },

    { informationGroup, fileRun, "--info", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.showInfo = true; return juce::Result::ok(); },
      "the plug-in as a DAW sees it, with the current\n"
      "settings, and each input given: format, rate, channels,\n"
      "length and metadata; renders nothing" },
    { informationGroup, fileRun, "--list-params", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.listParameters = true; return juce::Result::ok(); },
      "each parameter with the values it takes; renders nothing" },
    { informationGroup, fileRun, "--list-presets", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.listPresets = true; return juce::Result::ok(); },
      "each preset --preset finds by name: its name, what it is\n"
      "and its file; renders nothing" },
    { informationGroup, everyRun, "--plugin", "PATH", ValueKind::path, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { o.shared.pluginPath = v.text; return juce::Result::ok(); },
      "the VST3 bundle to use (default: the one installed with\n"
      "this tool in ../lib/vst3, else the one this build made,\n"
      "else ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3)" },
    { informationGroup, fileRun, "--demo", "DIR", ValueKind::path, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value& v) { o.demoFolder = v.text; return juce::Result::ok(); },
      "write a short test signal to DIR and render it with a few\n"
      "types and drive values" },
    { informationGroup, fileRun | sessionRun | consoleRun, "--version", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.shared.showVersion = true; return juce::Result::ok(); },
      "the tool's and the plug-in's versions" },
    { informationGroup, fileRun | sessionRun | consoleRun, "-h, --help", nullptr, ValueKind::none, nullptr, 0, 0,
      [] (OptionValues& o, const Option&, const Value&) { o.showHelp = true; return juce::Result::ok(); },
      "this text" },
};

const std::vector<Option>& options()
{
    // A function-local static, which C++ initialises once even with concurrent callers. The list
    // and the references into it stay valid for the program's life.
    static const auto list = [] {
        std::vector<Option> all (std::begin (optionsBeforePluginSettings), std::end (optionsBeforePluginSettings));

        // One option per parameter, in parametersInListOrder's order.
        for (const auto* info : parametersInListOrder)
        {
            const auto& setting = settingOptionFor (info->id);
            // Names, value name and help come from the parameter's setting option. No unit or
            // bounds are given, and each option stores through setPluginSetting.
            all.push_back ({ settingsGroup, fileRun | consoleRun | measurementRun, setting.name, setting.valueName,
                             ValueKind::pluginSetting, nullptr, 0, 0, setPluginSetting, setting.help });
        }

        all.insert (all.end(), std::begin (optionsAfterPluginSettings), std::end (optionsAfterPluginSettings));
        return all;
    }();

    return list;
}

/** The plug-in parameter a settings option sets. */
const ParameterInfo* parameterOf (const Option& option)
{
    // Only options built from parameters map to one; every fixed option, --param and --bus
    // included, gives null.
    if (option.kind != ValueKind::pluginSetting)
        return nullptr;

    // options() copied the names from setting.name, so an exact string compare finds the row; if
    // two share a name, the first wins.
    const auto row = std::find_if (settingOptions.begin(), settingOptions.end(),
                                   [&option] (const SettingOption& setting) { return std::strcmp (setting.name, option.names) == 0; });
    return row != settingOptions.end() ? &parameterInfo (row->parameterID) : nullptr;
}

juce::Result setPluginSetting (OptionValues& o, const Option& option, const Value& v)
{
    // makeAssignment turns the option into the parameter's name; the value text goes on unchecked
    // here.
    o.shared.settings.add (makeAssignment (option, v.text));
    return juce::Result::ok();
}

juce::Result addParameter (PluginSettings& settings, const juce::String& optionName, const juce::String& text)
{
    // Splits at the first '=': "Drive=3=4" gives the name "Drive" and the value "3=4". The name is
    // trimmed, the value is not.
    const auto name = text.upToFirstOccurrenceOf ("=", false, false).trim();

    // Rejects text without '=' and an empty name such as "=3" or " =3".
    if (! text.containsChar ('=') || name.isEmpty())
        return juce::Result::fail (optionName + " takes NAME=VALUE, not " + quoted (text));

    // An unknown name is still added: findForParameter returns null, and unitOf then gives an
    // empty unit.
    const auto* option = findForParameter (name);
    // false: a --param or --bus value is never taken as a position, unlike a --channel setting in
    // makeAssignment.
    settings.add ({ name, text.fromFirstOccurrenceOf ("=", false, false), false, unitOf (option) });
    return juce::Result::ok();
}
}

juce::Span<const Option> all()
{
    // A view over the static list, valid for the program's life.
    return options();
}

const Option* find (const juce::String& name)
{
    // Each listed name counts, so "-o" and "--out" both find the output option; the first option
    // in table order wins.
    for (const auto& option : options())
        if (juce::StringArray::fromTokens (option.names, ", ", {}).contains (name))
            return &option;

    return nullptr;
}

const Option* findForParameter (const juce::String& parameterName)
{
    // Linear over every option, and parameterOf scans settingOptions on each call.
    for (const auto& option : options())
        if (const auto* parameter = parameterOf (option); parameter != nullptr && parameterName == parameter->name)
            return &option;

    return nullptr;
}

juce::String unitOf (const Option* option)
{
    // A null option, a fixed option or an unmatched one all give an empty unit.
    const auto* parameter = option != nullptr ? parameterOf (*option) : nullptr;
    return parameter != nullptr ? parameter->unit : "";
}

juce::String longestName (const Option& option)
{
    // The last of the listed names: "--out" for "-o, --out".
    return juce::StringArray::fromTokens (option.names, ", ", {}).strings.getLast();
}

bool acceptsPosition (const Option& option)
{
    // True only for the option whose whole names string is "--channel".
    return juce::String (option.names) == "--channel";
}

juce::StringArray valuesOf (const Option& option)
{
    if (const auto* parameter = parameterOf (option))
    {
        // --channel offers positions counted from 1, one per text of its parameter: three texts
        // give "1", "2", "3".
        if (acceptsPosition (option))
        {
            juce::StringArray positions;

            for (int position = 1; position <= parameter->texts->size(); ++position)
                positions.add (juce::String (position));

            return positions;
        }

        // Other settings offer their parameter's texts as they are, or nothing when it has none.
        return parameter->texts != nullptr ? *parameter->texts : juce::StringArray();
    }

    const juce::String name (option.names);

    // These take NAME=VALUE, so completion offers the name of each row of parameterTable with '='
    // attached, and BashCompletion then adds no space after it.
    if (name == "--param" || name == "--bus")
    {
        juce::StringArray assignments;

        for (const auto& parameter : parameterTable)
            assignments.add (parameter.name + "=");

        return assignments;
    }

    // The words the options' own checks above take.
    if (name == "--format")
        return { "wav", "aiff", "flac" };

    // Only the accepted depths. 64, which the --bits check answers with its own message, is not
    // offered.
    if (name == "--bits")
        return { "16", "24", "32" };

    if (name == "--dither")
        return { "tpdf", "none" };

    // Every other option has a free value, or none.
    return {};
}

PluginSettings::Assignment makeAssignment (const Option& option, const juce::String& text)
{
    // An option not built from a parameter gives an empty name, and its unit comes from the same
    // lookup.
    const auto* parameter = parameterOf (option);
    // acceptsPosition marks the --channel option, whose value may be one of the positions valuesOf
    // offers.
    return { parameter != nullptr ? parameter->name : juce::String(), text, acceptsPosition (option), unitOf (&option) };
}
}
