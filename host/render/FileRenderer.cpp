/*
 * Carries one render through its stages: a prepare overload opens the input, or takes a rate and
 * channel count for pushed-in audio, and loads a configured instance; start resets the position
 * and opens the output; each renderNext overload feeds blocks through processBlock; finish, or the
 * failure path in render, releases the instance and commits or drops the output. The position, the
 * block buffer and the output are shared across these calls, so start must run before any
 * renderNext, and each renderNext goes on from where the last one stopped.
 */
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

    reader = std::move (opened.reader);
    sampleRate = reader->sampleRate;
    numChannels = (int) reader->numChannels;
    return loadInstance (job);
}

juce::Result FileRenderer::prepare (const RenderJob& job, double sampleRateToUse, int numChannelsToUse)
{
    sampleRate = sampleRateToUse;
    numChannels = numChannelsToUse;
    return loadInstance (job);
}

juce::Result FileRenderer::loadInstance (const RenderJob& job)
{
    // Without a plug-in, plugin stays null and processBlock passes the audio through unchanged.
    if (! job.usesPlugin)
        return juce::Result::ok();

    if (const auto loaded = PluginHost::load (bundle, sampleRate, blockSize, plugin); loaded.failed())
        return loaded;

    // Any count other than 1 gets stereo; the planner only lets mono and stereo files through.
    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! plugin->setBusesLayout (layout))
        return juce::Result::fail ("the plug-in does not take " + channels.getDescription().toLowerCase() + " audio");

    if (const auto result = job.settings.applyTo (*plugin); result.failed())
        return result;

    // The layout and settings are applied before prepareToPlay, so the instance is prepared for
    // the configuration it will render with.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, blockSize);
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
    // For example, a 2 s tail at 48 kHz adds 96000 samples. After the pushed-audio prepare the
    // reader is null and the length is 0.
    return reader == nullptr ? 0 : reader->lengthInSamples + (juce::int64) std::llround (tailSeconds * sampleRate);
}

juce::Result FileRenderer::start (const RenderJob& job)
{
    // A channel count of zero means neither prepare has run successfully.
    if (numChannels == 0 || (job.usesPlugin && plugin == nullptr))
        return juce::Result::fail (job.describeInput() + ": not prepared");

    position = 0;
    buffer.setSize (numChannels, blockSize);

    if (! job.writesOutput)
        return juce::Result::ok();

    output.emplace (job.output, job.toStandardOutput);
    return output->open (job.type, sampleRate, numChannels, job.bitDepth, job.dither, job.formatMetadata);
}

juce::Result FileRenderer::renderNext (const RenderJob& job, juce::int64 numSamples, Levels& levels, const BlockSink& sink)
{
    const auto inputLength = reader->lengthInSamples;
    const auto end = position + numSamples;

    while (position < end)
    {
        // Each block holds at most blockSize samples; fromInput is how many of them still lie in
        // the input, clamped to 0 once it has ended. With a 1000-sample input, 512-sample blocks
        // and position 512, the block is 512 long, 488 come from the file and the last 24 stay
        // silent.
        const auto numInBlock = (int) juce::jmin ((juce::int64) blockSize, end - position);
        const auto fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numInBlock, inputLength - position);

        if (stopSignal.load() != 0)
            return juce::Result::fail ("stopped");

        // The cleared buffer supplies the silence for the part the reader does not fill; the last
        // argument keeps the allocation when the block shrinks.
        buffer.setSize (numChannels, numInBlock, false, false, true);
        buffer.clear();

        if (fromInput > 0 && ! reader->read (&buffer, 0, fromInput, position, true, true))
            return juce::Result::fail (job.describeInput() + ": reading failed at sample " + juce::String (position));

        if (const auto result = processBlock (job, numInBlock, fromInput, levels, sink); result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result FileRenderer::renderNext (const RenderJob& job, const juce::AudioBuffer<double>& audio, int numSamples, Levels& levels,
                                       const BlockSink& sink)
{
    // The pushed audio must have at least the prepared number of channels.
    jassert (audio.getNumChannels() >= numChannels);

    for (int done = 0; done < numSamples;)
    {
        const auto numInBlock = juce::jmin (blockSize, numSamples - done);
        // Within this push, only the final block may be shorter than a full block.
        jassert (numInBlock == blockSize || done + numInBlock == numSamples);

        if (stopSignal.load() != 0)
            return juce::Result::fail ("stopped");

        buffer.setSize (numChannels, numInBlock, false, false, true);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* source = audio.getReadPointer (channel, done);
            auto* destination = buffer.getWritePointer (channel);

            for (int i = 0; i < numInBlock; ++i)
                destination[i] = (float) source[i];
        }

        // All pushed samples count as input for the input levels.
        if (const auto result = processBlock (job, numInBlock, numInBlock, levels, sink); result.failed())
            return result;

        done += numInBlock;
    }

    return juce::Result::ok();
}

juce::Result FileRenderer::processBlock (const RenderJob& job, int numSamples, int numFromInput, Levels& levels, const BlockSink& sink)
{
    // The input level is measured before the plug-in changes the buffer, and only over samples
    // that came from the input, so the tail's silence is left out.
    levels.input.add (buffer, numFromInput);

    if (plugin != nullptr)
    {
        plugin->processBlock (buffer, midi);
        // Cleared after each block so MIDI the instance leaves in it is not passed back in with
        // the next one.
        midi.clear();
    }

    levels.output.add (buffer, numSamples);

    if (sink)
        sink (buffer, numSamples);

    if (output)
        if (const auto result = output->write (buffer, numSamples); result.failed())
            return result;

    // The position only moves once the block has been written, so a failed write leaves it on that
    // block.
    position += numSamples;
    progress.advance (numSamples / sampleRate);
    return juce::Result::ok();
}

void FileRenderer::releaseInstance()
{
    if (plugin != nullptr)
        plugin->releaseResources();

    // The output is left open here, so finish() can still commit it.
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

    // Committing gives the completed output its name; resetting afterwards closes the writer
    // whether or not that succeeded.
    const auto result = output->commit (job.metadata);
    output.reset();
    return result;
}
