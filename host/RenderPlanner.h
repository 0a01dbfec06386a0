#pragma once

#include "RenderJob.h"
#include "RenderOptions.h"

/** Works out every output from the inputs and checks all of them before anything is
    written: unreadable inputs, formats, channel counts, bit depths, outputs that exist,
    that are inputs, or that two inputs would share. Every input is read whole here. */
class RenderPlanner
{
public:
    explicit RenderPlanner (const RenderOptions& optionsToUse);

    /** The jobs for the input files given on the command line. */
    juce::Result planInputs (std::vector<RenderJob>& jobs) const;

    /** Sets the job's output type and bit depth from the options, for a source of the
        given type and depth, with outputNamedType the type an output file name asks for. */
    juce::Result chooseFormat (AudioFileType sourceType, int sourceBitDepth,
                               std::optional<AudioFileType> outputNamedType, RenderJob& job) const;

    /** Checks that a file the tool is about to write may be written. */
    juce::Result checkOutput (const juce::File& output) const;

    /** Refuses outputs that are inputs or that two jobs share. */
    static juce::Result checkDistinct (const std::vector<RenderJob>& jobs);

    /** True when both paths name the same file, through links too. */
    static bool isSameFile (const juce::File& a, const juce::File& b);

private:
    juce::Result planInput (RenderJob& job) const;

    const RenderOptions& options;
};
