#pragma once

#include "AudioFileType.h"
#include "PluginSettings.h"

/** Everything the command line asked for. */
struct RenderOptions
{
    /** Where the outputs go: beside each input, into a folder, as one named file, or
        nowhere (processed and measured only). */
    enum class OutputKind
    {
        besideInputs,
        folder,
        file,
        none
    };

    /** TPDF dither by default for integer output below 24 bits, or as asked. */
    enum class Dither
    {
        automatic,
        tpdf,
        none
    };

    juce::StringArray inputs;
    juce::String outputPath;
    OutputKind outputKind = OutputKind::besideInputs;
    std::optional<AudioFileType> outputType;
    std::optional<int> bitDepth;
    Dither dither = Dither::automatic;
    bool force = false;
    bool skipExisting = false;
    bool keepMetadata = true;
    bool dryRun = false;

    /** The output file name, e.g. "{name}-morvane.{ext}"; empty for the default. */
    juce::String namePattern;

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
