#include "FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String describeError()
{
    return juce::String (std::strerror (errno));
}

/** Makes the folder and any missing folder above it. Jobs that render at once may make the
    same one at the same moment: one that is there by the time it is made counts as made. */
juce::Result makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();

    if (const auto parent = folder.getParentDirectory(); parent != folder)
        if (const auto made = makeFolder (parent); made.failed())
            return made;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || (errno == EEXIST && folder.isDirectory()))
        return juce::Result::ok();

    return juce::Result::fail (describeError());
}
}

FileReplacement::FileReplacement (const juce::File& targetFile)
    : target (targetFile), hidden (targetFile, juce::TemporaryFile::useHiddenFile)
{
}

FileReplacement::~FileReplacement()
{
    close();
}

juce::Result FileReplacement::open()
{
    const auto folder = target.getParentDirectory();

    if (const auto created = makeFolder (folder); created.failed())
        return juce::Result::fail (folder.getFullPathName() + ": cannot create it (" + created.getErrorMessage() + ")");

    // Without O_TMPFILE on the folder's file system, the hidden file is made on first write.
    close();
    descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    return juce::Result::ok();
}

juce::File FileReplacement::getPendingFile() const
{
    return descriptor >= 0 ? juce::File ("/proc/self/fd/" + juce::String (descriptor)) : hidden.getFile();
}

juce::Result FileReplacement::name()
{
    if (descriptor < 0)
        return juce::Result::ok();

    const auto linked = ::linkat (AT_FDCWD, getPendingFile().getFullPathName().toRawUTF8(), AT_FDCWD,
                                  hidden.getFile().getFullPathName().toRawUTF8(), AT_SYMLINK_FOLLOW);

    if (linked != 0)
        return juce::Result::fail (target.getFullPathName() + ": cannot write it (" + describeError() + ")");

    close();
    return juce::Result::ok();
}

juce::Result FileReplacement::commit()
{
    if (descriptor >= 0)
    {
        if (::linkat (AT_FDCWD, getPendingFile().getFullPathName().toRawUTF8(), AT_FDCWD,
                      target.getFullPathName().toRawUTF8(), AT_SYMLINK_FOLLOW)
            == 0)
        {
            close();
            return juce::Result::ok();
        }

        // A file already there is replaced in one rename, as only a named file can be.
        if (errno != EEXIST)
            return juce::Result::fail (target.getFullPathName() + ": cannot put the file in place (" + describeError() + ")");

        if (const auto named = name(); named.failed())
            return named;
    }

    if (! hidden.overwriteTargetFileWithTemporary())
        return juce::Result::fail (target.getFullPathName() + ": cannot put the file in place");

    return juce::Result::ok();
}

void FileReplacement::close()
{
    if (descriptor >= 0)
        ::close (descriptor);

    descriptor = -1;
}

juce::Result FileReplacement::replaceWithData (const juce::File& target, const void* data, size_t size)
{
    FileReplacement replacement (target);

    if (const auto opened = replacement.open(); opened.failed())
        return opened;

    {
        juce::FileOutputStream stream (replacement.getPendingFile());

        if (! stream.openedOk() || ! stream.write (data, size) || (stream.flush(), stream.getStatus().failed()))
            return juce::Result::fail (target.getFullPathName() + ": cannot write it");
    }

    return replacement.commit();
}
