#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A float parameter with whole-number steps that read as the entries of a name list.
    It stays a float parameter to hosts that list it as one, and names its steps to hosts
    that ask for them (an LV2 host shows them as a menu).
*/
class NameListParameter final : public juce::AudioParameterFloat
{
public:
    /** The names must outlive the parameter; step k of the range reads as names[k]. */
    NameListParameter (const juce::ParameterID& parameterID, const juce::String& parameterName, const juce::NormalisableRange<float>& valueRange, float defaultValue, const juce::StringArray& names);

    /** One step per name. Not being discrete, it still reaches VST3 hosts without a step count. */
    int getNumSteps() const override;

    /** The names of the steps, in order. */
    juce::StringArray getAllValueStrings() const override;

private:
    const juce::StringArray& names;
};
