#pragma once

#include "RunOptions.h"
#include "Session.h"

/** Reads a session from its JSON file, or makes one from the command line's --console
    inputs. Every key is checked here, save what only the plug-in and the files can
    tell; each refusal names the track (or the section) and the key. */
class SessionFile
{
public:
    /** Reads the session in the file into session, which is left as it was if it fails. */
    static juce::Result read (const juce::File& file, Session& session);

    /** Reads the session in a file's bytes, its tracks' names taken from the folder, into
        session, which is left as it was if it fails; the reason does not name the file. */
    static juce::Result parse (const void* data, size_t size, const juce::File& folder, Session& session);

    /** The session of the inputs given with --console, the plug-in options applying to
        every track. */
    static Session fromCommandLine (const SessionOptions& options);

    /** Applies the command line's mix options where the session does not say. */
    static void applyMixOptions (const SessionOptions& options, Session& session);
};
