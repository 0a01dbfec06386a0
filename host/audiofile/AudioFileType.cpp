/*
 * Maps extensions and names to WAV, AIFF or FLAC, and gives each type its display name, its
 * extension and a JUCE format. Any kind not matched in a switch falls through to WAV.
 * chooseBitDepth picks a depth the type's JUCE format can write, preferring the source depth.
 */
#include "AudioFileType.h"

namespace
{
constexpr AudioFileType::Kind allKinds[] { AudioFileType::Kind::wav, AudioFileType::Kind::aiff, AudioFileType::Kind::flac };
}

std::optional<AudioFileType> AudioFileType::fromName (const juce::String& name)
{
    // Names match after trimming and lowercasing, so " WAVE " is taken as WAV.
    const auto lower = name.trim().toLowerCase();

    if (lower == "aif")
        return AudioFileType (Kind::aiff);

    if (lower == "wave")
        return AudioFileType (Kind::wav);

    // Each kind's extension is compared without its dot, so "wav", "aiff" and "flac" match.
    for (const auto candidate : allKinds)
        if (lower == AudioFileType (candidate).getExtension().substring (1))
            return AudioFileType (candidate);

    return {};
}

std::optional<AudioFileType> AudioFileType::fromFile (const juce::File& file)
{
    const auto extension = file.getFileExtension();
    // JUCE's extension includes the dot, which is stripped here; a file with no extension gets no
    // type.
    return extension.isEmpty() ? std::nullopt : fromName (extension.substring (1));
}

juce::String AudioFileType::describeExtensions()
{
    return ".wav, .wave, .aif, .aiff or .flac";
}

juce::String AudioFileType::getName() const
{
    switch (kind)
    {
        case Kind::aiff:
            return "AIFF";
        case Kind::flac:
            return "FLAC";
        case Kind::wav:
            break;
    }

    return "WAV";
}

juce::String AudioFileType::getExtension() const
{
    switch (kind)
    {
        case Kind::aiff:
            return ".aiff";
        case Kind::flac:
            return ".flac";
        case Kind::wav:
            break;
    }

    return ".wav";
}

std::unique_ptr<juce::AudioFormat> AudioFileType::createFormat() const
{
    switch (kind)
    {
        case Kind::aiff:
            return std::make_unique<juce::AiffAudioFormat>();
        case Kind::flac:
            return std::make_unique<juce::FlacAudioFormat>();
        case Kind::wav:
            break;
    }

    return std::make_unique<juce::WavAudioFormat>();
}

juce::Array<int> AudioFileType::getWritableBitDepths() const
{
    // JUCE writes 32-bit WAV as floating point, and AIFF and FLAC only as integers.
    return createFormat()->getPossibleBitDepths();
}

int AudioFileType::chooseBitDepth (int sourceBitDepth) const
{
    const auto depths = getWritableBitDepths();

    // With depths 16 and 24 listed, a 16-bit source keeps 16, a 20-bit source gets 24, and a
    // 32-bit source falls through to the last listed depth, 24.
    if (depths.contains (sourceBitDepth))
        return sourceBitDepth;

    for (const auto depth : depths)
        if (depth > sourceBitDepth)
            return depth;

    return depths.getLast();
}
