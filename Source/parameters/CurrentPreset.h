#pragma once

#include <juce_events/juce_events.h>

/** The name of the preset the instance's settings came from, empty for none. The window
    shows it and the saved state keeps it. Set and read on the message thread and on the
    threads hosts save and restore states on; never on the audio thread. */
class CurrentPreset : public juce::ChangeBroadcaster
{
public:
    juce::String getName() const
    {
        const juce::ScopedLock lock (nameLock);
        return name;
    }

    void setName (const juce::String& newName)
    {
        {
            const juce::ScopedLock lock (nameLock);

            if (name == newName)
                return;

            name = newName;
        }

        sendChangeMessage();
    }

private:
    juce::CriticalSection nameLock;
    juce::String name;
};
