#pragma once

#include "Outcome.h"
#include "RunOptions.h"
#include "RenderJob.h"

/** The renderer from options to files: loads the plug-in once to check every setting,
    checks every input and output, and only then writes anything. */
class RenderTool
{
public:
    RenderTool (const FileRenderOptions& optionsToUse, const juce::File& bundleToLoad,
                const std::atomic<int>& stopSignal);

    /** Runs everything asked for; reports on stdout, and on failure returns the one-line
        reason with its exit status. */
    Outcome run();

private:
    Outcome listPresets() const;
    Outcome showInformation (juce::AudioProcessor& instance, const juce::PluginDescription& description) const;
    Outcome renderFiles (std::unique_ptr<juce::AudioPluginInstance> instance) const;

    static void warnOfTruncatedInputs (const std::vector<RenderJob>& jobs);
    juce::Result checkInputsToDescribe() const;

    /** The demo's input file, or none when --demo is not given. */
    juce::File getDemoInput() const;
    juce::Result planDemo (std::vector<RenderJob>& jobs) const;
    juce::Result writeDemoInput() const;

    /** The file --save-state names, or none. */
    juce::File getSavedStateTarget() const;
    juce::Result saveStateIfAsked (juce::AudioProcessor& processor, const std::vector<RenderJob>& jobs) const;
    juce::Result checkSavedStateTarget (const juce::File& target, const std::vector<RenderJob>& jobs) const;
    juce::Result saveState (juce::AudioProcessor& processor, const juce::File& target) const;

    void describePlan (const std::vector<RenderJob>& jobs, const juce::String& settings) const;

    /** Where the summary goes: stdout, unless the audio does. */
    std::ostream& summaryStream() const;

    const FileRenderOptions& options;
    const juce::File bundle;
    const std::atomic<int>& stopSignal;
};
