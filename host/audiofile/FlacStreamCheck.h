#pragma once

#include <juce_core/juce_core.h>

/** Decodes a whole FLAC stream once, as the check that JUCE's reader cannot make: its
    reader reports success for a stream that ends early or fails to decode, and reads
    silence instead. Counts the samples that decode, catches decoder errors and checks
    the stream's MD5 signature where it has one. */
class FlacStreamCheck
{
public:
    /** Fails, saying what is wrong, unless the stream decodes whole. */
    static juce::Result check (juce::InputStream& stream);

    /** The stream's Vorbis comments ("TITLE=..."), read from its metadata only. */
    static juce::StringArray readComments (juce::InputStream& stream);
};
