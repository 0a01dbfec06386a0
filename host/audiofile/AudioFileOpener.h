#pragma once

#include "AudioFileLayout.h"

/** Opens a WAV, AIFF or FLAC file for reading only once it has been checked whole, by its
    contents rather than its name: the structure must fit the file, a FLAC stream must
    decode to the length it states, and chunks JUCE's reader would parse on opening
    (iXML, axml and other metadata) are hidden from it. */
class AudioFileOpener
{
public:
    struct Opened
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        AudioFileLayout layout;
    };

    /** Opens the file into opened; fails with what is wrong, without the file's name,
        leaving no reader. With acceptTruncated, a WAV or AIFF file whose header gives more
        audio than it holds opens with what it holds, and the layout says so. */
    static juce::Result open (const juce::File& file, Opened& opened, bool acceptTruncated = false);
    static juce::Result open (std::unique_ptr<juce::InputStream> stream, Opened& opened, bool acceptTruncated = false);

private:
    /** JUCE's reader for the file, or this tool's own for 64-bit floats, which JUCE's
        would narrow; none when JUCE's refuses it. */
    static std::unique_ptr<juce::AudioFormatReader> createReader (std::unique_ptr<juce::InputStream> stream, const AudioFileLayout& layout);

    /** Fails unless the reader holds the audio the header gives, all of it finite. */
    static juce::Result checkReader (juce::AudioFormatReader* reader, const AudioFileLayout& layout);
};
