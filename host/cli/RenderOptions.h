#pragma once

#include "OutputOptions.h"
#include "PluginSettings.h"

/** Everything the command line asked for. */
struct RenderOptions
{
    juce::StringArray inputs;
    OutputOptions output;
    bool dryRun = false;

    /** Truncated WAV and AIFF inputs are rendered as far as they go. */
    bool acceptTruncated = false;

    /** Files rendered at once; 0 for one per core. */
    int parallelJobs = 0;
    int blockSize = 512;
    double tailSeconds = 0.0;

    PluginSettings settings;
    juce::String saveStatePath;
    juce::String pluginPath;
    juce::String demoFolder;

    /** A session of tracks summed on a mix bus: from a session file, or from the inputs
        with --console, the plug-in settings then applying to every track. */
    juce::String sessionPath;
    bool console = false;
    juce::String sumPath;
    std::optional<int> firstChannel;
    PluginSettings busSettings;
    juce::String stemsFolder;
    bool printSession = false;

    bool isSession() const noexcept { return sessionPath.isNotEmpty() || console; }

    /** Measurements of the plug-in, each written as a picture (.png) or a table (.csv). */
    juce::String responsePath, saturationPath;
    int measuringRate = 48000;

    bool isMeasurement() const noexcept { return responsePath.isNotEmpty() || saturationPath.isNotEmpty(); }

    /** How many files or tracks render at once: -j, else one per core. */
    size_t getJobCount() const { return (size_t) juce::jmax (1, parallelJobs > 0 ? parallelJobs : juce::SystemStats::getNumCpus()); }

    bool showInfo = false;
    bool listParameters = false;
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;
    bool discardOutput = false;
};
