/*
 * Turns an output-name pattern with brace placeholders into checked and expanded file names. The
 * placeholder list is "name" and "ext", then each parameter that names show, in the order of its
 * name position; it is built once and kept. check walks the pattern one brace pair at a time, then
 * rejects a literal extension that no audio file type takes, and namedType reads the format from
 * that same extension. describeSettingsForNames makes the setting fields that expand substitutes,
 * next to the name and ext fields the caller adds.
 */
#include "OutputName.h"
#include "PluginHost.h"
#include "Quoted.h"
#include "SettingOptions.h"

namespace
{
/** The text after the pattern's last dot when no placeholder is in it. */
std::optional<juce::String> literalExtension (const juce::String& pattern)
{
    if (! pattern.containsChar ('.'))
        return std::nullopt;

    // "{name}-x.flac" gives "flac"; "{name}.{ext}" gives "{ext}", which has braces and so counts
    // as no literal extension.
    const auto extension = pattern.fromLastOccurrenceOf (".", false, false);

    if (extension.containsAnyOf ("{}"))
        return std::nullopt;

    return extension;
}

/** The parameters that names show, in the order of their placeholders. */
std::vector<const ParameterInfo*> settingsInNames()
{
    std::vector<const ParameterInfo*> shown;

    for (const auto& info : parameterTable)
        if (settingOptionFor (info.id).namePosition != SettingOption::notInNames)
            shown.push_back (&info);

    // With the table's positions this gives channel, type, drive, output, mix, oversample; noise
    // is left out.
    std::sort (shown.begin(), shown.end(),
               [] (auto* a, auto* b) { return settingOptionFor (a->id).namePosition < settingOptionFor (b->id).namePosition; });
    return shown;
}
}

const juce::StringArray& OutputName::placeholders()
{
    // Built on first call only, as a function-local static.
    static const auto names = [] {
        juce::StringArray all { "name", "ext" };

        for (const auto* info : settingsInNames())
            all.add (info->id);

        return all;
    }();

    return names;
}

juce::Result OutputName::check (const juce::String& pattern)
{
    if (pattern.trim().isEmpty())
        return juce::Result::fail ("--name needs a pattern");

    // The null character is refused along with the slash.
    if (pattern.containsChar ('/') || pattern.containsChar ('\0'))
        return juce::Result::fail ("--name " + quoted (pattern) + ": a file name, not a path (-o gives the folder)");

    // Each turn consumes one "{...}" from the front of rest, so later braces are checked against
    // what follows it.
    for (auto rest = pattern; rest.isNotEmpty();)
    {
        const auto open = rest.indexOfChar ('{');
        const auto close = rest.indexOfChar ('}');

        if (open < 0 && close < 0)
            break;

        // In "a}b{c}" the first } comes before any {, so it is unmatched.
        if (open < 0 || close < open)
            return juce::Result::fail ("--name " + quoted (pattern) + ": a } without its {");

        // Without a } the field runs to the end. In "{na{me}" it is "na{me", whose inner { is
        // reported as unclosed.
        const auto field = rest.substring (open + 1, close < 0 ? rest.length() : close);

        if (close < 0 || field.containsChar ('{'))
            return juce::Result::fail ("--name " + quoted (pattern) + ": a { without its }");

        // The match is case-sensitive, so "{Name}" is unknown.
        if (! placeholders().contains (field))
            return juce::Result::fail ("--name " + quoted (pattern) + ": unknown placeholder {" + field + "} (it takes {"
                                       + placeholders().joinIntoString ("}, {") + "})");

        rest = rest.substring (close + 1);
    }

    // Checked only once every brace pair is valid.
    if (const auto extension = literalExtension (pattern); extension && ! AudioFileType::fromName (*extension))
        return juce::Result::fail ("--name " + quoted (pattern) + ": ." + *extension + " is no audio file's extension; end it with .{ext}, or "
                                   + AudioFileType::describeExtensions() + " to choose the format");

    return juce::Result::ok();
}

std::optional<AudioFileType> OutputName::namedType (const juce::String& pattern)
{
    const auto extension = literalExtension (pattern);
    return extension ? AudioFileType::fromName (*extension) : std::nullopt;
}

juce::String OutputName::expand (const juce::String& pattern, const juce::StringPairArray& fields)
{
    auto name = pattern;

    // A placeholder with no field is replaced by empty text.
    for (const auto& placeholder : placeholders())
        name = name.replace ("{" + placeholder + "}", fields[placeholder]);

    return name;
}

juce::String OutputName::fromSettingText (const juce::String& text)
{
    auto bare = text.trim();

    // At most one of the units is stripped, case-insensitively: "6 dB" becomes "6 " and "-3db"
    // becomes "-3".
    for (const auto* unit : { "dB", "%", "Hz" })
        if (bare.endsWithIgnoreCase (unit))
            bare = bare.dropLastCharacters ((int) std::strlen (unit));

    // The spaces left before a unit go here too, and "5 | 6" becomes "56".
    return bare.removeCharacters (" |/");
}

juce::StringPairArray describeSettingsForNames (juce::AudioProcessor& plugin)
{
    juce::StringPairArray fields;

    for (const auto* info : settingsInNames())
    {
        // Looked up by display name, not ID; a missing parameter gives an empty field.
        auto* parameter = PluginHost::findParameter (plugin, info->name);
        const auto text = parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();

        // The pair "5 | 6" is number 3, as --channel counts them.
        if (info->id == channelID)
            fields.set (info->id, juce::String ((text.getIntValue() + 1) / 2));
        else
            fields.set (info->id, OutputName::fromSettingText (text));
    }

    return fields;
}
