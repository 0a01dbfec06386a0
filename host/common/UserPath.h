#pragma once

#include <juce_core/juce_core.h>

/** A path as the user gave it on the command line, read as a shell reads it: from the
    working directory, unless it starts at the root or with "~" for the home folder. */
juce::File resolveUserPath (const juce::String& path);
