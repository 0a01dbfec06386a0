#pragma once

#include <juce_core/juce_core.h>

/** Writes a whole file so that the target never holds half of it: the data goes to a
    hidden file beside it, which then takes the target's name. */
namespace FileReplacement
{
/** Creates the folder if needed; fails with a line naming the file. */
juce::Result replaceWithData (const juce::File& target, const void* data, size_t size);
}
