#include "DropdownLookAndFeel.h"

DropdownLookAndFeel::DropdownLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::black);
    setColour (juce::ComboBox::textColourId, juce::Colours::black);
    setColour (juce::ComboBox::arrowColourId, juce::Colours::black);
}

DropdownLookAndFeel::~DropdownLookAndFeel() = default;

void DropdownLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Starts further right than the stock layout so the centred text balances the arrow.
    label.setBounds (12, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}
