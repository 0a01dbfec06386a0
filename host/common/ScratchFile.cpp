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
    descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

    // Without unnamed files on the folder's file system, a name that goes at once.
    if (descriptor < 0)
    {
        const auto named = folder.getNonexistentChildFile (".morvane-scratch", {}, false);
        descriptor = ::open (named.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);

        if (descriptor >= 0)
            ::unlink (named.getFullPathName().toRawUTF8());
    }

    if (descriptor < 0)
        return juce::Result::fail (folder.getFullPathName() + ": cannot hold the rendered tracks there (" + juce::String (std::strerror (errno)) + ")");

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

        if (moved <= 0)
            return false;

        bytes += moved;
        offset += moved;
        size -= (size_t) moved;
    }

    return true;
}
}

bool ScratchFile::write (juce::int64 offset, const void* data, size_t size) const
{
    return transferWhole (static_cast<const char*> (data), offset, size,
                          [this] (const char* bytes, size_t count, off_t at) { return ::pwrite (descriptor, bytes, count, at); });
}

bool ScratchFile::read (juce::int64 offset, void* data, size_t size) const
{
    return transferWhole (static_cast<char*> (data), offset, size,
                          [this] (char* bytes, size_t count, off_t at) { return ::pread (descriptor, bytes, count, at); });
}
