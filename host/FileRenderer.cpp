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

juce::Result FileRenderer::render (const RenderJob& job, Levels& levels)
{
    // Checked again: the file may have changed since the plan was made.
    const auto opened = AudioFileOpener::open (job.input);
    const auto& reader = opened.reader;

    if (reader == nullptr)
        return juce::Result::fail (job.input.getFullPathName() + ": " + opened.problem);

    auto loaded = PluginHost::load (bundle, reader->sampleRate, blockSize);

    if (loaded.instance == nullptr)
        return juce::Result::fail (loaded.error);

    auto& plugin = *loaded.instance;
    const auto channels = reader->numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! plugin.setBusesLayout (layout))
        return juce::Result::fail ("the plug-in does not take " + channels.getDescription().toLowerCase() + " audio");

    if (const auto result = job.settings.applyTo (plugin); result.failed())
        return result;

    plugin.setNonRealtime (true);
    plugin.prepareToPlay (reader->sampleRate, blockSize);
    const auto result = process (*reader, plugin, job, levels);
    plugin.releaseResources();
    return result;
}

juce::Result FileRenderer::process (juce::AudioFormatReader& reader, juce::AudioPluginInstance& plugin,
                                    const RenderJob& job, Levels& levels)
{
    const auto numChannels = (int) reader.numChannels;
    std::optional<AudioFileWriter> output;

    if (job.writesOutput)
    {
        output.emplace (job.output);

        if (const auto result = output->open (job.type, reader.sampleRate, numChannels, job.bitDepth, job.dither); result.failed())
            return result;
    }

    const auto inputLength = reader.lengthInSamples;
    const auto totalLength = inputLength + (juce::int64) std::llround (tailSeconds * reader.sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    progress.start ((job.writesOutput ? job.output : job.input).getFileName(), totalLength, reader.sampleRate);
    const juce::ScopeGuard clearProgress { [this] { progress.finish(); } };

    for (juce::int64 position = 0; position < totalLength; position += buffer.getNumSamples())
    {
        if (stopSignal.load() != 0)
            return juce::Result::fail ("stopped");

        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, totalLength - position);
        const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, inputLength - position);

        buffer.setSize (numChannels, numSamples, false, false, true);
        buffer.clear();

        if (fromInput > 0 && ! reader.read (&buffer, 0, fromInput, position, true, true))
            return juce::Result::fail (job.input.getFullPathName() + ": reading failed at sample " + juce::String (position));

        levels.input.add (buffer, fromInput);
        plugin.processBlock (buffer, midi);
        midi.clear();
        levels.output.add (buffer, numSamples);

        if (output)
            if (const auto result = output->write (buffer, numSamples); result.failed())
                return result;

        progress.update (position + numSamples);
    }

    return output ? output->commit() : juce::Result::ok();
}
