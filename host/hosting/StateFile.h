#pragma once

#include <juce_core/juce_core.h>

/** A saved state as --save-state writes it and --state reads it: JUCE's VST3 host document
    (a binary header, then XML) holding the plug-in's own state, in the same form, as
    base64. Every layer is checked before a recursive parser sees it, as the plug-in's own
    restore checks its part, so that a file that is no such state is refused in so many
    words rather than ignored. */
namespace StateFile
{
/** A saved state is under a kilobyte; anything near this is no state. */
constexpr size_t largestStateFile = 1024 * 1024;

/** Checks that the bytes are a saved state; fails with why not. With a pluginTag, the
    plug-in's own state inside must also have that root element, as the hosted plug-in's
    saves do. */
juce::Result check (const void* data, size_t size, const juce::String& pluginTag = {});

/** The root element of the plug-in's own state inside a saved state, or nothing. */
juce::String pluginTagOf (const juce::MemoryBlock& state);

/** Reads and checks the file; fails with one line that starts with the file's name. */
juce::Result read (const juce::File& file, const juce::String& pluginTag, juce::MemoryBlock& state);

/** True when the file exists and holds a saved state of any plug-in. */
bool holdsState (const juce::File& file);

/** True when the plug-in's own state inside puts the instance in a console group. */
bool namesConsoleGroup (const juce::MemoryBlock& state);

/** A saved state holding the plug-in's own state, as a host saves it. */
juce::MemoryBlock wrapPluginState (const juce::MemoryBlock& pluginState);

/** A saved state whose plug-in part is an empty element with this tag: restored over
    another, it keeps every setting and takes the instance out of its console group. */
juce::MemoryBlock outsideAnyConsoleGroup (const juce::String& pluginTag);
}
