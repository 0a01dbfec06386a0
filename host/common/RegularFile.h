#pragma once

#include <juce_core/juce_core.h>

/** Tells, from the file's status alone, whether it can be read without blocking: only a
    regular file (or /dev/null) can. A FIFO, a device, a socket or a folder is refused
    before anything opens it, since opening a FIFO to read waits for a writer. */
namespace RegularFile
{
/** Fails when the file cannot be read so, with why not, without the file's name. */
juce::Result checkKind (const juce::File& file);

/** As checkKind(), as a one-line refusal that starts with the file's name. */
juce::Result check (const juce::File& file);
}
