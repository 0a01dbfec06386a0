#pragma once

#include "AudioFileType.h"

/** The form a written file takes: its type, bit depth and dither, each following the
    source where it is not set. */
struct OutputFormat
{
    /** TPDF dither by default for integer output below 24 bits, or as asked. */
    enum class Dither
    {
        automatic,
        tpdf,
        none
    };

    std::optional<AudioFileType> type;
    std::optional<int> bitDepth;
    Dither dither = Dither::automatic;

    /** Refuses a bit depth asked for that the written type does not have. */
    juce::Result checkBitDepth (const AudioFileType& writtenType) const;

    /** Whether a file written at this depth is dithered. */
    bool dithers (int writtenBitDepth) const noexcept;
};
