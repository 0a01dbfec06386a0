/*
 * Makes a float parameter whose value texts come from a name list through nameForValue and
 * valueForName, and gives hosts that same list as its steps and value strings.
 */
#include "NameListParameter.h"
#include "Parameters.h"

namespace
{
juce::AudioParameterFloatAttributes attributesFor (const juce::StringArray& names)
{
    // The lambdas hold a reference to the caller's list, not a copy, so the list must live as long
    // as the parameter.
    return juce::AudioParameterFloatAttributes()
        .withLabel ({})
        .withCategory (juce::AudioProcessorParameter::genericParameter)
        .withStringFromValueFunction ([&names] (float value, int) { return nameForValue (names, value); })
        .withValueFromStringFunction ([&names] (const juce::String& text) { return valueForName (names, text); });
}
} // namespace

NameListParameter::NameListParameter (const juce::ParameterID& parameterID, const juce::String& parameterName, const juce::NormalisableRange<float>& valueRange, float defaultValue, const juce::StringArray& namesToUse)
    : AudioParameterFloat (parameterID, parameterName, valueRange, defaultValue, attributesFor (namesToUse)),
      names (namesToUse)
{
}

int NameListParameter::getNumSteps() const
{
    return names.size();
}

juce::StringArray NameListParameter::getAllValueStrings() const
{
    return names;
}
