/*
 * Plain values parsed from the command line, read by the planner and the render tool; empty
 * optionals leave the output format and bit depth to the output name or the input.
 */
#pragma once

#include "AudioFileType.h"
#include "PluginSettings.h"

/** Everything the command line asked for. */
struct RenderOptions
{
    juce::StringArray inputs;
    juce::String outputPath;
    std::optional<AudioFileType> outputType;
    std::optional<int> bitDepth;
    bool force = false;
    int blockSize = 512;
    double tailSeconds = 0.0;

    PluginSettings settings;
    juce::String saveStatePath;
    juce::String pluginPath;
    juce::String demoFolder;

    bool showInfo = false;
    bool listParameters = false;
    bool quiet = false;
    bool showHelp = false;
};
