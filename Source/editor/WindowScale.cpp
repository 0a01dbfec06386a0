#include "WindowScale.h"

namespace
{
constexpr auto percentKey = "windowScalePercent";

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Morvane Analog Console";
    options.filenameSuffix = ".settings";
    // Written at once when the user chooses: nothing waits on a timer in the host.
    options.millisecondsBeforeSaving = -1;
    return options;
}
}

WindowScale::WindowScale() : settings (getSettingsFile(), settingsOptions())
{
}

int WindowScale::getPercent() const
{
    const auto percent = settings.getIntValue (percentKey, 100);
    return isChoice (percent) ? percent : 100;
}

void WindowScale::setPercent (int percent)
{
    if (! isChoice (percent))
        return;

    settings.setValue (percentKey, percent);
    settings.saveIfNeeded();
}

bool WindowScale::isChoice (int percent)
{
    return std::find (std::begin (choices), std::end (choices), percent) != std::end (choices);
}

juce::File WindowScale::getSettingsFile()
{
    // A file of its own, apart from the Standalone's settings, which that program rewrites whole.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tessivo")
        .getChildFile ("Morvane Analog Console window.settings");
}
