#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A few seconds of music-like test material: a sustained chord spread across the stereo
    field, with two drum-like hits whose fast edges show what saturation does. The same
    every time, so renders of it can be compared. */
struct DemoSignal
{
    static juce::AudioBuffer<float> create (double sampleRate, double seconds);
};
