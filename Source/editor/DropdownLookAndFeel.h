#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The drop-downs and the preset bar: white boxes with black text, a drop-down's text
    starting clear of the box's left edge so that centred names sit in the middle of the
    white area. */
class DropdownLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DropdownLookAndFeel();
    ~DropdownLookAndFeel() override;

    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
};
