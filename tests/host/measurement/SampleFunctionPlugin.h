/*
 * Builds a stereo plug-in whose channel 0 and channel 1 each pass every sample through their own
 * function. This gives the measurement tests a device whose output is known exactly. measuring
 * wraps a new instance in a MeasuringInstance with blocks of 512. Apart from processBlock, the
 * overrides only report a plug-in without MIDI, editor, programs, state or tail.
 */
#pragma once

#include "MeasuringInstance.h"

/** A stand-in for the plug-in whose sides each pass every sample through a function of
    their own, so that what a measurement should read is known beforehand. */
class SampleFunctionPlugin : public juce::AudioPluginInstance
{
public:
    using Function = std::function<float (float)>;

    /* Declares stereo input and output buses, which is what lets processBlock write to channels 0
       and 1. */
    SampleFunctionPlugin (Function leftToUse, Function rightToUse)
        : AudioPluginInstance (BusesProperties()
                                   .withInput ("Input", juce::AudioChannelSet::stereo())
                                   .withOutput ("Output", juce::AudioChannelSet::stereo())),
          left (std::move (leftToUse)),
          right (std::move (rightToUse))
    {
    }

    /** An instance to measure at the rate, in blocks of 512. */
    static std::unique_ptr<MeasuringInstance> measuring (Function left, Function right, double sampleRate)
    {
        /* The MeasuringInstance is handed ownership of the plug-in it is given. */
        return std::make_unique<MeasuringInstance> (std::make_unique<SampleFunctionPlugin> (std::move (left), std::move (right)), sampleRate, 512);
    }

    /* Works one sample at a time and in place: each output sample is its side's function applied
       to the same sample as it came in. Any other channels are left untouched. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, left (buffer.getSample (0, i)));
            buffer.setSample (1, i, right (buffer.getSample (1, i)));
        }
    }

    void fillInPluginDescription (juce::PluginDescription& description) const override { description.name = getName(); }
    const juce::String getName() const override { return "sample function"; }
    /* There is nothing to prepare, because the functions see one sample at a time and the plug-in
       keeps no buffers. */
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    /* A zero tail fits functions that depend only on the current sample. */
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    /* There is no state to save or restore; the behaviour is fixed by the two functions given at
       construction. */
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const Function left, right;
};
