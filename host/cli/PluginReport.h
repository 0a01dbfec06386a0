#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The text of --info and --list-params. */
class PluginReport
{
public:
    /** What a DAW sees: identity, the module's factory classes, parameters with their current texts. */
    static juce::String describePlugin (const juce::File& bundle, const juce::PluginDescription& description,
                                        juce::AudioProcessor& processor);

    /** Each parameter with the values it takes and the option that sets it. */
    static juce::String describeParameters (juce::AudioProcessor& processor);

    /** Every parameter with its current text, on one line: "Channel 1 | 2, Type N, ...". */
    static juce::String describeSettings (juce::AudioProcessor& processor);
};
