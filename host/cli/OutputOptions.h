#pragma once

#include "OutputFormat.h"

/** Where a render's outputs go, their form, and what may happen to files already there. */
struct OutputOptions
{
    /** Beside each input, into a folder, as one named file, to standard output, or
        nowhere (processed and measured only). */
    enum class Kind
    {
        besideInputs,
        folder,
        file,
        standardOutput,
        none
    };

    Kind kind = Kind::besideInputs;
    juce::String path;

    /** The output file name, e.g. "{name}-morvane.{ext}"; empty for the default. */
    juce::String namePattern;

    OutputFormat format;
    bool force = false;
    bool skipExisting = false;
    bool keepMetadata = true;
};
