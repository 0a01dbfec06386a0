/*
 * getChildFile joins a relative path to the working directory and keeps an absolute one as it is.
 */
#include "UserPath.h"

juce::File resolveUserPath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
