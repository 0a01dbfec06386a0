#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <optional>
#include "ConsoleChain.h"
#include "CurrentPreset.h"
#include "GroupMembership.h"
#include "MeterSettings.h"
#include "MeterTap.h"
#include "Parameters.h"

class KestruneAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener
{
public:
    KestruneAudioProcessor();

    /** Draws the noise from the given source, so that a render can be reproduced. */
    explicit KestruneAudioProcessor (BrownNoise noiseSource);

    ~KestruneAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The track's name and colour, where the host tells them, for the console view. */
    void updateTrackProperties (const TrackProperties& properties) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The parameters; with unit labels, from which the LV2 description takes its units.
        Elsewhere the labels stay empty, so hosts show the bare values. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (bool withUnitLabels = false);
    GroupMembership& getGroupMembership() noexcept { return groupMembership; }

    /** The VU meters' levels and what they show, for the editor. */
    MeterTap& getMeterTap() noexcept { return meterTap; }
    MeterSettings& getMeterSettings() noexcept { return meterSettings; }

    /** Sets every parameter to the preset's value as the user's own edit, one gesture each,
        so that the host records it and a console group follows; remembers the name. */
    void loadPreset (const juce::String& name, const std::array<float, parameterTable.size()>& values);

    /** Loads a preset's saved state as loadPreset() loads values; false, with nothing
        changed, when the state is not one this plug-in saves. */
    bool loadPresetState (const juce::String& name, const juce::MemoryBlock& state);

    /** The state a preset of the current settings saves under this name: the parameters and
        the name, without the instance's group or meters. */
    juce::MemoryBlock createPresetState (const juce::String& name);

    /** The parameter values a saved state holds, in the table's order; nothing when the
        state is refused. Parameters it leaves out keep their current values. */
    std::optional<std::array<float, parameterTable.size()>> readValues (const void* data, int sizeInBytes) const;

    /** The current values in the table's order. */
    std::array<float, parameterTable.size()> currentValues() const;

    CurrentPreset& getCurrentPreset() noexcept { return currentPreset; }

    /** The parameters, for the editor's attachments. */
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }

private:
    /** The parameter a smoothed setting follows, and the target that whichever thread
        changed the parameter leaves for the audio thread to take over at the start of
        each block. */
    struct PendingTarget
    {
        std::atomic<float>* parameter = nullptr;
        std::atomic<float> value { 0.0f };
    };

    void updateParameters();
    void writeState (juce::MemoryBlock& destData, bool withInstanceSettings);
    juce::NamedValueSet currentValuesById() const;
    bool hostListsPrograms() const noexcept;
    ConsoleChain::Settings chainSettings() const noexcept;

    juce::AudioProcessorValueTreeState valueTreeState;
    ConsoleChain chain;

    // In the order of SmoothedSettings::Setting.
    std::array<PendingTarget, SmoothedSettings::numSettings> targets;
    std::atomic<float>* const oversampleValue;
    std::atomic<float>* const mixValue;
    GroupMembership groupMembership { valueTreeState };

    MeterTap meterTap;
    MeterSettings meterSettings;

    // The output level the console view shows, whatever the meters read.
    MeterTap consoleTap;
    CurrentPreset currentPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneAudioProcessor)
};
