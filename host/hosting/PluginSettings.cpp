/*
 * Turns the user's requested settings into calls on a hosted juce::AudioProcessor: a saved state
 * file, then a preset, then each parameter assignment in the order it was added. applyTo() runs
 * loadState() before applyParameters(), so parameter texts land on top of whatever the files
 * restored, and each step returns the first failure it meets. The processor's current state is
 * read first to learn its root tag, and every file is checked against that tag before it is
 * restored.
 */
#include "PluginSettings.h"
#include "PresetFile.h"
#include "HostedParameter.h"
#include "PluginHost.h"
#include "Quoted.h"
#include "StateFile.h"
#include "UserPath.h"

juce::Result PluginSettings::applyTo (juce::AudioProcessor& processor) const
{
    // A file that fails stops here, before any parameter text is applied.
    if (const auto result = loadState (processor); result.failed())
        return result;

    return applyParameters (processor);
}

juce::Result PluginSettings::applyParameters (juce::AudioProcessor& processor) const
{
    // Assignments run in the order they were added, so a later one to the same parameter overrides
    // an earlier one; the loop stops at the first failure and leaves the earlier ones applied.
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
        // The error lists every parameter's name, each cut to at most 1024 characters, so the user
        // sees what the plug-in offers.
        juce::StringArray names;

        for (auto* candidate : processor.getParameters())
            names.add (candidate->getName (1024));

        return juce::Result::fail ("unknown parameter " + quoted (assignment.parameterName)
                                   + " (the plug-in has " + names.joinIntoString (", ") + ")");
    }

    return HostedParameter (*parameter).setFromText (assignment.text, assignment.acceptsPosition, assignment.unit);
}

namespace
{
// The first call restores the full state. When that state names a console group that is not to be
// kept, a second state is restored over it whose plug-in part is an empty element; per StateFile,
// this keeps the settings and leaves the group.
void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& state, const juce::String& pluginTag, bool keepConsoleGroup)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // Instances in one group would hand each other their settings, as a session's tracks
    // with settings of their own must not.
    if (! keepConsoleGroup && StateFile::namesConsoleGroup (state))
    {
        const auto outside = StateFile::outsideAnyConsoleGroup (pluginTag);
        processor.setStateInformation (outside.getData(), (int) outside.getSize());
    }
}
}

bool PluginSettings::takeOut (const juce::String& parameterName, const juce::String& text)
{
    // Example: with gain=1, gain=2, gain=1, takeOut("gain", "1") finds that the last gain
    // assignment matches, returns true and leaves only gain=2. With gain=1, gain=2 the last one is
    // gain=2, so it returns false and gain=2 remains. The stored text is trimmed and compared
    // without case; the given text is used as it is.
    const auto matches = [&] (const Assignment& a) { return a.parameterName == parameterName && a.text.trim().equalsIgnoreCase (text); };
    const auto last = std::find_if (assignments.rbegin(), assignments.rend(),
                                    [&] (const Assignment& a) { return a.parameterName == parameterName; });
    const auto wasLast = last != assignments.rend() && matches (*last);
    assignments.erase (std::remove_if (assignments.begin(), assignments.end(), matches), assignments.end());
    return wasLast;
}

juce::Result PluginSettings::setPreset (const juce::String& nameOrFile)
{
    // An extension or a slash marks a path, resolved by resolveUserPath. The file is not opened
    // here; loadState() reports one that cannot be read.
    if (nameOrFile.endsWithIgnoreCase (PresetFile::extension) || nameOrFile.containsChar ('/'))
    {
        presetFile = resolveUserPath (nameOrFile);
        return juce::Result::ok();
    }

    presetFile = PresetFolders::find (nameOrFile);

    // An empty File from the folder lookup is treated as no match.
    if (presetFile == juce::File())
    {
        juce::StringArray folders;

        for (const auto& folder : PresetFolders::all())
            folders.add (folder.getFullPathName());

        return juce::Result::fail ("no preset named " + quoted (nameOrFile) + " in " + folders.joinIntoString (", ") + " (see --list-presets)");
    }

    return juce::Result::ok();
}

juce::Result PluginSettings::loadState (juce::AudioProcessor& processor, bool keepConsoleGroup) const
{
    // The plug-in ignores a state it cannot use, so the files are checked against what the
    // plug-in itself saves.
    juce::MemoryBlock current;
    processor.getStateInformation (current);
    // If the plug-in's current state does not parse, pluginTag is empty, and check() then accepts
    // a state of any plug-in.
    const auto pluginTag = StateFile::pluginTagOf (current);

    if (stateFile != juce::File())
    {
        juce::MemoryBlock state;

        if (const auto result = StateFile::read (stateFile, pluginTag, state); result.failed())
            return result;

        // The state file is restored before the preset, so the preset's values win wherever both
        // set something.
        restore (processor, state, pluginTag, keepConsoleGroup);
    }

    if (presetFile != juce::File())
    {
        PresetFile preset;

        if (const auto result = PresetFile::read (presetFile, preset); result.failed())
            return result;

        // A preset holds only the plug-in's own state, so it is wrapped in the host document to go
        // through the same check and restore as a state file.
        const auto state = StateFile::wrapPluginState (preset.state);

        if (const auto checked = StateFile::check (state.getData(), state.getSize(), pluginTag); checked.failed())
            return juce::Result::fail (presetFile.getFullPathName() + ": " + checked.getErrorMessage());

        restore (processor, state, pluginTag, keepConsoleGroup);
    }

    return juce::Result::ok();
}
