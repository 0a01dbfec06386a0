#include "AudioFileOpener.h"
#include "ChunkHidingStream.h"
#include "DoubleSampleReader.h"
#include "FlacStreamCheck.h"
#include "RegularFile.h"

namespace
{
/** Fails unless every sample of a floating point file is finite, saying where the first
    NaN or infinite one lies. */
juce::Result checkFinite (juce::AudioFormatReader& reader, bool holdsDoubles)
{
    constexpr int blockSize = 16384;
    const auto numChannels = (int) reader.numChannels;
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (juce::int64 start = 0; start < reader.lengthInSamples; start += blockSize)
    {
        const auto numInBlock = (int) juce::jmin ((juce::int64) blockSize, reader.lengthInSamples - start);

        if (! reader.read (&block, 0, numInBlock, start, true, true))
            return juce::Result::fail ("cannot read it at sample " + juce::String (start));

        for (int i = 0; i < numInBlock; ++i)
            for (int channel = 0; channel < numChannels; ++channel)
                if (const auto sample = block.getSample (channel, i); ! std::isfinite (sample))
                    return juce::Result::fail ((std::isnan (sample) ? juce::String ("damaged: it holds NaN")
                                                : holdsDoubles      ? juce::String ("it holds a sample beyond the 32-bit floating point range this tool processes")
                                                                    : juce::String ("damaged: it holds an infinite sample"))
                                               + " at sample frame " + juce::String (start + i) + " (counting from 0), channel " + juce::String (channel + 1));
    }

    return juce::Result::ok();
}
}

juce::Result AudioFileOpener::open (const juce::File& file, Opened& opened, bool acceptTruncated)
{
    opened.reader.reset();

    if (const auto kind = RegularFile::checkKind (file); kind.failed())
        return kind;

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return juce::Result::fail ("cannot read it (" + stream->getStatus().getErrorMessage() + ")");

    // The readers ask for a block at a time; a file read in such small steps costs a call each.
    constexpr int readAhead = 1 << 18;
    return open (std::make_unique<juce::BufferedInputStream> (stream.release(), readAhead, true), opened, acceptTruncated);
}

juce::Result AudioFileOpener::open (std::unique_ptr<juce::InputStream> stream, Opened& opened, bool acceptTruncated)
{
    opened.reader.reset();
    const auto& layout = opened.layout;

    const auto refuse = [&opened] (const juce::String& problem) {
        opened.reader.reset();
        return juce::Result::fail (problem);
    };

    if (const auto walked = AudioFileLayout::read (*stream, opened.layout, acceptTruncated); walked.failed())
        return walked;

    const auto isFlac = *layout.type == AudioFileType (AudioFileType::Kind::flac);

    if (isFlac)
        if (const auto checked = FlacStreamCheck::check (*stream); checked.failed())
            return checked;

    stream->setPosition (0);
    const auto holdsDoubles = layout.format && layout.format->isFloat && layout.format->bitsPerSample == 64;

    if (holdsDoubles)
    {
        const auto& format = *layout.format;
        const auto frameBytes = format.numChannels * (juce::int64) sizeof (double);
        opened.reader = std::make_unique<DoubleSampleReader> (std::move (stream), layout.type->getName(), format.sampleRate, (int) format.numChannels,
                                                              layout.audioStart, layout.audioBytes / frameBytes, format.sizeFieldIsBigEndian);
    }
    else
    {
        if (! isFlac)
            stream = std::make_unique<ChunkHidingStream> (std::move (stream), layout.bytesToReplace());

        // The reader owns the stream, even when it refuses it.
        opened.reader.reset (layout.type->createFormat()->createReaderFor (stream.release(), true));
    }

    const auto* reader = opened.reader.get();

    if (reader == nullptr)
        return refuse ("a " + layout.type->getName() + " file in a form this tool cannot read (only uncompressed PCM or float)");

    if (reader->numChannels == 0 || reader->bitsPerSample == 0 || ! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        return refuse ("damaged: its header gives " + juce::String (reader->numChannels) + " channels of "
                       + juce::String (reader->bitsPerSample) + "-bit audio at " + juce::String (reader->sampleRate) + " Hz");

    if (! isFlac)
    {
        const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
        const auto framesHeld = bytesPerFrame > 0 ? layout.audioBytes / bytesPerFrame : 0;

        if (reader->lengthInSamples > framesHeld)
            return refuse ("truncated: its header says " + juce::String (reader->lengthInSamples)
                           + " sample frames but the file holds " + juce::String (framesHeld));
    }

    if (reader->usesFloatingPointData)
        if (const auto finite = checkFinite (*opened.reader, holdsDoubles); finite.failed())
            return refuse (finite.getErrorMessage());

    return juce::Result::ok();
}
