/*
 * Classifies a path by stat alone, so nothing is opened, and check prefixes the path to the
 * reason. Since stat follows symbolic links, a link is judged by what it points to.
 */
#include "RegularFile.h"

#include <sys/stat.h>

namespace RegularFile
{
juce::Result checkKind (const juce::File& file)
{
    struct stat status = {};

    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return juce::Result::fail ("no such file");

    if (S_ISREG (status.st_mode))
        return juce::Result::ok();

    if (S_ISDIR (status.st_mode))
        return juce::Result::fail ("is a folder, not a file");

    if (S_ISFIFO (status.st_mode))
        return juce::Result::fail ("is a FIFO (named pipe), not a regular file");

    if (S_ISSOCK (status.st_mode))
        return juce::Result::fail ("is a socket, not a regular file");

    struct stat null = {};

    // A character device passes only when its device number equals that of /dev/null.
    if (S_ISCHR (status.st_mode) && ::stat ("/dev/null", &null) == 0 && status.st_rdev == null.st_rdev)
        return juce::Result::ok();

    return juce::Result::fail ("is a device, not a regular file");
}

juce::Result check (const juce::File& file)
{
    const auto kind = checkKind (file);
    return kind.wasOk() ? kind : juce::Result::fail (file.getFullPathName() + ": " + kind.getErrorMessage());
}
}
