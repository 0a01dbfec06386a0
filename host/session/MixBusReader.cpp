/*
 * Presents the console's summed mix as a two-channel float reader. It pulls one stretch at a time
 * from the mixer into a double buffer and converts samples to float as they are asked for.
 * stretchStart and stretchLength describe the stretch it holds. Each read must start inside that
 * stretch or right at its end, so the file is read forward.
 */
#include "MixBusReader.h"

MixBusReader::MixBusReader (ConsoleMixer& mixerToRead, double rate, juce::int64 length)
    : juce::AudioFormatReader (nullptr, "Mix bus"),
      mixer (mixerToRead),
      stretch (2, ConsoleMixer::getStretchLength())
{
    sampleRate = rate;
    lengthInSamples = length;
    numChannels = 2;
    bitsPerSample = 32;
    usesFloatingPointData = true;
}

bool MixBusReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    // The tracks only go forward.
    if (startSampleInFile < stretchStart || startSampleInFile > stretchStart + stretchLength)
        return false;

    while (numSamples > 0)
    {
        // At the end of a stretch the next one is fetched, no longer than the stretch length and
        // cut short by the mix's end: with a stretch of 100 and a length of 250, the third stretch
        // is 50 samples.
        if (startSampleInFile >= stretchStart + stretchLength)
        {
            stretchStart += stretchLength;
            stretchLength = (int) juce::jmin ((juce::int64) ConsoleMixer::getStretchLength(), lengthInSamples - stretchStart);

            if (stretchLength <= 0 || mixer.mixNext (stretch, stretchLength).failed())
                return false;
        }

        const auto offset = (int) (startSampleInFile - stretchStart);
        const auto count = juce::jmin (numSamples, stretchLength - offset);

        // A float reader's caller passes float buffers typed as int pointers; a null channel
        // pointer is skipped.
        for (int channel = 0; channel < juce::jmin (numDestChannels, 2); ++channel)
            if (auto* destination = reinterpret_cast<float*> (destChannels[channel]))
                for (int i = 0; i < count; ++i)
                    destination[startOffsetInDestBuffer + i] = (float) stretch.getSample (channel, offset + i);

        startSampleInFile += count;
        startOffsetInDestBuffer += count;
        numSamples -= count;
    }

    return true;
}
