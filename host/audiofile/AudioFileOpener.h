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

        /** Empty when the reader can be used, else what is wrong, without the file's name. */
        juce::String problem;
    };

    static Opened open (const juce::File& file);
    static Opened open (std::unique_ptr<juce::InputStream> stream);
};
