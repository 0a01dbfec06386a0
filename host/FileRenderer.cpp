/*
 * Loads the plug-in for one input file and streams the file through it. prepare() opens the
 * reader, loads an instance at the file's sample rate and the host block size, sets a matching bus
 * layout and applies the job's settings. render() then runs process() and releases the instance's
 * resources whatever the outcome. process() feeds fixed-size blocks, followed by silence for the
 * tail, and measures levels before and after the plug-in. It also writes each block when the job
 * asks for output.
 */
#include "FileRenderer.h"
#include "AudioFileOpener.h"
#include "AudioFileWriter.h"
#include "PluginHost.h"

FileRenderer::FileRenderer (const juce::File& bundleToLoad, int blockSizeToUse, double tailSecondsToAdd,
                            ProgressDisplay& progressToShow, const std::atomic<int>& stopSignalToWatch)
    : bundle (bundleToLoad),
      blockSize (blockSizeToUse),
      tailSeconds (tailSecondsToAdd),
      progress (progressToShow),
      stopSignal (stopSignalToWatch)
{
}

juce::Result FileRenderer::prepare (const RenderJob& job)
{
    // Checked again: the file may have changed since the plan was made.
    auto opened = AudioFileOpener::open (job.input);

    if (opened.reader == nullptr)
        return juce::Result::fail (job.input.getFullPathName() + ": " + opened.problem);

    reader = std::move (opened.reader);
    // The instance runs at the file's own sample rate.
    auto loaded = PluginHost::load (bundle, reader->sampleRate, blockSize);

    if (loaded.instance == nullptr)
        return juce::Result::fail (loaded.error);

    plugin = std::move (loaded.instance);
    // Any channel count other than one asks the plug-in for stereo.
    const auto channels = reader->numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! plugin->setBusesLayout (layout))
        return juce::Result::fail ("the plug-in does not take " + channels.getDescription().toLowerCase() + " audio");

    // Settings go in before prepareToPlay, so the instance is prepared with them already applied.
    if (const auto result = job.settings.applyTo (*plugin); result.failed())
        return result;

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (reader->sampleRate, blockSize);
    return juce::Result::ok();
}

juce::Result FileRenderer::render (const RenderJob& job, Levels& levels)
{
    if (reader == nullptr || plugin == nullptr)
        return juce::Result::fail (job.input.getFullPathName() + ": not prepared");

    const auto result = process (job, levels);
    // Runs even when process() failed.
    plugin->releaseResources();
    return result;
}

juce::Result FileRenderer::process (const RenderJob& job, Levels& levels)
{
    const auto numChannels = (int) reader->numChannels;
    const auto sampleRate = reader->sampleRate;
    std::optional<AudioFileWriter> output;

    if (job.writesOutput)
    {
        output.emplace (job.output);

        if (const auto result = output->open (job.type, sampleRate, numChannels, job.bitDepth, job.dither); result.failed())
            return result;
    }

    const auto inputLength = reader->lengthInSamples;
    // The tail of silence is rounded to whole samples: 1.5 s at 48000 Hz adds 72000.
    const auto totalLength = inputLength + (juce::int64) std::llround (tailSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < totalLength; position += buffer.getNumSamples())
    {
        // Checked before each block; a stop returns before commit().
        if (stopSignal.load() != 0)
            return juce::Result::fail ("stopped");

        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, totalLength - position);
        // Example: inputLength 1000, blockSize 512 and position 512 give fromInput 488; the
        // remaining 24 samples stay silent because of the clear below.
        const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, inputLength - position);

        // Keeps the allocation when the last block is shorter.
        buffer.setSize (numChannels, numSamples, false, false, true);
        buffer.clear();

        if (fromInput > 0 && ! reader->read (&buffer, 0, fromInput, position, true, true))
            return juce::Result::fail (job.input.getFullPathName() + ": reading failed at sample " + juce::String (position));

        // Input levels count only samples taken from the file, while output levels also count the
        // tail.
        levels.input.add (buffer, fromInput);
        plugin->processBlock (buffer, midi);
        // Emptied after each block, so events the plug-in leaves in it do not reach the next
        // block.
        midi.clear();
        levels.output.add (buffer, numSamples);

        if (output)
            if (const auto result = output->write (buffer, numSamples); result.failed())
                return result;

        progress.advance (numSamples / sampleRate);
    }

    // Without output there is nothing to commit.
    return output ? output->commit (job.metadata) : juce::Result::ok();
}
