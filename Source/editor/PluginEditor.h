#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "ConsoleView.h"
#include "DropdownLookAndFeel.h"
#include "MeterBridge.h"
#include "PresetBar.h"
#include "PluginProcessor.h"
#include "WindowScale.h"

/** The plug-in window: the skin of the current console type with the channel drop-down,
    the group selector and six knobs laid over the places the skin prints for them, drawn
    at the size the user chose from the menu on the window's background. */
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
    void mouseDown (const juce::MouseEvent& event) override;

    /** The background's menu: the window sizes and the meters' alignment, the current
        ones ticked. */
    juce::PopupMenu createBackgroundMenu();

    MeterBridge& getMeterBridge() noexcept { return meterBridge; }
    PresetBar& getPresetBar() noexcept { return presetBar; }
    ConsoleView& getConsoleView() noexcept { return consoleView; }

    /** Shows the console page, or the channel page again. */
    void showConsole (bool shouldShow);

    /** What the window last told the user, while it shows; empty otherwise. */
    juce::String getNotice() const { return notice.isVisible() ? notice.getText() : juce::String(); }

    /** Draws the window at this percentage of its layout and remembers the choice. */
    void setWindowScalePercent (int percent);

private:
    void applyWindowScale (int percent);
    void initializeControls();
    void initializeGroupBox();
    void showGroup();
    void showNotice (const juce::String& message);
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** A choice parameter's drop-down, placed where the layout puts its parameter. */
    struct DropDown
    {
        explicit DropDown (const juce::String& id) : parameterID (id) {}

        const juce::String& parameterID;
        juce::ComboBox box;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
    };

    /** Any other parameter's knob, placed where the layout puts its parameter. */
    struct Knob
    {
        explicit Knob (const juce::String& id) : parameterID (id) {}

        const juce::String& parameterID;
        juce::Slider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    void addDropDown (const ParameterInfo& info);
    void addKnob (const ParameterInfo& info);

    // The look-and-feel is declared before the boxes that use it, and every attachment
    // after its control, so that each is destroyed in the right order.
    DropdownLookAndFeel dropdownLookAndFeel;
    std::vector<std::unique_ptr<DropDown>> dropDowns;
    std::vector<std::unique_ptr<Knob>> knobs;

    juce::ComboBox groupBox;
    MeterBridge meterBridge;
    PresetBar presetBar;
    juce::Label notice;
    juce::TextButton consoleButton { "Console" };
    ConsoleView consoleView;

    // Holds the controls at their layout positions; scaled as a whole to the window's size.
    juce::Component layout;
    WindowScale windowScale;

    GroupMembership& groupMembership;
    MeterSettings& meterSettings;
    juce::AudioProcessorValueTreeState& valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneAudioProcessorEditor)
};
