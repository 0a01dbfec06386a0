#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A plug-in parameter as a user sees it in a DAW: what texts it accepts, learned from the
    plug-in's own text conversion, and setting it from such a text. */
class HostedParameter
{
public:
    explicit HostedParameter (juce::AudioProcessorParameter& parameterToUse);

    juce::String getName() const;
    juce::String getCurrentText() const;

    /** True when the plug-in shows the parameter as a number (it shows a range), false when
        it shows one of a list of texts. */
    bool isNumeric() const noexcept { return numeric; }

    /** The texts a list parameter shows, in order. */
    const juce::StringArray& getTexts() const noexcept { return texts; }

    /** "0.00 to 12.00 dB" for a number, or the list of texts; a brief one shortens a long
        list to its ends. */
    juce::String describeAcceptedValues (bool brief = false) const;

    /** Sets the parameter through the plug-in's getValueForText() and checks that the
        plug-in took it. A list parameter also matches texts regardless of case and
        surrounding blanks and, when allowed, takes a position in its list counted from 1.
        A number may end with the unit given, with or without a space ("6 dB", "6dB"). */
    juce::Result setFromText (const juce::String& text, bool acceptsPosition, const juce::String& unit = {});

private:
    juce::Result setNumber (const juce::String& text, const juce::String& unit);
    juce::Result setListEntry (const juce::String& text, bool acceptsPosition);
    juce::String findListEntry (const juce::String& text, bool acceptsPosition) const;

    juce::AudioProcessorParameter& parameter;
    juce::StringArray texts;
    double minimum = 0.0, maximum = 0.0;
    bool numeric = false;
};
