#pragma once

#include "ProgressDisplay.h"
#include "RenderJob.h"
#include "AudioFileWriter.h"
#include "SignalLevels.h"

/** Renders one file through its own instance of the plug-in, as a DAW bounces a track:
    the bus layout matches the file, the file's rate is the processing rate, and the
    audio goes through in host-sized blocks. The instance is loaded and destroyed on the
    message thread, the rendering may run on any other. The output is written to an
    unnamed file beside it and only takes the output's name once it is complete; a
    signal stops the render between two blocks and the unnamed file goes. A render can
    also go in steps, with each processed block handed on, as the console's tracks go,
    and take audio pushed in instead of a file's, as the mix bus does. */
class FileRenderer
{
public:
    struct Levels
    {
        SignalLevels input, output;
    };

    /** Receives each processed block: the buffer and how many of its samples count. */
    using BlockSink = std::function<void (const juce::AudioBuffer<float>&, int)>;

    FileRenderer (const juce::File& bundle, int blockSize, double tailSeconds,
                  ProgressDisplay& progress, const std::atomic<int>& stopSignal);

    /** Opens the input and loads an instance set up for it. */
    juce::Result prepare (const RenderJob& job);

    /** Loads an instance set up for audio that is pushed in with renderNext() instead of
        read from the input. */
    juce::Result prepare (const RenderJob& job, double sampleRate, int numChannels);

    /** Renders a prepared job, the input and the tail. */
    juce::Result render (const RenderJob& job, Levels& levels);

    /** Opens the output, if the job has one, for renderNext(). */
    juce::Result start (const RenderJob& job);

    /** Renders the next numSamples samples of the input, silence once it has ended, in
        host-sized blocks counted from the start, so that a render in steps gives what
        one in a go gives. */
    juce::Result renderNext (const RenderJob& job, juce::int64 numSamples, Levels& levels, const BlockSink& sink = {});

    /** Renders audio pushed in, which goes on from the audio pushed before, in host-sized
        blocks counted from the start; so every push but the last is a whole number of
        blocks. */
    juce::Result renderNext (const RenderJob& job, const juce::AudioBuffer<double>& audio, int numSamples, Levels& levels,
                             const BlockSink& sink = {});

    /** Releases the instance and the input, keeping the output open for finish(). */
    void releaseInstance();

    /** Completes the output, if the job has one, and releases the instance. */
    juce::Result finish (const RenderJob& job);

private:
    juce::Result loadInstance (const RenderJob& job);
    juce::int64 getTotalLength() const noexcept;
    juce::Result processBlock (const RenderJob& job, int numSamples, int numFromInput, Levels& levels, const BlockSink& sink);

    const juce::File bundle;
    const int blockSize;
    const double tailSeconds;
    ProgressDisplay& progress;
    const std::atomic<int>& stopSignal;

    std::unique_ptr<juce::AudioFormatReader> reader;
    double sampleRate = 0.0;
    int numChannels = 0;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::optional<AudioFileWriter> output;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
};
