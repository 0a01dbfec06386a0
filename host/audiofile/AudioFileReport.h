#pragma once

#include "AudioFileOpener.h"

/** An input file as --info shows it: format, rate, channels, length and metadata. */
struct AudioFileReport
{
    static juce::String describe (const juce::File& file, const AudioFileOpener::Opened& opened);
};
