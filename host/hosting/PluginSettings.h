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
    void add (const Assignment& assignment) { assignments.push_back (assignment); }

    /** Applies everything, stopping at the first thing the plug-in does not accept. */
    juce::Result applyTo (juce::AudioProcessor& processor) const;

    /** Loads the state file, if there is one: a file that cannot be read or is no state fails.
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
    juce::File stateFile;
    std::vector<Assignment> assignments;
};
