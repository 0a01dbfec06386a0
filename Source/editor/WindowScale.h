#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The size the user draws the window at, as a percentage of its layout, remembered per
    machine in the user's application data folder. It is kept out of the plug-in's state:
    a project opened on another screen keeps that screen's choice. */
class WindowScale
{
public:
    static constexpr int choices[] { 100, 125, 150, 200 };

    /** Reads the remembered choice; without one, or with one not offered, 100. */
    WindowScale();

    int getPercent() const;

    /** Remembers a choice for every window opened afterwards; other sizes are ignored. */
    void setPercent (int percent);

    static bool isChoice (int percent);

    /** Where the choice is kept. */
    static juce::File getSettingsFile();

private:
    juce::PropertiesFile settings;
};
