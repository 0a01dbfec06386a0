/*
 * Writes rendered audio through a JUCE AudioFormatWriter to one of three places: a pending file
 * that later replaces the target, standard output directly, or an unnamed temporary file that is
 * copied to standard output at the end. Calls go in order: open(), then write() any number of
 * times, then commit(). open() picks the stream, creates the writer and, for integer depths, the
 * quantiser that write() uses to turn floats into integers. samplesWritten, counted by write(),
 * lets commit() check the read-back file's length. Failures pass through fail(), which puts the
 * target's path or "standard output" before the reason.
 */
#include "AudioFileWriter.h"
#include "AudioFileOpener.h"

// toStandardOutput is fixed for the object's life and decides which branch open(), write() and
// commit() take.
AudioFileWriter::AudioFileWriter (const juce::File& targetFile, bool toStandardOutputInstead)
    : target (targetFile),
      toStandardOutput (toStandardOutputInstead),
      replacement (targetFile)
{
}

juce::Result AudioFileWriter::openStandardOutput (AudioFileType type, std::unique_ptr<juce::OutputStream>& stream)
{
    // The stream is handed standardOutputFailed, the flag that commitToStandardOutput() reports
    // from.
    auto direct = std::make_unique<StandardOutputStream> (standardOutputFailed);

    // Direct output is used when standard output can seek, so the writer can go back and patch its
    // header, or for WAV, whose header can carry streaming sizes. AIFF or FLAC to a pipe falls
    // through to the temporary file.
    if (direct->canSeek() || type == AudioFileType (AudioFileType::Kind::wav))
    {
        // A raw pointer is kept because ownership moves into stream and then into the writer,
        // while open() and sendHeaderWithStreamingSizes() still need it.
        standardOutput = direct.get();

        // On a pipe the first bytes are held back, so that the header's sizes can be rewritten
        // before anything leaves.
        if (! direct->canSeek())
            direct->hold();

        stream = std::move (direct);
        return juce::Result::ok();
    }

    // unfinished keeps the temporary file until commitToStandardOutput() copies it out.
    unfinished = std::make_unique<UnnamedFile>();

    if (const auto created = unfinished->create (juce::File::getSpecialLocation (juce::File::tempDirectory)); created.failed())
        return juce::Result::fail ("cannot hold the output in a temporary file (" + created.getErrorMessage() + ")");

    stream = std::make_unique<juce::FileOutputStream> (unfinished->getFile());
    return juce::Result::ok();
}

juce::Result AudioFileWriter::open (AudioFileType type, double sampleRate, int numChannels, int bitDepth, bool dither,
                                    const juce::StringPairArray& formatMetadata)
{
    std::unique_ptr<juce::OutputStream> stream;

    if (toStandardOutput)
    {
        if (const auto opened = openStandardOutput (type, stream); opened.failed())
            return fail (opened.getErrorMessage());
    }
    else
    {
        // The replacement's own Result is returned as it stands, without fail()'s prefix.
        if (const auto opened = replacement.open(); opened.failed())
            return opened;

        auto file = std::make_unique<juce::FileOutputStream> (replacement.getPendingFile());

        if (! file->openedOk())
            return fail ("cannot write there (" + file->getStatus().getErrorMessage() + ")");

        stream = std::move (file);
    }

    const auto format = type.createFormat();
    // If no writer is made, the stream is still owned here, so returning frees it.
    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, formatMetadata, 0));

    if (writer == nullptr)
        return fail (type.getName() + " cannot store " + juce::String (bitDepth) + "-bit audio at "
                     + juce::String (sampleRate) + " Hz");

    // The writer owns the stream from here on.
    stream.release();

    // Creating the writer has already put its header into the held bytes, which are patched and
    // sent now.
    if (standardOutput != nullptr && ! standardOutput->canSeek())
        if (const auto result = sendHeaderWithStreamingSizes(); result.failed())
            return result;

    // Floating-point writers take the floats as they are. Otherwise the dither seed comes from the
    // file name, so the same name gives the same bytes.
    if (! writer->isFloatingPoint())
        quantiser = std::make_unique<SampleQuantiser> (bitDepth, dither, SampleQuantiser::seedFor (target.getFileName()), numChannels);

    return juce::Result::ok();
}

juce::Result AudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The writer is null after a failed open() or after commit().
    if (writer == nullptr)
        return fail ("writing failed (is the disk full?)");

    auto written = false;

    if (quantiser == nullptr)
    {
        written = writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }
    else
    {
        // integers and channelPointers persist between calls so their storage is reused; each call
        // sizes them to the buffer's channels and numSamples.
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
        return fail (toStandardOutput ? "writing failed (has its reader gone?)" : "writing failed (is the disk full?)");

    // The count grows only after a successful write; commit() compares it with the length read
    // back.
    samplesWritten += numSamples;
    return juce::Result::ok();
}

juce::Result AudioFileWriter::sendHeaderWithStreamingSizes()
{
    // The header's RIFF and data sizes, the first and the last it gives, read as unknown,
    // as ffmpeg leaves them.
    auto& header = standardOutput->getHeld();
    const auto size = header.getSize();

    // At least 16 bytes are needed for "RIFF" and its size at the start and for "data" and its
    // size at the end. In a 44-byte header, "data" sits at 36, so the sizes at offsets 4 and 40
    // are overwritten.
    if (size < 16 || std::memcmp (header.getData(), "RIFF", 4) != 0 || std::memcmp (header.begin() + size - 8, "data", 4) != 0)
        return fail ("cannot stream this header");

    for (const auto offset : { (size_t) 4, size - 4 })
        std::memset (header.begin() + offset, 0xff, 4);

    return standardOutput->sendHeld() ? juce::Result::ok() : fail ("writing failed (has its reader gone?)");
}

juce::Result AudioFileWriter::commitToStandardOutput()
{
    // The writer's last bytes go as it closes.
    writer.reset();
    // The StandardOutputStream belonged to the writer that was just destroyed, so the pointer is
    // cleared.
    standardOutput = nullptr;

    if (unfinished != nullptr)
    {
        juce::FileInputStream finished (unfinished->getFile());
        StandardOutputStream out (standardOutputFailed);

        // The copy counts as failed unless every byte of the finished file reaches standard
        // output.
        if (! finished.openedOk() || out.writeFromInputStream (finished, -1) != finished.getTotalLength())
            standardOutputFailed = true;
    }

    return standardOutputFailed ? fail ("writing failed (has its reader gone?)") : juce::Result::ok();
}

juce::Result AudioFileWriter::commit (const MetadataCopy& metadata)
{
    if (toStandardOutput)
        return commitToStandardOutput();

    // Destroying the writer closes the file and finishes its header before metadata is added or
    // the file is read back.
    writer.reset();

    // The metadata is spliced in by name, so only a file that copies some takes one early.
    if (! metadata.isEmpty())
        if (const auto named = replacement.name(); named.failed())
            return named;

    if (const auto result = metadata.writeInto (replacement.getPendingFile()); result.failed())
        return fail (result.getErrorMessage());

    // Closing a writer can fail unseen, so the file is read back before it replaces anything.
    AudioFileOpener::Opened written;

    // A short read-back length shows that samples were lost on the way to disk.
    if (AudioFileOpener::open (replacement.getPendingFile(), written).failed() || written.reader->lengthInSamples != samplesWritten)
        return fail ("writing failed (is the disk full?)");

    // Only now does the pending file take the target's place.
    return replacement.commit();
}

juce::Result AudioFileWriter::fail (const juce::String& reason) const
{
    return juce::Result::fail ((toStandardOutput ? juce::String ("standard output") : target.getFullPathName()) + ": " + reason);
}
