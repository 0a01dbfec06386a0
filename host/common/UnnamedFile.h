#pragma once

#include <juce_core/juce_core.h>

/** A file on disk without a name, so that nothing is left behind, kill -9 included, and
    that can still be opened by path like any file, through the process's descriptor. */
class UnnamedFile
{
public:
    UnnamedFile() = default;
    ~UnnamedFile();

    UnnamedFile (const UnnamedFile&) = delete;
    UnnamedFile& operator= (const UnnamedFile&) = delete;

    /** Creates it in the folder; fails with the reason. */
    juce::Result create (const juce::File& folder);

    /** A path that opens it, for as long as this object lives. */
    juce::File getFile() const;

    int getDescriptor() const noexcept { return descriptor; }

private:
    int descriptor = -1;
};
