#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

/** The five settings that glide to a new value rather than jump: the channel pair, drive,
    type, noise and output (the parameter table names the parameter each one follows).
    Each block takes its steps of all five in stepBlock; type and noise also step sample
    by sample where the saturation and the noise read them.
*/
class SmoothedSettings
{
public:
    enum Setting
    {
        channel,
        drive,
        type,
        noise,
        output,
        numSettings
    };

    using Values = std::array<float, numSettings>;

    /** Sets the ramp length for the rate and places every setting at its value, at rest. */
    void prepare (double sampleRate, const Values& values) noexcept;

    /** Places every setting at its value, at rest, keeping the ramp length. */
    void jumpTo (const Values& values) noexcept;

    /** Starts each setting towards its target from wherever it is. */
    void setTargets (const Values& targets) noexcept;

    /** What a block reads from its steps. */
    struct BlockSteps
    {
        float driveDb, outputDb;
        int designPair, designType, trimPair;
    };

    /** Takes the steps of one block, however short, even empty. */
    BlockSteps stepBlock() noexcept;

    /** Type and noise, for the stages that step them sample by sample. */
    juce::SmoothedValue<float>& typePerSample() noexcept { return values[type]; }
    juce::SmoothedValue<float>& noisePerSample() noexcept { return values[noise]; }

private:
    std::array<juce::SmoothedValue<float>, numSettings> values;
};
