/*
 * Checks OutputName, which turns a --name pattern into output file names. check refuses a pattern
 * that cannot name a file, with a message giving the reason. namedType gives the audio type a
 * pattern fixes by its literal extension. expand fills placeholders from a field list, and
 * fromSettingText turns a setting's displayed text into the piece a name uses.
 */
#include "OutputName.h"

#include <gtest/gtest.h>

TEST (OutputName, PatternsThatCannotNameAFileAreRefusedWithTheReason)
{
    // A blank pattern counts as none, braces must pair, a slash is refused because -o gives the
    // folder, and the extension must be an audio one or {ext}.
    const std::pair<juce::String, juce::String> refused[] {
        { " ", "--name needs a pattern" },
        { "sub/{name}.wav", "--name 'sub/{name}.wav': a file name, not a path (-o gives the folder)" },
        { "name}.wav", "--name 'name}.wav': a } without its {" },
        { "{na{me}.wav", "--name '{na{me}.wav': a { without its }" },
        { "{nmae}.wav", "--name '{nmae}.wav': unknown placeholder {nmae} (it takes {name}, {ext}, {channel}, {type}, {drive}, {output}, {mix}, {oversample})" },
        { "{name}.mp3", "--name '{name}.mp3': .mp3 is no audio file's extension; end it with .{ext}, or .wav, .wave, .aif, .aiff or .flac to choose the format" },
    };

    for (const auto& [pattern, message] : refused)
        EXPECT_EQ (OutputName::check (pattern).getErrorMessage(), message) << pattern;

    // A pattern may have no extension ('take') and may begin with a placeholder; dots before the
    // last one, as in 'v1.2-', are not read as an extension.
    for (const auto* pattern : { "{name}.{ext}", "{name}-{type}{drive}.flac", "take", "{ext}-{name}", "v1.2-{name}.{ext}" })
        EXPECT_TRUE (OutputName::check (pattern).wasOk()) << pattern;
}

TEST (OutputName, OnlyALiteralExtensionNamesTheType)
{
    // The extension is matched regardless of case, with AIF naming AIFF; a placeholder as the
    // extension, or no extension at all, leaves the type open.
    const std::pair<juce::String, std::optional<AudioFileType>> cases[] {
        { "{name}.flac", AudioFileType::fromName ("flac") },
        { "{name}.AIF", AudioFileType::fromName ("aiff") },
        { "{name}.{ext}", std::nullopt },
        { "{name}", std::nullopt },
        { "v1.{type}", std::nullopt },
    };

    for (const auto& [pattern, type] : cases)
        EXPECT_EQ (OutputName::namedType (pattern), type) << pattern;
}

TEST (OutputName, ExpandsEveryPlaceholderFromTheSettingsAsTheWindowShowsThem)
{
    // fromSettingText drops units and separators: 6.0 dB becomes 6.0, 50 % becomes 50, and the
    // channel pair 5 | 6 becomes 56, as the expanded name shows.
    juce::StringPairArray fields;
    fields.set ("name", "take");
    fields.set ("ext", "wav");
    fields.set ("type", OutputName::fromSettingText ("N"));
    fields.set ("drive", OutputName::fromSettingText ("6.0 dB"));
    fields.set ("mix", OutputName::fromSettingText ("50 %"));
    fields.set ("channel", OutputName::fromSettingText ("5 | 6"));

    EXPECT_EQ (OutputName::expand ("{name}-{type}{drive}-{mix}-{channel}.{ext}", fields), "take-N6.0-50-56.wav");
    // A placeholder used twice is filled both times.
    EXPECT_EQ (OutputName::expand ("{name}{name}", fields), "taketake");
}
