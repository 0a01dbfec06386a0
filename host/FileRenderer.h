#pragma once

#include "ProgressDisplay.h"
#include "RenderJob.h"
#include "SignalLevels.h"

/** Renders one file through its own instance of the plug-in, as a DAW bounces a track:
    the bus layout matches the file, the file's rate is the processing rate, and the
    audio goes through in host-sized blocks. The instance is loaded and destroyed on the
    message thread, the rendering may run on any other. The output is written to a
    hidden file beside it and only takes the output's name once it is complete; a
    signal stops the render between two blocks and the hidden file goes. */
class FileRenderer
{
public:
    struct Levels
    {
        SignalLevels input, output;
    };

    FileRenderer (const juce::File& bundle, int blockSize, double tailSeconds,
                  ProgressDisplay& progress, const std::atomic<int>& stopSignal);

    /** Opens the input and loads an instance set up for it. */
    juce::Result prepare (const RenderJob& job);

    /** Renders a prepared job. */
    juce::Result render (const RenderJob& job, Levels& levels);

private:
    juce::Result process (const RenderJob& job, Levels& levels);

    const juce::File bundle;
    const int blockSize;
    const double tailSeconds;
    ProgressDisplay& progress;
    const std::atomic<int>& stopSignal;

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
