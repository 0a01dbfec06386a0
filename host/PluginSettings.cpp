/*
 * Applies a job's plug-in settings: first an optional saved state, then each parameter assignment
 * in list order. An assignment therefore overrides what the state set, and a later assignment to
 * the same parameter overrides an earlier one. The first failure stops the rest and returns a
 * message naming the file or parameter. takeOut() edits the assignment list before it is applied.
 */
#include "PluginSettings.h"
#include "HostedParameter.h"
#include "PluginHost.h"
#include "Quoted.h"

juce::Result PluginSettings::applyTo (juce::AudioProcessor& processor) const
{
    if (const auto result = loadState (processor); result.failed())
        return result;

    return applyParameters (processor);
}

juce::Result PluginSettings::applyParameters (juce::AudioProcessor& processor) const
{
    for (const auto& assignment : assignments)
        if (const auto result = apply (processor, assignment); result.failed())
            return result;

    return juce::Result::ok();
}

juce::Result PluginSettings::apply (juce::AudioProcessor& processor, const Assignment& assignment)
{
    auto* parameter = PluginHost::findParameter (processor, assignment.parameterName);

    if (parameter == nullptr)
    {
        // The failure lists every parameter name the plug-in reports, so the message shows what
        // names would have worked.
        juce::StringArray names;

        for (auto* candidate : processor.getParameters())
            names.add (candidate->getName (1024));

        return juce::Result::fail ("unknown parameter " + quoted (assignment.parameterName)
                                   + " (the plug-in has " + names.joinIntoString (", ") + ")");
    }

    return HostedParameter (*parameter).setFromText (assignment.text, assignment.acceptsPosition, assignment.unit);
}

juce::Result PluginSettings::loadState (juce::AudioProcessor& processor) const
{
    // A default-constructed File means no state file was asked for.
    if (stateFile == juce::File())
        return juce::Result::ok();

    if (! stateFile.existsAsFile())
        return juce::Result::fail (stateFile.getFullPathName() + ": no such state file");

    juce::MemoryBlock state;

    if (! stateFile.loadFileAsData (state))
        return juce::Result::fail (stateFile.getFullPathName() + ": cannot read it");

    // JUCE's VST3 hosting keeps the component's and the controller's streams in one
    // document; anything else would be ignored without a word.
    const auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    // Only a blob that reads as XML with a VST3PluginState root and an IComponent child is passed
    // to the plug-in.
    if (document == nullptr || ! document->hasTagName ("VST3PluginState") || document->getChildByName ("IComponent") == nullptr)
        return juce::Result::fail (stateFile.getFullPathName() + ": not a saved state of a VST3 plug-in");

    processor.setStateInformation (state.getData(), (int) state.getSize());
    return juce::Result::ok();
}

bool PluginSettings::takeOut (const juce::String& parameterName, const juce::String& text)
{
    // Removes every assignment to the name whose trimmed text matches, ignoring case. It returns
    // whether the last assignment to that name, the one applied last, matched. With gain=3 then
    // gain=6, takeOut("gain", "3") removes gain=3 but returns false.
    const auto matches = [&] (const Assignment& a) { return a.parameterName == parameterName && a.text.trim().equalsIgnoreCase (text); };
    const auto last = std::find_if (assignments.rbegin(), assignments.rend(),
                                    [&] (const Assignment& a) { return a.parameterName == parameterName; });
    const auto wasLast = last != assignments.rend() && matches (*last);
    assignments.erase (std::remove_if (assignments.begin(), assignments.end(), matches), assignments.end());
    return wasLast;
}
