/*
 * Holds one read-write file with no name in a folder, as storage for rendered tracks. open asks
 * for an unnamed file and otherwise creates a named one and removes its name at once, so the data
 * goes once the destructor closes the descriptor. write and read work at given offsets and loop
 * until every byte has been moved.
 */
#include "ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>

ScratchFile::~ScratchFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::Result ScratchFile::open (const juce::File& folder)
{
    // Access is for the owner only, and O_CLOEXEC keeps the descriptor out of child processes.
    descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

    // Without unnamed files on the folder's file system, a name that goes at once.
    if (descriptor < 0)
    {
        const auto named = folder.getNonexistentChildFile (".morvane-scratch", {}, false);
        // O_EXCL fails rather than open a file that appeared under this name in the meantime.
        descriptor = ::open (named.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);

        if (descriptor >= 0)
            ::unlink (named.getFullPathName().toRawUTF8());
    }

    if (descriptor < 0)
        return juce::Result::fail (folder.getFullPathName() + ": cannot hold the rendered tracks there (" + juce::String (std::strerror (errno)) + ")");

    return juce::Result::ok();
}

bool ScratchFile::write (juce::int64 offset, const void* data, size_t size) const
{
    for (auto* bytes = static_cast<const char*> (data); size > 0;)
    {
        const auto written = ::pwrite (descriptor, bytes, size, (off_t) offset);

        // A partial write carries on from where it stopped; zero or an error gives false.
        if (written <= 0)
            return false;

        bytes += written;
        offset += written;
        size -= (size_t) written;
    }

    return true;
}

bool ScratchFile::read (juce::int64 offset, void* data, size_t size) const
{
    for (auto* bytes = static_cast<char*> (data); size > 0;)
    {
        const auto got = ::pread (descriptor, bytes, size, (off_t) offset);

        // Zero means the file ends before size bytes, which also gives false.
        if (got <= 0)
            return false;

        bytes += got;
        offset += got;
        size -= (size_t) got;
    }

    return true;
}
