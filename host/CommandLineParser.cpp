#include "CommandLineParser.h"
#include "TextNumbers.h"

namespace
{
struct ParameterOption
{
    const char* option;
    const char* parameterName;
    bool acceptsPosition;
};

// The console pair can also be given by its number, as on the desk's scribble strip.
constexpr ParameterOption parameterOptions[] {
    { "--channel",    "Channel",    true },
    { "--drive",      "Drive",      false },
    { "--type",       "Type",       false },
    { "--noise",      "Noise",      false },
    { "--output",     "Output",     false },
    { "--oversample", "Oversample", false },
    { "--mix",        "Mix",        false },
};

constexpr int maximumBlockSize = 65536;
constexpr double maximumTailSeconds = 60.0;

juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}
}

std::optional<RenderOptions> CommandLineParser::parse (const juce::StringArray& arguments, juce::String& error)
{
    RenderOptions options;
    bool onlyInputsFollow = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto name = arguments[i];

        if (onlyInputsFollow || ! name.startsWithChar ('-') || name == "-")
        {
            options.inputs.add (name);
            continue;
        }

        if (name == "--")
        {
            onlyInputsFollow = true;
            continue;
        }

        std::optional<juce::String> inlineValue;

        if (name.startsWith ("--") && name.containsChar ('='))
        {
            inlineValue = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
        }

        const auto takeValue = [&]() -> std::optional<juce::String>
        {
            if (inlineValue.has_value())
                return inlineValue;

            if (i + 1 < arguments.size())
                return arguments[++i];

            error = name + " needs a value";
            return {};
        };

        const auto takeFlag = [&] (bool& flag)
        {
            if (inlineValue.has_value())
            {
                error = name + " takes no value";
                return false;
            }

            flag = true;
            return true;
        };

        const auto* const parameterOption = std::find_if (std::begin (parameterOptions), std::end (parameterOptions),
                                                          [&] (const ParameterOption& o) { return name == o.option; });

        if (parameterOption != std::end (parameterOptions))
        {
            const auto value = takeValue();

            if (! value)
                return {};

            options.settings.add ({ parameterOption->parameterName, *value, parameterOption->acceptsPosition });
        }
        else if (name == "--param")
        {
            const auto value = takeValue();

            if (! value)
                return {};

            if (! value->containsChar ('=') || value->upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                error = "--param takes NAME=VALUE, not " + quoted (*value);
                return {};
            }

            options.settings.add ({ value->upToFirstOccurrenceOf ("=", false, false).trim(),
                                    value->fromFirstOccurrenceOf ("=", false, false), false });
        }
        else if (name == "-o" || name == "--out")
        {
            const auto value = takeValue();

            if (! value)
                return {};

            options.outputPath = *value;
        }
        else if (name == "--format")
        {
            const auto value = takeValue();

            if (! value)
                return {};

            options.outputType = AudioFileType::fromName (*value);

            if (! options.outputType)
            {
                error = "--format takes wav, aiff or flac, not " + quoted (*value);
                return {};
            }
        }
        else if (name == "--bits")
        {
            const auto value = takeValue();

            if (! value)
                return {};

            options.bitDepth = TextNumbers::parseInteger (*value);

            if (! options.bitDepth || (*options.bitDepth != 16 && *options.bitDepth != 24 && *options.bitDepth != 32))
            {
                error = "--bits takes 16, 24 or 32, not " + quoted (*value);
                return {};
            }
        }
        else if (name == "--block")
        {
            const auto value = takeValue();

            if (! value)
                return {};

            const auto blockSize = TextNumbers::parseInteger (*value);

            if (! blockSize || *blockSize < 1 || *blockSize > maximumBlockSize)
            {
                error = "--block takes a whole number of samples from 1 to " + juce::String (maximumBlockSize) + ", not " + quoted (*value);
                return {};
            }

            options.blockSize = *blockSize;
        }
        else if (name == "--tail")
        {
            const auto value = takeValue();

            if (! value)
                return {};

            const auto seconds = TextNumbers::parseNumber (*value);

            if (! seconds || *seconds < 0.0 || *seconds > maximumTailSeconds)
            {
                error = "--tail takes seconds from 0 to " + juce::String (maximumTailSeconds) + ", not " + quoted (*value);
                return {};
            }

            options.tailSeconds = *seconds;
        }
        else if (name == "--state" || name == "--save-state" || name == "--plugin" || name == "--demo")
        {
            const auto value = takeValue();

            if (! value)
                return {};

            if (value->isEmpty())
            {
                error = name + " needs a path";
                return {};
            }

            if (name == "--state")
                options.settings.setStateFile (juce::File::getCurrentWorkingDirectory().getChildFile (*value));
            else if (name == "--save-state")
                options.saveStatePath = *value;
            else if (name == "--plugin")
                options.pluginPath = *value;
            else
                options.demoFolder = *value;
        }
        else if (name == "--force")        { if (! takeFlag (options.force)) return {}; }
        else if (name == "--info")         { if (! takeFlag (options.showInfo)) return {}; }
        else if (name == "--list-params")  { if (! takeFlag (options.listParameters)) return {}; }
        else if (name == "--quiet" || name == "-q") { if (! takeFlag (options.quiet)) return {}; }
        else if (name == "--help" || name == "-h")  { if (! takeFlag (options.showHelp)) return {}; }
        else
        {
            error = "unknown option " + quoted (name) + " (see --help)";
            return {};
        }
    }

    const auto hasWork = ! options.inputs.isEmpty() || options.showInfo || options.listParameters
                      || options.saveStatePath.isNotEmpty() || options.demoFolder.isNotEmpty();

    if (! hasWork && ! options.showHelp)
    {
        error = "nothing to do: give one or more audio files (see --help)";
        return {};
    }

    return options;
}

juce::String CommandLineParser::optionFor (const juce::String& parameterName)
{
    for (const auto& option : parameterOptions)
        if (parameterName == option.parameterName)
            return option.option;

    return {};
}

bool CommandLineParser::takesPosition (const juce::String& parameterName)
{
    for (const auto& option : parameterOptions)
        if (parameterName == option.parameterName)
            return option.acceptsPosition;

    return false;
}

juce::String CommandLineParser::getHelpText()
{
    return R"(Usage: morvane-render [options] INPUT...

Renders WAV, AIFF and FLAC files through the Morvane Analog Console VST3 plug-in,
hosted as a DAW hosts it. Mono files are processed mono, stereo files stereo; the
file's sample rate is the processing rate.

Output
  -o, --out PATH      folder for the outputs, created if missing; with one input it
                      may also name the output file (e.g. out.flac)
                      default: beside each input, as NAME-morvane.EXT
  --format FORMAT     wav, aiff or flac (default: the input's format)
  --bits N            16, 24 or 32 (32 is floating point, WAV only;
                      default: the input's depth where the format has it)
  --force             replace outputs that exist
  --tail SECONDS      silence appended to the input so the sound can ring out
  --block N           host block size in samples (default 512)
  -q, --quiet         no progress and no summary, only errors

Plug-in settings, as a DAW shows them (see --list-params)
  --channel PAIR      console channel pair, e.g. "5 | 6", or its number 1..36
  --type TYPE         console type, e.g. N
  --drive DB          drive in dB, e.g. 6
  --noise PERCENT     noise level
  --output DB         output level, e.g. -3
  --oversample RATE   e.g. OFF or 4x
  --mix PERCENT       dry/wet mix
  --param NAME=VALUE  any parameter by its name, e.g. Bypass=On
  --state FILE        start from a saved state (other settings apply on top)
  --save-state FILE   save the resulting state

Information
  --info              the plug-in as a DAW sees it, with the current settings
  --list-params       each parameter with the values it takes
  --plugin PATH       the VST3 bundle to use (default: the one this build made,
                      else ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3)
  --demo DIR          write a short test signal to DIR and render it with a few
                      types and drive values
  -h, --help          this text
)";
}
