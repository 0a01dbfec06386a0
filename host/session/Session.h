#pragma once

#include "OutputFormat.h"
#include "Parameters.h"
#include "PluginSettings.h"

/** A session as the console renders it: the tracks in order, each with its file, its
    channel pair, its plug-in settings and what happens after the plug-in, and the mix
    bus. Each plug-in setting keeps the key it was given by ("key 'drive'", "option
    --drive"), so that a value the plug-in refuses is reported under the name the user
    wrote, after the track's or the bus's label. */
struct Session
{
    struct Settings
    {
        PluginSettings settings;
        juce::StringArray keys;

        void add (const juce::String& key, const PluginSettings::Assignment& assignment)
        {
            settings.add (assignment);
            keys.add (key);
        }
    };

    struct Track
    {
        /** "track 2 'kick.wav'", as messages name it. */
        juce::String label;
        juce::File file;

        /** With the pair the track takes, "auto" made a setting like any other. */
        Settings plugin;
        double gainDecibels = 0.0;
        double pan = 0.0;
        bool muted = false;
    };

    struct Bus
    {
        juce::File file;
        OutputFormat format;

        /** Without any, the mix is the plain sum. */
        Settings plugin;

        bool hasPlugin() const { return ! plugin.keys.isEmpty(); }
    };

    static constexpr int numPairs = (int) channelPairTexts.size();

    /** The pair of track k (from 0) when it takes the next one, wrapping after the last. */
    static int autoPair (int firstPair, int trackIndex) noexcept
    {
        return (firstPair - 1 + trackIndex) % numPairs + 1;
    }

    std::vector<Track> tracks;
    Bus bus;
    int firstPair = 1;
};
