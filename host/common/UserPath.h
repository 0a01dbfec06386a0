#pragma once

#include <juce_core/juce_core.h>

/** A path as the user gave it, on the command line or in a session file, read as a shell
    reads it: relative to the working directory unless it starts at the root. */
juce::File resolveUserPath (const juce::String& path);
