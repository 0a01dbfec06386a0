/*
 * Writes audio to a hidden temporary file beside the target and moves it over the target only once
 * it reads back whole. Calls go open, then write for each block, then commit; samplesWritten adds
 * up what write accepted, and commit compares it with the length read back. Every failure comes
 * back as a Result that starts with the target's full path.
 */
#include "AudioFileWriter.h"

AudioFileWriter::AudioFileWriter (const juce::File& targetFile)
    : target (targetFile),
      temporary (targetFile, juce::TemporaryFile::useHiddenFile)
{
}

juce::Result AudioFileWriter::open (AudioFileType type, double sampleRate, int numChannels, int bitDepth)
{
    const auto folder = target.getParentDirectory();

    if (const auto created = folder.createDirectory(); created.failed())
        return juce::Result::fail (folder.getFullPathName() + ": cannot create it (" + created.getErrorMessage() + ")");

    // The stream goes to the temporary file, not the target, so a run that fails before commit
    // leaves any existing target as it was.
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (! stream->openedOk())
        return fail ("cannot write there (" + stream->getStatus().getErrorMessage() + ")");

    const auto format = type.createFormat();
    // createWriterFor gives null when the format cannot take this rate, channel count or depth,
    // which the check below reports.
    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, {}, 0));

    if (writer == nullptr)
        return fail (type.getName() + " cannot store " + juce::String (bitDepth) + "-bit audio at "
                     + juce::String (sampleRate) + " Hz");

    // The writer owns the stream from here on.
    stream.release();
    return juce::Result::ok();
}

juce::Result AudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
        return fail ("writing failed (is the disk full?)");

    samplesWritten += numSamples;
    return juce::Result::ok();
}

juce::Result AudioFileWriter::commit()
{
    // Resetting the writer finishes and closes the file, so the read-back below sees its final
    // bytes.
    writer.reset();

    // Closing a writer can fail unseen, so the file is read back before it replaces anything.
    const auto written = AudioFileType::createReader (temporary.getFile());

    // Comparing lengths catches a file that came out short, e.g. 48000 samples written but 47104
    // read back.
    if (written == nullptr || written->lengthInSamples != samplesWritten)
        return fail ("writing failed (is the disk full?)");

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot put the file in place");

    return juce::Result::ok();
}

juce::Result AudioFileWriter::fail (const juce::String& reason) const
{
    return juce::Result::fail (target.getFullPathName() + ": " + reason);
}
