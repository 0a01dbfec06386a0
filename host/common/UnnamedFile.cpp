/*
 * Creates a file with no entry in any folder, through O_TMPFILE or, where that fails, by creating
 * a fresh name and unlinking it at once. The descriptor is closed when the object is destroyed,
 * which frees the file.
 */
#include "UnnamedFile.h"

#include <fcntl.h>
#include <unistd.h>

UnnamedFile::~UnnamedFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::Result UnnamedFile::create (const juce::File& folder)
{
    // O_TMPFILE opens the folder itself; mode 0600 keeps it to the owner and O_CLOEXEC keeps it
    // from child processes.
    descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

    // Without unnamed files on the folder's file system, a name that goes at once.
    if (descriptor < 0)
    {
        const auto named = folder.getNonexistentChildFile (".morvane-unnamed", {}, false);
        // O_EXCL fails rather than open a file that appeared under that name in the meantime.
        descriptor = ::open (named.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);

        if (descriptor >= 0)
            ::unlink (named.getFullPathName().toRawUTF8());
    }

    // The reason is errno from the last open tried.
    if (descriptor < 0)
        return juce::Result::fail (juce::String (std::strerror (errno)));

    return juce::Result::ok();
}

juce::File UnnamedFile::getFile() const
{
    return juce::File ("/proc/self/fd/" + juce::String (descriptor));
}
