#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <optional>

/** One of the file formats the renderer reads and writes, and what it can store. */
class AudioFileType
{
public:
    enum class Kind
    {
        wav,
        aiff,
        flac
    };

    explicit AudioFileType (Kind kindToUse) noexcept : kind (kindToUse) {}

    /** From a --format value or an extension: wav (or wave), aiff (or aif), flac, in any case. */
    static std::optional<AudioFileType> fromName (const juce::String& name);

    /** From a file name's extension. */
    static std::optional<AudioFileType> fromFile (const juce::File& file);

    /** The extensions fromFile() knows, for messages: ".wav, .wave, .aif, .aiff or .flac". */
    static juce::String describeExtensions();

    juce::String getName() const;
    juce::String getExtension() const;
    std::unique_ptr<juce::AudioFormat> createFormat() const;

    /** The bit depths this renderer writes in this format (32 is floating point). */
    juce::Array<int> getWritableBitDepths() const;

    /** The depth to write by default for a source of the given depth: the same when the
        format stores it, else the nearest deeper one, else the deepest it has. */
    int chooseBitDepth (int sourceBitDepth) const;

    bool operator== (const AudioFileType& other) const noexcept { return kind == other.kind; }
    bool operator!= (const AudioFileType& other) const noexcept { return kind != other.kind; }

private:
    Kind kind;
};
