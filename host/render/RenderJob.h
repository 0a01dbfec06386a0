#pragma once

#include "AudioFileType.h"
#include "MetadataCopy.h"
#include "PluginSettings.h"

/** One input file to render to one output file. */
struct RenderJob
{
    juce::File input, output;
    AudioFileType type;
    int bitDepth;
    PluginSettings settings;
    bool dither = false;

    /** False when the output is only processed and measured. */
    bool writesOutput = true;

    /** True when the output goes to standard output instead of the output file. */
    bool toStandardOutput = false;

    /** What messages call the input when its path is not its name: standard input's
        copy on disk is "standard input". */
    juce::String inputName {};

    /** A truncated input is rendered as far as it goes. */
    bool acceptTruncated = false;

    /** What a summary adds about the input's length when its header does not give it,
        and whether that is because the input is truncated. */
    juce::String lengthNote {};
    bool inputTruncated = false;

    juce::String describeInput() const { return inputName.isNotEmpty() ? inputName : input.getFullPathName(); }
    juce::String describeOutput() const { return toStandardOutput ? juce::String ("standard output") : output.getFullPathName(); }

    /** True when the output exists and --skip-existing leaves it alone. */
    bool skipped = false;

    /** The input's metadata when the output keeps it, and what became of it for the
        summary ("metadata kept"); empty when the input has none. */
    MetadataCopy metadata {};
    juce::String metadataNote {};

    /** False when the audio goes to the output as it comes, as a plain mix bus does. */
    bool usesPlugin = true;

    /** Header metadata the output's writer makes itself, e.g. a mix's broadcast-wave
        time reference. */
    juce::StringPairArray formatMetadata {};

    /** The input's length, for the batch's progress. */
    juce::int64 lengthInSamples = 0;
    double sampleRate = 0.0;

    /** The output's type, depth and dither, as the summaries show them. */
    juce::String describeFormat() const
    {
        return type.getName() + " " + juce::String (bitDepth) + (bitDepth == 32 ? "-bit float" : "-bit") + (dither ? ", TPDF dither" : "");
    }

    /** What a summary adds when the output's peak is above full scale, or nothing. */
    juce::String describeClipping (double peakDecibels) const
    {
        // Only a float file keeps what goes above full scale.
        return bitDepth != 32 && peakDecibels > 0.0 ? "  (clipped: only a 32-bit file keeps peaks above 0 dBFS)" : "";
    }
};
