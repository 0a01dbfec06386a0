#pragma once

#include "PlainValue.h"
#include <gtest/gtest.h>

/** A console model designed for one pair and type at one rate. */
inline Morvane<float> designedConsole (float pair, float type, float rate)
{
    Morvane<float> model;
    model.prepare (rate);
    model.updateEQCurves ((int) pair, (int) type);
    return model;
}

/** A processor with the message manager that JUCE's parameter notifications expect. */
class ProcessorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    KestruneAudioProcessor processor;

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor.getValueTreeState().getParameter (id);
    }

    float plainValue (const juce::String& id)
    {
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    void setPlainValue (const juce::String& id, float value)
    {
        ::setPlainValue (processor, id, value);
    }

    std::map<juce::String, float> allValues()
    {
        std::map<juce::String, float> values;
        for (const auto& info : parameterTable)
            values[info.id] = plainValue (info.id);
        return values;
    }
};
