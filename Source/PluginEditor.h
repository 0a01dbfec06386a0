#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "DropdownLookAndFeel.h"
#include "PluginProcessor.h"

/** The plug-in window: the skin of the current console type with the channel drop-down,
    the group selector and six knobs laid over the places the skin prints for them. */
class KestruneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::ChangeListener
{
public:
    explicit KestruneAudioProcessorEditor (KestruneAudioProcessor& p);
    ~KestruneAudioProcessorEditor() override;

    /** The group selector's item IDs: groups 1 to 8 are items 1 to 8. */
    static constexpr int spreadPairsItem = 20, leaveGroupItem = 21;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void initializeControls();
    void initializeGroupBox();
    void showGroup();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The look-and-feel is declared before the box that uses it, and every attachment
    // after its control, so that each is destroyed in the right order.
    DropdownLookAndFeel dropdownLookAndFeel;
    juce::ComboBox channelBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> channelAttachment;

    juce::Slider driveSlider, typeSlider, noiseSlider, outputSlider, oversampleSlider, mixSlider;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> driveAttachment, typeAttachment, noiseAttachment,
        outputAttachment, oversampleAttachment, mixAttachment;

    juce::ComboBox groupBox;
    GroupMembership& groupMembership;
    juce::AudioProcessorValueTreeState& valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneAudioProcessorEditor)
};
