/*
 * Opens an audio file only after checking it is whole. The file's own bytes are walked into an
 * AudioFileLayout first, and a FLAC stream is also checked by decoding. The stream is then rewound
 * and handed to a reader: this tool's own reader for 64-bit float files, or JUCE's reader for the
 * file's type. For WAV and AIFF, JUCE's reader sees the stream through the layout's byte
 * replacements. The reader is then checked against the layout, and any floating point samples are
 * scanned for NaN or infinite values, so a reader is only left in place once every check has
 * passed.
 */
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
    // Blocks hold 16384 frames, so 40000 frames are read as 16384, 16384 and 7232.
    constexpr int blockSize = 16384;
    const auto numChannels = (int) reader.numChannels;
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (juce::int64 start = 0; start < reader.lengthInSamples; start += blockSize)
    {
        const auto numInBlock = (int) juce::jmin ((juce::int64) blockSize, reader.lengthInSamples - start);

        // Both flags ask the reader to fill the left and right channels, so every channel of the
        // block is read.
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

bool holdsDoubles (const AudioFileLayout& layout)
{
    return layout.format && layout.format->isFloat && layout.format->bitsPerSample == 64;
}
}

juce::Result AudioFileOpener::open (const juce::File& file, Opened& opened, bool acceptTruncated)
{
    // Reset first, so that every early return leaves no reader from an earlier call.
    opened.reader.reset();

    if (const auto kind = RegularFile::checkKind (file); kind.failed())
        return kind;

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return juce::Result::fail ("cannot read it (" + stream->getStatus().getErrorMessage() + ")");

    // The readers ask for a block at a time; a file read in such small steps costs a call each.
    constexpr int readAhead = 1 << 18;
    // The buffered stream takes ownership of the file stream, which is why the file stream is
    // released; its read-ahead is 262144 bytes.
    return open (std::make_unique<juce::BufferedInputStream> (stream.release(), readAhead, true), opened, acceptTruncated);
}

juce::Result AudioFileOpener::open (std::unique_ptr<juce::InputStream> stream, Opened& opened, bool acceptTruncated)
{
    opened.reader.reset();
    const auto& layout = opened.layout;

    if (const auto walked = AudioFileLayout::read (*stream, opened.layout, acceptTruncated); walked.failed())
        return walked;

    // The layout read has already failed for anything that is not WAV, AIFF or FLAC, so type is
    // set here.
    if (*layout.type == AudioFileType (AudioFileType::Kind::flac))
        if (const auto checked = FlacStreamCheck::check (*stream); checked.failed())
            return checked;

    // Walking the layout and checking the FLAC stream moved the position, and the reader must
    // start from byte 0.
    stream->setPosition (0);
    opened.reader = createReader (std::move (stream), layout);

    if (const auto checked = checkReader (opened.reader.get(), layout); checked.failed())
    {
        opened.reader.reset();
        return checked;
    }

    return juce::Result::ok();
}

std::unique_ptr<juce::AudioFormatReader> AudioFileOpener::createReader (std::unique_ptr<juce::InputStream> stream, const AudioFileLayout& layout)
{
    if (holdsDoubles (layout))
    {
        const auto& format = *layout.format;
        // With 2 channels a frame is 16 bytes, so 1600 audio bytes give 100 frames.
        const auto frameBytes = format.numChannels * (juce::int64) sizeof (double);
        return std::make_unique<DoubleSampleReader> (std::move (stream), layout.type->getName(), format.sampleRate, (int) format.numChannels,
                                                     layout.audioStart, layout.audioBytes / frameBytes, format.sizeFieldIsBigEndian);
    }

    // FLAC has no chunks, so only WAV and AIFF streams are wrapped to hide chunks and widen the
    // sample size.
    if (*layout.type != AudioFileType (AudioFileType::Kind::flac))
        stream = std::make_unique<ChunkHidingStream> (std::move (stream), layout.bytesToReplace());

    // The reader owns the stream, even when it refuses it.
    return std::unique_ptr<juce::AudioFormatReader> (layout.type->createFormat()->createReaderFor (stream.release(), true));
}

juce::Result AudioFileOpener::checkReader (juce::AudioFormatReader* reader, const AudioFileLayout& layout)
{
    if (reader == nullptr)
        return juce::Result::fail ("a " + layout.type->getName() + " file in a form this tool cannot read (only uncompressed PCM or float)");

    // The negated comparison also rejects a NaN rate, which would pass a plain "<= 0" test.
    if (reader->numChannels == 0 || reader->bitsPerSample == 0 || ! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        return juce::Result::fail ("damaged: its header gives " + juce::String (reader->numChannels) + " channels of "
                                   + juce::String (reader->bitsPerSample) + "-bit audio at " + juce::String (reader->sampleRate) + " Hz");

    if (*layout.type != AudioFileType (AudioFileType::Kind::flac))
    {
        // JUCE's reader sees a narrow sample size widened to its container, so this counts
        // container bytes. For 24-bit stereo samples in 32-bit containers a frame is 8 bytes, and
        // 8000 audio bytes hold 1000 frames.
        const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
        const auto framesHeld = bytesPerFrame > 0 ? layout.audioBytes / bytesPerFrame : 0;

        // An accepted truncated file had its header fields set to the length actually found, so it
        // passes this check.
        if (reader->lengthInSamples > framesHeld)
            return juce::Result::fail ("truncated: its header says " + juce::String (reader->lengthInSamples)
                                       + " sample frames but the file holds " + juce::String (framesHeld));
    }

    if (reader->usesFloatingPointData)
        return checkFinite (*reader, holdsDoubles (layout));

    return juce::Result::ok();
}
