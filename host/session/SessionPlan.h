#pragma once

#include "RenderJob.h"

/** A session checked against its files and the plug-in, ready to render: one job per
    track that sounds, where it starts on the mix, and the mix's own job. */
struct SessionPlan
{
    struct Track
    {
        juce::String label;
        RenderJob job { {}, {}, AudioFileType (AudioFileType::Kind::wav), 0, {} };
        bool muted = false;
        int numChannels = 2;
        int sourceBitDepth = 16;
        double gainDecibels = 0.0, pan = 0.0;

        /** Where the track starts on the mix, in samples. */
        juce::int64 offset = 0;
        std::optional<juce::int64> timeReference;

        /** As the plug-in shows them: the pair ("5 | 6") and every setting. */
        juce::String pairText, settingsText;
    };

    std::vector<Track> tracks;
    RenderJob mix { {}, {}, AudioFileType (AudioFileType::Kind::wav), 0, {} };
    juce::String busSettingsText;
    double sampleRate = 0.0;

    /** The furthest track end, before the tail. */
    juce::int64 length = 0;
    juce::int64 tailLength = 0;

    /** Every track sounds through its plug-in until here, as a console's channel does. */
    juce::int64 getMixLength() const noexcept { return length + tailLength; }

    /** The earliest time reference of the tracks, which the mix carries. */
    std::optional<juce::int64> timeReference;
};
