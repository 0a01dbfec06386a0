/*
 * Holds rendered audio in an unnamed file and moves it with pwrite and pread at explicit offsets.
 * These use no shared file position, so threads writing separate ranges do not disturb each other.
 * open has to succeed before write or read are used.
 */
#include "ScratchFile.h"

#include <unistd.h>

juce::Result ScratchFile::open (const juce::File& folderToUse)
{
    // The folder is kept for later error messages, even when creating the file fails.
    folder = folderToUse;

    if (const auto created = file.create (folder); created.failed())
        return juce::Result::fail (folder.getFullPathName() + ": cannot hold the rendered tracks there (" + created.getErrorMessage() + ")");

    return juce::Result::ok();
}

namespace
{
// pwrite and pread may move fewer bytes than asked; the rest follows until all are moved.
template <typename Byte, typename Transfer>
bool transferWhole (Byte* bytes, juce::int64 offset, size_t size, Transfer&& transfer)
{
    while (size > 0)
    {
        const auto moved = transfer (bytes, size, (off_t) offset);

        // A zero or negative result ends the transfer: an error, a full disk, or end of file on
        // reading, which makes a read past the end fail instead of looping.
        if (moved <= 0)
            return false;

        // With 1000 bytes asked and 600 moved, the next call starts 600 bytes further on and asks
        // for 400.
        bytes += moved;
        offset += moved;
        size -= (size_t) moved;
    }

    return true;
}
}

juce::Result ScratchFile::write (juce::int64 offset, const void* data, size_t size) const
{
    if (transferWhole (static_cast<const char*> (data), offset, size,
                       [this] (const char* bytes, size_t count, off_t at) { return ::pwrite (file.getDescriptor(), bytes, count, at); }))
        return juce::Result::ok();

    return juce::Result::fail ("cannot hold the rendered track in " + folder.getFullPathName() + " (is the disk full?)");
}

juce::Result ScratchFile::read (juce::int64 offset, void* data, size_t size) const
{
    if (transferWhole (static_cast<char*> (data), offset, size,
                       [this] (char* bytes, size_t count, off_t at) { return ::pread (file.getDescriptor(), bytes, count, at); }))
        return juce::Result::ok();

    return juce::Result::fail ("cannot read the rendered track back");
}
