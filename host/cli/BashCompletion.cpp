/*
 * Generates the bash completion script for morvane-render from the option table. Each option that
 * takes a value gets a case branch keyed on the previous word. Path options complete files, preset
 * options complete files plus preset names found in the preset folders, options with fixed values
 * offer those words, and free values get nothing. When no branch returns, a word starting with '-'
 * is completed from every option name and any other word from file names.
 */
#include "BashCompletion.h"
#include "CommandLineOptions.h"
#include "PresetFile.h"

namespace BashCompletion
{
namespace
{
juce::String namesPattern (const CommandLineOptions::Option& option)
{
    // Turns the table's "-o, --out" into "-o|--out", a bash case pattern that matches either name.
    return juce::String (option.names).replace (", ", "|");
}

// The folders the tool looks for presets in, as the user's shell names them.
juce::String presetFolders()
{
    // $HOME is left for the shell to expand while completing. Each folder is double-quoted so that
    // spaces in the company or plug-in name survive word splitting.
    const auto below = juce::String ("/vst3/presets/") + PresetFolders::company + "/" + PresetFolders::plugin;
    return "\"$HOME/.vst3/presets/" + juce::String (PresetFolders::company) + "/" + PresetFolders::plugin + "\" \"/usr/share" + below
           + "\" \"/usr/local/share" + below + "\"";
}

juce::String caseFor (const CommandLineOptions::Option& option)
{
    using CommandLineOptions::ValueKind;
    // Each branch ends in return, so a value position never falls through to option-name or file
    // completion.
    const auto pattern = "        " + namesPattern (option) + ")\n";

    if (option.kind == ValueKind::path)
        return pattern + "            _morvane_render_files\n            return\n            ;;\n";

    if (option.kind == ValueKind::preset)
        return pattern + "            _morvane_render_presets\n            return\n            ;;\n";

    // valuesOf gives the fixed words: those of --format, --bits and --dither, a setting's texts,
    // or NAME= for --param and --bus.
    const auto values = CommandLineOptions::valuesOf (option);

    // A free value (a number, a pattern) is the user's to type: offer nothing.
    if (values.isEmpty())
        return pattern + "            return\n            ;;\n";

    // NAME= is completed without a space, so that the value follows.
    const auto noSpace = values[0].endsWithChar ('=') ? "            compopt -o nospace\n" : "";
    // compgen -W keeps the words that start with what is typed so far: "fl" after --format leaves
    // "flac".
    return pattern + noSpace + "            mapfile -t COMPREPLY < <(compgen -W '" + values.joinIntoString (" ")
           + "' -- \"$current\")\n            return\n            ;;\n";
}
}

juce::String script()
{
    juce::StringArray allNames;
    juce::String cases;

    for (const auto& option : CommandLineOptions::all())
    {
        // Names are split at commas, so "-o, --out" yields "-o" and " --out"; trim() below removes
        // the space.
        allNames.addTokens (option.names, ",", {});

        // Options without a value need no branch, because the word after them is completed as
        // usual.
        if (option.kind != CommandLineOptions::ValueKind::none)
            cases << caseFor (option);
    }

    allNames.trim();
    allNames.removeEmptyStrings();

    // _morvane_render_presets first fills COMPREPLY with matching files, then appends the names of
    // the .vstpreset files in each folder that start with the current word, without folder or
    // extension.
    return "# bash completion for morvane-render, written from its option table by the build.\n"
           "\n"
           "_morvane_render_files()\n"
           "{\n"
           "    compopt -o filenames\n"
           "    mapfile -t COMPREPLY < <(compgen -f -- \"$current\")\n"
           "}\n"
           "\n"
           "_morvane_render_presets()\n"
           "{\n"
           "    _morvane_render_files\n"
           "    local folder name\n"
           "    for folder in "
           + presetFolders() + "; do\n"
                               "        for name in \"$folder\"/*.vstpreset; do\n"
                               "            [[ -f $name ]] || continue\n"
                               "            name=${name##*/}\n"
                               "            name=${name%.vstpreset}\n"
                               "            [[ $name == \"$current\"* ]] && COMPREPLY+=(\"$name\")\n"
                               "        done\n"
                               "    done\n"
                               "}\n"
                               "\n"
                               "_morvane_render()\n"
                               "{\n"
                               "    local current=${COMP_WORDS[COMP_CWORD]}\n"
                               "    local previous=${COMP_WORDS[COMP_CWORD - 1]}\n"
                               "    COMPREPLY=()\n"
                               "\n"
                               "    case $previous in\n"
           + cases
           + "    esac\n"
             "\n"
             "    if [[ $current == -* ]]; then\n"
             "        mapfile -t COMPREPLY < <(compgen -W '"
           + allNames.joinIntoString (" ")
           + "' -- \"$current\")\n"
             "    else\n"
             "        _morvane_render_files\n"
             "    fi\n"
             "}\n"
             "\n"
             "complete -F _morvane_render morvane-render\n";
}
}
