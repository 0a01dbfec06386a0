#pragma once

#include "AudioFileType.h"
#include <juce_audio_processors/juce_audio_processors.h>

/** Output file names from a pattern such as "{name}-{type}{drive}.{ext}". */
class OutputName
{
public:
    /** The placeholders, in the order --help lists them. */
    static const juce::StringArray& placeholders();

    /** Fails with why the pattern cannot name a file. */
    static juce::Result check (const juce::String& pattern);

    /** The format a pattern's own extension names, as in "{name}.flac"; nothing when the
        extension is {ext} or there is none. */
    static std::optional<AudioFileType> namedType (const juce::String& pattern);

    /** The pattern with each placeholder replaced by its field. */
    static juce::String expand (const juce::String& pattern, const juce::StringPairArray& fields);

    /** A setting's text as the window shows it, fit for a file name: no unit, no spaces, no "|". */
    static juce::String fromSettingText (const juce::String& text);
};

/** The placeholders that come from the plug-in's settings, each as its window shows the
    setting (the channel by its pair's number), fit for a file name. */
juce::StringPairArray describeSettingsForNames (juce::AudioProcessor& plugin);
