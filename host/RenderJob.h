#pragma once

#include "AudioFileType.h"
#include "PluginSettings.h"

/** One input file to render to one output file. */
struct RenderJob
{
    juce::File input, output;
    AudioFileType type;
    int bitDepth;
    PluginSettings settings;
    bool dither = false;

    /** False when the output is only processed and measured. */
    bool writesOutput = true;
};
