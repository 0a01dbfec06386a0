#pragma once

#include "RenderJob.h"
#include "OutputOptions.h"
#include "PluginSettings.h"

/** Works out every output from the inputs and checks all of them before anything is
    written: unreadable inputs, formats, channel counts, bit depths, outputs that exist,
    that are inputs, or that two inputs would share. Every input is read whole here. */
class RenderPlanner
{
public:
    /** The setting fields are the --name placeholders that come from the plug-in. */
    explicit RenderPlanner (const OutputOptions& outputToUse, juce::StringPairArray settingFields = {});

    /** Adds the jobs for these input files, each rendered with these settings, or fails at
        the first input that cannot be rendered. The input "-" is standard input, read from
        its copy on disk. */
    juce::Result planInputs (const juce::StringArray& inputs, const PluginSettings& settings, std::vector<RenderJob>& jobs,
                             bool acceptTruncated = false, const juce::File& standardInputCopy = {}) const;

    /** Refuses two inputs named to one output file: a command line that cannot be used. */
    juce::Result checkOutputNames (const std::vector<RenderJob>& jobs) const;

    /** Refuses output files that are inputs or that exist (unless --force), and marks the
        jobs --skip-existing leaves out. */
    juce::Result checkOutputFiles (std::vector<RenderJob>& jobs) const;

    /** Sets the job's output type, bit depth and dither, for a source of the given type
        and depth, with outputNamedType the type an output file name asks for. */
    juce::Result chooseFormat (AudioFileType sourceType, int sourceBitDepth,
                               std::optional<AudioFileType> outputNamedType, RenderJob& job) const;

    /** Checks that a file the tool is about to write may be written. */
    juce::Result checkOutput (const juce::File& file) const;

    /** Refuses outputs that two jobs share. */
    static juce::Result checkShared (const std::vector<RenderJob>& jobs);

    /** Refuses outputs that are inputs or that two jobs share. */
    static juce::Result checkDistinct (const std::vector<RenderJob>& jobs);

    /** True when both paths name the same file, through links too. */
    static bool isSameFile (const juce::File& a, const juce::File& b);

private:
    /** What names a file whatever the path that leads to it: equal for the same file. */
    static std::string identityOf (const juce::File& file);

    /** False when the outputs go to standard output or nowhere. */
    bool writesFiles() const;
    juce::Result planInput (RenderJob& job) const;

    /** Names the job's output from the input's name, the pattern and the format chosen. */
    juce::Result nameOutput (RenderJob& job, const juce::File& target) const;

    /** Notes the input's metadata and what becomes of it; keeps it to copy when it can. */
    void planMetadata (RenderJob& job, const AudioFileLayout& layout) const;
    juce::String describeMetadata (const AudioFileType& inputType, const RenderJob& job, const MetadataCopy& metadata) const;

    const OutputOptions& output;
    const juce::StringPairArray settingFields;
};
