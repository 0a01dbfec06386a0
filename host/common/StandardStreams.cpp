/*
 * Copies standard input into an unnamed file in 64 KiB blocks, and presents standard output as a
 * JUCE OutputStream. The stream counts positions from where standard output stood when it was
 * made; on a seekable plain file setPosition really seeks, otherwise a move away from the current
 * position turns on rewriting and all later writes are dropped. hold keeps writes in memory until
 * sendHeld sends them. Once a write fails, the shared flag stays set and no further write is
 * tried.
 */
#include "StandardStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// write may take fewer bytes than given, or be interrupted; the rest follows.
bool writeAll (int descriptor, const char* bytes, size_t numBytes)
{
    // A zero return counts as failure, so the loop cannot spin without progress.
    while (numBytes > 0)
    {
        const auto numWritten = ::write (descriptor, bytes, numBytes);

        if (numWritten < 0 && errno == EINTR)
            continue;

        if (numWritten <= 0)
            return false;

        bytes += numWritten;
        numBytes -= (size_t) numWritten;
    }

    return true;
}

// Returns -1 for any output that cannot be written in place.
juce::int64 currentOffset()
{
    struct stat status = {};

    // Appended output ignores positions; only a plain file written in place can seek.
    if (::fstat (STDOUT_FILENO, &status) != 0 || ! S_ISREG (status.st_mode) || (::fcntl (STDOUT_FILENO, F_GETFL) & O_APPEND) != 0)
        return -1;

    // Becomes start, so positions stay relative to output already written before this stream.
    return (juce::int64)::lseek (STDOUT_FILENO, 0, SEEK_CUR);
}
}

juce::Result StandardInputCopy::make (const juce::File& folder, const std::atomic<int>& stopSignal)
{
    // Reading from a terminal would wait on the user, so it is refused up front.
    if (::isatty (STDIN_FILENO) != 0)
        return juce::Result::fail ("standard input: is a terminal; pipe a WAV, AIFF or FLAC stream into it");

    if (const auto created = copy.create (folder); created.failed())
        return juce::Result::fail (folder.getFullPathName() + ": cannot hold a copy of standard input there (" + created.getErrorMessage() + ")");

    std::vector<char> block (1 << 16);

    for (;;)
    {
        const auto numRead = ::read (STDIN_FILENO, block.data(), block.size());

        // Checked after every read, successful or not, so a signal that interrupts a blocked read
        // stops the copy instead of being retried, and a set signal discards the block just read.
        if (stopSignal.load() != 0)
            return juce::Result::fail ("standard input: stopped while reading it");

        if (numRead < 0 && errno == EINTR)
            continue;

        if (numRead < 0)
            return juce::Result::fail ("standard input: cannot read it (" + juce::String (std::strerror (errno)) + ")");

        // Zero means the stream ended, also when its writer has died.
        if (numRead == 0)
            return juce::Result::ok();

        if (! writeAll (copy.getDescriptor(), block.data(), (size_t) numRead))
            return juce::Result::fail (folder.getFullPathName() + ": cannot hold a copy of standard input there ("
                                       + juce::String (std::strerror (errno)) + ")");
    }
}

StandardOutputStream::StandardOutputStream (bool& failedFlag)
    : start (currentOffset()),
      seekable (start >= 0),
      failed (failedFlag)
{
}

bool StandardOutputStream::sendHeld()
{
    // Holding ends first, so writes after this go straight out.
    holding = false;
    return writeWhole (held.getData(), held.getSize());
}

bool StandardOutputStream::setPosition (juce::int64 newPosition)
{
    if (seekable)
    {
        if (::lseek (STDOUT_FILENO, (off_t) (start + newPosition), SEEK_SET) < 0)
            return false;

        position = newPosition;
        return true;
    }

    // A writer seeks back only to rewrite its header, which a pipe has sent already.
    rewriting = rewriting || newPosition != position;
    return true;
}

bool StandardOutputStream::write (const void* data, size_t numBytes)
{
    if (rewriting)
        return true;

    // The position grows while holding too, so getPosition counts held bytes.
    position += (juce::int64) numBytes;

    if (holding)
    {
        held.append (data, numBytes);
        return true;
    }

    return writeWhole (data, numBytes);
}

bool StandardOutputStream::writeWhole (const void* data, size_t numBytes)
{
    // The short-circuit skips writing at all once the flag is set.
    failed = failed || ! writeAll (STDOUT_FILENO, static_cast<const char*> (data), numBytes);
    return ! failed;
}
