#include "AudioFileWriter.h"
#include "AudioFileOpener.h"

AudioFileWriter::AudioFileWriter (const juce::File& targetFile)
    : target (targetFile),
      replacement (targetFile)
{
}

juce::Result AudioFileWriter::open (AudioFileType type, double sampleRate, int numChannels, int bitDepth, bool dither,
                                    const juce::StringPairArray& formatMetadata)
{
    if (const auto opened = replacement.open(); opened.failed())
        return opened;

    auto stream = std::make_unique<juce::FileOutputStream> (replacement.getPendingFile());

    if (! stream->openedOk())
        return fail ("cannot write there (" + stream->getStatus().getErrorMessage() + ")");

    const auto format = type.createFormat();
    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, formatMetadata, 0));

    if (writer == nullptr)
        return fail (type.getName() + " cannot store " + juce::String (bitDepth) + "-bit audio at "
                     + juce::String (sampleRate) + " Hz");

    // The writer owns the stream from here on.
    stream.release();

    if (! writer->isFloatingPoint())
        quantiser = std::make_unique<SampleQuantiser> (bitDepth, dither, SampleQuantiser::seedFor (target.getFileName()), numChannels);

    return juce::Result::ok();
}

juce::Result AudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr)
        return fail ("writing failed (is the disk full?)");

    auto written = false;

    if (quantiser == nullptr)
    {
        written = writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }
    else
    {
        integers.resize ((size_t) buffer.getNumChannels());
        channelPointers.clear();

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto& samples = integers[(size_t) channel];
            samples.resize ((size_t) numSamples);
            quantiser->process (channel, buffer.getReadPointer (channel), samples.data(), numSamples);
            channelPointers.push_back (samples.data());
        }

        // JUCE's writers stop at a null channel pointer.
        channelPointers.push_back (nullptr);
        written = writer->write (channelPointers.data(), numSamples);
    }

    if (! written)
        return fail ("writing failed (is the disk full?)");

    samplesWritten += numSamples;
    return juce::Result::ok();
}

juce::Result AudioFileWriter::commit (const MetadataCopy& metadata)
{
    writer.reset();

    // The metadata is spliced in by name, so only a file that copies some takes one early.
    if (! metadata.isEmpty())
        if (const auto named = replacement.name(); named.failed())
            return named;

    if (const auto result = metadata.writeInto (replacement.getPendingFile()); result.failed())
        return fail (result.getErrorMessage());

    // Closing a writer can fail unseen, so the file is read back before it replaces anything.
    const auto written = AudioFileOpener::open (replacement.getPendingFile());

    if (written.reader == nullptr || written.reader->lengthInSamples != samplesWritten)
        return fail ("writing failed (is the disk full?)");

    return replacement.commit();
}

juce::Result AudioFileWriter::fail (const juce::String& reason) const
{
    return juce::Result::fail (target.getFullPathName() + ": " + reason);
}
