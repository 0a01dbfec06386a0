#pragma once

#include "OutputOptions.h"
#include "PluginSettings.h"

#include <variant>

/** What every kind of run takes: the plug-in, how it is driven, and how much is said. */
struct SharedOptions
{
    /** The bundle --plugin names; empty for the usual places. */
    juce::String pluginPath;
    PluginSettings settings;
    int blockSize = 512;
    bool quiet = false;

    /** The tool's version is shown first; a render of files then shows the plug-in's and stops. */
    bool showVersion = false;
};

/** How many files or tracks render at once: -j, else one per core. */
inline size_t jobCountFor (int parallelJobs)
{
    return (size_t) juce::jmax (1, parallelJobs > 0 ? parallelJobs : juce::SystemStats::getNumCpus());
}

/** Audio files rendered one by one, or the plug-in and the inputs described. */
struct FileRenderOptions
{
    SharedOptions shared;
    juce::StringArray inputs;
    OutputOptions output;
    bool dryRun = false;

    /** Truncated WAV and AIFF inputs are rendered as far as they go. */
    bool acceptTruncated = false;

    /** Files rendered at once; 0 for one per core. */
    int parallelJobs = 0;
    double tailSeconds = 0.0;

    juce::String saveStatePath;
    juce::String demoFolder;
    bool showInfo = false;
    bool listParameters = false;
    bool listPresets = false;

    size_t getJobCount() const { return jobCountFor (parallelJobs); }
};

/** A session of tracks summed on a mix bus: from a session file, or from the inputs with
    --console, the plug-in settings then applying to every track. */
struct SessionOptions
{
    /** The tracks --console makes of its inputs, in order. */
    struct Console
    {
        juce::StringArray inputs;
        std::optional<int> firstChannel;
        PluginSettings busSettings;
    };

    SharedOptions shared;

    /** The session file; unused with --console. */
    juce::String sessionPath;
    std::optional<Console> console;

    /** The mix's format, where the session file does not give it. */
    OutputFormat format;
    bool force = false;
    juce::String sumPath;
    juce::String stemsFolder;
    bool printSession = false;
    bool dryRun = false;

    /** Tracks rendered at once; 0 for one per core. */
    int parallelJobs = 0;
    double tailSeconds = 0.0;

    size_t getJobCount() const { return jobCountFor (parallelJobs); }
};

/** Measurements of the plug-in, each written as a picture (.png) or a table (.csv). */
struct MeasurementOptions
{
    SharedOptions shared;
    juce::String responsePath, saturationPath;
    int measuringRate = 48000;
    bool force = false;
};

/** --help: the text is shown and nothing else is done. */
struct HelpRequest
{
};

/** The one kind of run a command line asks for. */
using RunOptions = std::variant<HelpRequest, FileRenderOptions, SessionOptions, MeasurementOptions>;
