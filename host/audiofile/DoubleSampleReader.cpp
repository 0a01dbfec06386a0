/*
 * Reads interleaved 64-bit float frames starting at audioStart, a block at a time through the
 * frames buffer, and converts each value with toFloat(). The constructor fills in the
 * AudioFormatReader fields and sizes the buffer. readSamples() writes floats into the int*
 * destination channels, as JUCE's floating-point readers do.
 */
#include "DoubleSampleReader.h"

namespace
{
// Read in steps of at most this many bytes, whatever the channel count.
constexpr size_t bytesPerRead = 1 << 18;

// NaN fails both comparisons and converts to a float NaN.
float toFloat (double value)
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();

    // Converting a double beyond the float range is undefined; it is refused as infinite.
    if (value > largest)
        return std::numeric_limits<float>::infinity();

    if (value < -largest)
        return -std::numeric_limits<float>::infinity();

    return (float) value;
}
}

DoubleSampleReader::DoubleSampleReader (std::unique_ptr<juce::InputStream> source, const juce::String& nameOfFormat, double rate,
                                        int channels, juce::int64 audioStartToUse, juce::int64 numFrames, bool bigEndianSamples)
    : juce::AudioFormatReader (source.release(), nameOfFormat),
      audioStart (audioStartToUse),
      bigEndian (bigEndianSamples)
{
    sampleRate = rate;
    numChannels = (unsigned int) channels;
    bitsPerSample = 64;
    usesFloatingPointData = true;
    lengthInSamples = numFrames;
    // The buffer holds whole frames within 2^18 bytes, and at least one frame. With 2 channels a
    // frame is 16 bytes, giving 16384 frames in 262144 bytes.
    frames.resize (juce::jmax ((size_t) 1, bytesPerRead / ((size_t) channels * sizeof (double))) * (size_t) channels * sizeof (double));
}

bool DoubleSampleReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile, int numSamples)
{
    // The JUCE helper zeroes destination samples past the file's length and trims numSamples to
    // what the file holds.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples, lengthInSamples);

    const auto frameBytes = (size_t) numChannels * sizeof (double);
    const auto framesPerRead = (int) (frames.size() / frameBytes);

    // After trimming numSamples can be 0, and then no seek is made.
    if (numSamples > 0 && ! input->setPosition (audioStart + startSampleInFile * (juce::int64) frameBytes))
        return false;

    for (int done = 0; done < numSamples;)
    {
        const auto numNow = juce::jmin (framesPerRead, numSamples - done);
        const auto bytesNow = (int) frameBytes * numNow;

        // A short read fails the whole call, leaving any earlier blocks already written.
        if (input->read (frames.data(), bytesNow) != bytesNow)
            return false;

        // Destination channels beyond the file's are left as they were, and null ones are skipped.
        for (int channel = 0; channel < juce::jmin (numDestChannels, (int) numChannels); ++channel)
        {
            if (destChannels[channel] == nullptr)
                continue;

            auto* const dest = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer + done;

            for (int i = 0; i < numNow; ++i)
            {
                const auto* const bytes = frames.data() + (size_t) i * frameBytes + (size_t) channel * sizeof (double);
                // memcpy moves the bits into a double without breaking aliasing rules.
                const auto bits = bigEndian ? juce::ByteOrder::bigEndianInt64 (bytes) : juce::ByteOrder::littleEndianInt64 (bytes);
                double value = 0.0;
                std::memcpy (&value, &bits, sizeof (value));
                dest[i] = toFloat (value);
            }
        }

        done += numNow;
    }

    return true;
}
