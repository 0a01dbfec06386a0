#include "DropdownLookAndFeel.h"

DropdownLookAndFeel::DropdownLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::black);
    setColour (juce::ComboBox::textColourId, juce::Colours::black);
    setColour (juce::ComboBox::arrowColourId, juce::Colours::black);

    // The preset bar's buttons match the drop-downs.
    setColour (juce::TextButton::buttonColourId, juce::Colours::white);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    setColour (juce::TextButton::textColourOnId, juce::Colours::black);
}

DropdownLookAndFeel::~DropdownLookAndFeel() = default;

void DropdownLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Starts further right than the stock layout so the centred text balances the arrow.
    label.setBounds (12, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}
