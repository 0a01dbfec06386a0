#pragma once

#include <juce_core/juce_core.h>

/** Writes a whole file so that the target never holds half of it and nothing is left
    behind, kill -9 included: the data goes to an unnamed file in the target's folder,
    which takes the target's name only once it is complete. Where the folder's file
    system has no unnamed files, a hidden file beside the target stands in, and goes if
    the replacement is abandoned. */
class FileReplacement
{
public:
    explicit FileReplacement (const juce::File& target);
    ~FileReplacement();

    /** Creates the folder if needed and the pending file; fails with a line naming it. */
    juce::Result open();

    /** Where the pending contents are written and read back, by name. */
    juce::File getPendingFile() const;

    /** Gives the pending contents a hidden name beside the target, for a writer that
        can only replace a file by its name; until commit(), that name can outlive a kill. */
    juce::Result name();

    /** Gives the target the pending contents, replacing the file it names. */
    juce::Result commit();

    /** Replaces the target with the data in one go. */
    static juce::Result replaceWithData (const juce::File& target, const void* data, size_t size);

private:
    void close();

    const juce::File target;
    const juce::TemporaryFile hidden;
    int descriptor = -1;
};
