#pragma once

#include <juce_dsp/juce_dsp.h>
#include "BrownNoise.h"
#include "DryDelay.h"
#include "MorvaneAnalogConsole.h"
#include "SmoothedSettings.h"
#include "StereoOversampler.h"
#include "StereoSaturator.h"

/** One instance's signal path: the drive, the console channel of the chosen pair, the
    saturation (oversampled, or at the host rate), the noise on the input channels, the dry
    path delayed to match the wet one, the dry/wet mix and the output gain.

    The settings reach it once a block through setSettings(). Until a block with samples has
    played since prepare or reset, they are played from the first sample, as if they had come
    before prepare: nothing was heard to glide from. After that, the five smoothed ones glide.
*/
class ConsoleChain
{
public:
    /** Draws the noise from the given source, so that a render can be reproduced. */
    explicit ConsoleChain (BrownNoise noiseSource);

    struct Settings
    {
        SmoothedSettings::Values smoothed {};
        int oversamplingStages = 0; // 2x stages: 0 is off, 4 is 16x
        float mix = 1.0f;           // the wet signal's share
        int noiseChannels = 0;      // the channels the noise goes to: the input channels
    };

    /** Allocates for blocks of up to spec.maximumBlockSize samples on spec.numChannels
        channels, and places the settings last given at rest. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Starts from silence again, as after prepare. */
    void reset() noexcept;

    /** The settings the blocks from the next one on play. */
    void setSettings (const Settings& newSettings) noexcept { settings = newSettings; }

    /** Runs a block in place, even an empty one, on the prepared channels; longer blocks run
        in prepared-size pieces, as if the host had sent them so. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    bool isPrepared() const noexcept { return preparedBlockSize > 0; }

private:
    /** A gain that moves linearly across a block, from the value of the block before to
        this block's value: sample i of n takes start + (end - start) * (i + 1) / n. */
    struct BlockGain
    {
        float start = 1.0f, end = 1.0f;

        void moveTo (float target, bool jump) noexcept
        {
            start = jump ? target : end;
            end = target;
        }
        bool isSteady() const noexcept { return juce::exactlyEqual (start, end); }
        float at (int i, int n) const noexcept { return start + (end - start) * (float) (i + 1) / (float) n; }
    };

    void processPiece (const juce::dsp::AudioBlock<float>& hostBlock) noexcept;
    int stepSettings() noexcept;
    void applyDrive (const juce::dsp::AudioBlock<float>& hostBlock, juce::dsp::AudioBlock<float>& wetBlock) const noexcept;
    void delayDry (const juce::dsp::AudioBlock<float>& hostBlock, const StereoOversampler* oversampler) noexcept;
    void applyConsoleChannel (juce::dsp::AudioBlock<float>& block, int pairIndex) noexcept;
    void saturateOversampled (juce::dsp::AudioBlock<float>& block, StereoOversampler& oversampler) noexcept;
    void saturateAtHostRate (float* wet, int numSamples) noexcept;
    void addNoise (float* wet, int numSamples) noexcept;
    void mixIntoOutput (float* out, const float* wet, int numSamples) const noexcept;
    void recoverFromNonFiniteInput() noexcept;
    void clearFilterStates() noexcept;
    StereoOversampler* oversamplerFor (int stages) const noexcept;

    Morvane<float> console;
    BrownNoise brownNoise;
    SmoothedSettings smoothed;
    Settings settings;

    // 2x, 4x, 8x and 16x: one, two, three and four 2x stages.
    std::array<std::unique_ptr<StereoOversampler>, 4> oversamplers;
    StereoSaturator oversampledSaturation;

    DryDelay dryDelay;
    BlockGain driveGain, mixGain, outputGain;
    bool audioPlayedSincePrepare = false;

    juce::AudioBuffer<float> wetBuffer;
    int preparedBlockSize = 0;
};
