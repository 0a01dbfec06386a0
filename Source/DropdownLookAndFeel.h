#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The channel drop-down: a white box with black text, the text starting clear of the
    box's left edge so that centred pair names sit in the middle of the white area. */
class DropdownLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DropdownLookAndFeel();
    ~DropdownLookAndFeel() override;

    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
};
