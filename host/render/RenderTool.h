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
    juce::Result planDemo (const juce::File& demoInput, std::vector<RenderJob>& jobs) const;
    juce::Result checkSavedStateTarget (const juce::File& target, const std::vector<RenderJob>& jobs) const;
    juce::Result saveState (juce::AudioProcessor& processor, const juce::File& target) const;
    juce::Result writeDemoInput (const juce::File& target) const;
    juce::Result describeInputs() const;
    void describePlan (const std::vector<RenderJob>& jobs, const juce::String& settings, const juce::File& savedState) const;

    /** Where the summary goes: stdout, unless the audio does. */
    std::ostream& summaryStream() const;
    Outcome renderAll (const std::vector<RenderJob>& jobs) const;

    const FileRenderOptions& options;
    const juce::File bundle;
    const std::atomic<int>& stopSignal;
};
