#include "FileRenderer.h"
#include "AudioFileOpener.h"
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
    AudioFileOpener::Opened opened;

    if (const auto result = AudioFileOpener::open (job.input, opened, job.acceptTruncated); result.failed())
        return juce::Result::fail (job.describeInput() + ": " + result.getErrorMessage());

    return prepare (job, std::move (opened.reader));
}

juce::Result FileRenderer::prepare (const RenderJob& job, std::unique_ptr<juce::AudioFormatReader> source)
{
    reader = std::move (source);

    if (! job.usesPlugin)
        return juce::Result::ok();

    if (const auto loaded = PluginHost::load (bundle, reader->sampleRate, blockSize, plugin); loaded.failed())
        return loaded;

    const auto channels = reader->numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! plugin->setBusesLayout (layout))
        return juce::Result::fail ("the plug-in does not take " + channels.getDescription().toLowerCase() + " audio");

    if (const auto result = job.settings.applyTo (*plugin); result.failed())
        return result;

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (reader->sampleRate, blockSize);
    return juce::Result::ok();
}

juce::Result FileRenderer::render (const RenderJob& job, Levels& levels)
{
    auto result = start (job);

    if (result.wasOk())
        result = renderNext (job, getTotalLength(), levels);

    if (result.wasOk())
        return finish (job);

    // The unnamed file of an output that failed goes now.
    output.reset();

    if (plugin != nullptr)
        plugin->releaseResources();

    return result;
}

juce::int64 FileRenderer::getTotalLength() const noexcept
{
    return reader == nullptr ? 0 : reader->lengthInSamples + (juce::int64) std::llround (tailSeconds * reader->sampleRate);
}

juce::Result FileRenderer::start (const RenderJob& job)
{
    if (reader == nullptr || (job.usesPlugin && plugin == nullptr))
        return juce::Result::fail (job.describeInput() + ": not prepared");

    position = 0;
    buffer.setSize ((int) reader->numChannels, blockSize);

    if (! job.writesOutput)
        return juce::Result::ok();

    output.emplace (job.output, job.toStandardOutput);
    return output->open (job.type, reader->sampleRate, (int) reader->numChannels, job.bitDepth, job.dither, job.formatMetadata);
}

juce::Result FileRenderer::renderNext (const RenderJob& job, juce::int64 numSamples, Levels& levels, const BlockSink& sink)
{
    const auto numChannels = (int) reader->numChannels;
    const auto sampleRate = reader->sampleRate;
    const auto inputLength = reader->lengthInSamples;
    const auto end = juce::jmin (getTotalLength(), position + numSamples);

    for (; position < end; position += buffer.getNumSamples())
    {
        if (stopSignal.load() != 0)
            return juce::Result::fail ("stopped");

        const auto numInBlock = (int) juce::jmin ((juce::int64) blockSize, end - position);
        const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numInBlock, inputLength - position);

        buffer.setSize (numChannels, numInBlock, false, false, true);
        buffer.clear();

        if (fromInput > 0 && ! reader->read (&buffer, 0, fromInput, position, true, true))
            return juce::Result::fail (job.describeInput() + ": reading failed at sample " + juce::String (position));

        levels.input.add (buffer, fromInput);

        if (plugin != nullptr)
        {
            plugin->processBlock (buffer, midi);
            midi.clear();
        }

        levels.output.add (buffer, numInBlock);

        if (sink)
            sink (buffer, numInBlock);

        if (output)
            if (const auto result = output->write (buffer, numInBlock); result.failed())
                return result;

        progress.advance (numInBlock / sampleRate);
    }

    return juce::Result::ok();
}

void FileRenderer::releaseInstance()
{
    if (plugin != nullptr)
        plugin->releaseResources();

    plugin.reset();
    reader.reset();
    buffer.setSize (0, 0);
}

juce::Result FileRenderer::finish (const RenderJob& job)
{
    if (plugin != nullptr)
        plugin->releaseResources();

    if (! output)
        return juce::Result::ok();

    const auto result = output->commit (job.metadata);
    output.reset();
    return result;
}
