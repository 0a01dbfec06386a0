#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's message loop step on Linux, the one its own plug-in wrappers drive.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Handles every message already waiting, without blocking. */
inline void deliverPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
