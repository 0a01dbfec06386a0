#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What the user asked the plug-in to be set to: a saved state, then parameter texts on
    top of it, in the order given. The same settings go to every instance the tool loads. */
class PluginSettings
{
public:
    struct Assignment
    {
        juce::String parameterName, text;
        bool acceptsPosition = false;

        /** A unit the text may end with, as the plug-in's window shows it ("dB", "%"). */
        juce::String unit;
    };

    void setStateFile (const juce::File& file) { stateFile = file; }

    /** A preset to load after the state: a name in the preset folders, or a .vstpreset file
        (anything with the extension or a slash). Fails for a name no folder has. */
    juce::Result setPreset (const juce::String& nameOrFile);
    void add (const Assignment& assignment) { assignments.push_back (assignment); }

    /** Applies everything, stopping at the first thing the plug-in does not accept. */
    juce::Result applyTo (juce::AudioProcessor& processor) const;

    /** Loads the state file, then the preset, if there are: a file that cannot be read or
        is no state or preset of the plug-in fails.
        The tool's instances each render on their own, so a console group the state names
        is left again, unless it is to be kept for saving. */
    juce::Result loadState (juce::AudioProcessor& processor, bool keepConsoleGroup = false) const;

    /** Sets the parameter texts: an unknown name or a value out of range fails. */
    juce::Result applyParameters (juce::AudioProcessor& processor) const;

    /** Sets one parameter text, as applyParameters() does for each. */
    static juce::Result apply (juce::AudioProcessor& processor, const Assignment& assignment);

    const std::vector<Assignment>& getAssignments() const noexcept { return assignments; }

    /** Takes out every assignment of this text to the parameter; true when the last
        assignment to the parameter was one of them, so that it is the one that counts. */
    bool takeOut (const juce::String& parameterName, const juce::String& text);

private:
    juce::File stateFile, presetFile;
    std::vector<Assignment> assignments;
};
