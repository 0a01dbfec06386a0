#pragma once

#include "UnnamedFile.h"

/** Room on disk for rendered audio too long to hold in memory: an unnamed file, so that
    nothing is left behind, kill -9 included. Threads may write apart at once. */
class ScratchFile
{
public:
    /** Creates it in the folder; fails with a line naming the folder. */
    juce::Result open (const juce::File& folder);

    /** Fails when the disk takes less than all of it. */
    juce::Result write (juce::int64 offset, const void* data, size_t size) const;
    juce::Result read (juce::int64 offset, void* data, size_t size) const;

private:
    UnnamedFile file;
    juce::File folder;
};
