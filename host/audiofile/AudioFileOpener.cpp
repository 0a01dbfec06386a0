#include "AudioFileOpener.h"
#include "ChunkHidingStream.h"
#include "DoubleSampleReader.h"
#include "FlacStreamCheck.h"
#include "RegularFile.h"

namespace
{
/** Where the first NaN or infinite sample of a floating point file lies, as a reason
    to refuse it, or nothing when every sample is finite. */
juce::String findNonFiniteSample (juce::AudioFormatReader& reader, bool holdsDoubles)
{
    constexpr int blockSize = 16384;
    const auto numChannels = (int) reader.numChannels;
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (juce::int64 start = 0; start < reader.lengthInSamples; start += blockSize)
    {
        const auto numInBlock = (int) juce::jmin ((juce::int64) blockSize, reader.lengthInSamples - start);

        if (! reader.read (&block, 0, numInBlock, start, true, true))
            return "cannot read it at sample " + juce::String (start);

        for (int i = 0; i < numInBlock; ++i)
            for (int channel = 0; channel < numChannels; ++channel)
                if (const auto sample = block.getSample (channel, i); ! std::isfinite (sample))
                    return (std::isnan (sample) ? juce::String ("damaged: it holds NaN")
                            : holdsDoubles      ? juce::String ("it holds a sample beyond the 32-bit floating point range this tool processes")
                                                : juce::String ("damaged: it holds an infinite sample"))
                           + " at sample frame " + juce::String (start + i) + " (counting from 0), channel " + juce::String (channel + 1);
    }

    return {};
}
}

AudioFileOpener::Opened AudioFileOpener::open (const juce::File& file, bool acceptTruncated)
{
    if (auto problem = RegularFile::problemWith (file); problem.isNotEmpty())
    {
        Opened refused;
        refused.problem = std::move (problem);
        return refused;
    }

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
    {
        Opened unreadable;
        unreadable.problem = "cannot read it (" + stream->getStatus().getErrorMessage() + ")";
        return unreadable;
    }

    // The readers ask for a block at a time; a file read in such small steps costs a call each.
    constexpr int readAhead = 1 << 18;
    return open (std::make_unique<juce::BufferedInputStream> (stream.release(), readAhead, true), acceptTruncated);
}

AudioFileOpener::Opened AudioFileOpener::open (std::unique_ptr<juce::InputStream> stream, bool acceptTruncated)
{
    Opened opened;
    opened.layout = AudioFileLayout::read (*stream, acceptTruncated);
    const auto& layout = opened.layout;

    const auto refuse = [&opened] (const juce::String& problem) {
        opened.reader.reset();
        opened.problem = problem;
        return std::move (opened);
    };

    if (! layout.type)
        return refuse ("not a WAV, AIFF or FLAC file");

    if (layout.problem.isNotEmpty())
        return refuse (layout.problem);

    const auto isFlac = *layout.type == AudioFileType (AudioFileType::Kind::flac);

    if (isFlac)
        if (const auto problem = FlacStreamCheck::check (*stream); problem.isNotEmpty())
            return refuse (problem);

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
        if (const auto problem = findNonFiniteSample (*opened.reader, holdsDoubles); problem.isNotEmpty())
            return refuse (problem);

    return opened;
}
