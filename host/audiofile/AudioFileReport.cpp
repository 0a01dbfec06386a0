/*
 * Builds the --info text for one file by opening it through AudioFileOpener with all of its
 * checks. On failure it returns a single line with the path and the reason. On success it adds
 * format, rate, channel and length lines, followed by the metadata from a second read of the file.
 */
#include "AudioFileReport.h"
#include "ReportLine.h"
#include "FlacStreamCheck.h"

juce::String AudioFileReport::describe (const juce::File& file)
{
    AudioFileOpener::Opened opened;

    if (const auto result = AudioFileOpener::open (file, opened); result.failed())
        return file.getFullPathName() + ": " + result.getErrorMessage() + "\n";

    const auto& reader = *opened.reader;
    const auto type = *opened.layout.type;
    // For example, 96000 samples at 48000 Hz give 2.000 s.
    const auto seconds = (double) reader.lengthInSamples / reader.sampleRate;
    // The reader steps through whole containers; the header says how many bits carry sound.
    const auto bits = opened.layout.format ? opened.layout.format->bitsPerSample : (int) reader.bitsPerSample;

    juce::StringArray metadata;
    // A separate stream is opened because the opener's stream now belongs to its reader; if it
    // cannot be opened, the metadata reads as "none".
    juce::FileInputStream stream (file);

    if (stream.openedOk())
        metadata = type == AudioFileType (AudioFileType::Kind::flac) ? FlacStreamCheck::readComments (stream)
                                                                     : opened.layout.describeMetadata (stream);

    juce::String text;
    text << file.getFullPathName() << "\n"
         << reportLine ("Format", type.getName() + ", " + juce::String (bits) + "-bit "
                                      + (reader.usesFloatingPointData ? "floating point" : "integer"))
         << reportLine ("Rate", juce::String (reader.sampleRate) + " Hz")
         << reportLine ("Channels", juce::String (reader.numChannels))
         << reportLine ("Length", juce::String (seconds, 3) + " s (" + juce::String (reader.lengthInSamples) + " samples)");

    if (metadata.isEmpty())
        text << reportLine ("Metadata", "none");

    // Only the first metadata line carries the label, and the rest continue under it.
    for (int i = 0; i < metadata.size(); ++i)
        text << reportLine (i == 0 ? "Metadata" : "", metadata[i]);

    return text;
}
