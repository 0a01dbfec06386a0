#pragma once

#include "AudioFileOpener.h"

/** An input file as --info shows it: format, rate, channels, length and metadata. */
struct AudioFileReport
{
    /** The report of a file the tool has checked; a file that no longer opens gets one
        line saying why. */
    static juce::String describe (const juce::File& file);
};
