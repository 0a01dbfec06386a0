/*
 * Builds the plug-in window: one control per parameterTable entry (a drop-down for choice
 * parameters, a knob otherwise), plus the group box, meter bridge, preset bar, notice and console
 * page, all children of one `layout` component that keeps WindowLayout's fixed coordinates.
 * resized() places each control by looking its ID up in WindowLayout, and applyWindowScale scales
 * the whole layout with a transform and sizes the window to match. paint draws the skin chosen by
 * the type parameter under everything. Group choice runs both ways: the box calls GroupMembership,
 * whose change broadcasts call showGroup back. The background's right-click menu, also reached
 * from the meter bridge, sets the window size and the meters' alignment.
 */
#include "PluginEditor.h"
#include "WindowLayout.h"
#include <BinaryData.h>

KestruneAudioProcessorEditor::KestruneAudioProcessorEditor (KestruneAudioProcessor& p)
    : AudioProcessorEditor (p),
      meterBridge (p.getMeterTap(), p.getMeterSettings()),
      presetBar (p),
      consoleView (p.getGroupMembership()),
      groupMembership (p.getGroupMembership()),
      meterSettings (p.getMeterSettings()),
      valueTreeState (p.getValueTreeState())
{
    initializeControls();
    initializeGroupBox();
    layout.addAndMakeVisible (meterBridge);
    // The event is converted to the editor's coordinates so the menu opens at the click as if the
    // background had been hit; mouseDown ignores anything but a popup-menu click.
    meterBridge.onPopupMenu = [this] (const juce::MouseEvent& event) { mouseDown (event.getEventRelativeTo (this)); };
    layout.addAndMakeVisible (presetBar);
    presetBar.setLookAndFeel (&dropdownLookAndFeel);
    // Preset load, save and delete failures surface as the notice over the desk.
    presetBar.onMessage = [this] (const juce::String& message) { showNotice (message); };

    notice.setJustificationType (juce::Justification::centred);
    notice.setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha (0.8f));
    notice.setColour (juce::Label::textColourId, juce::Colours::white);
    // A scale of 1 keeps the text from being squashed horizontally to fit the label.
    notice.setMinimumHorizontalScale (1.0f);
    // Added hidden; only showNotice makes it visible.
    layout.addChildComponent (notice);

    consoleButton.setLookAndFeel (&dropdownLookAndFeel);
    consoleButton.setTooltip ("Every instance of the console in one view");
    consoleButton.onClick = [this] { showConsole (true); };
    layout.addAndMakeVisible (consoleButton);
    consoleView.onClose = [this] { showConsole (false); };
    // Hidden until the console button shows it; it covers the whole layout like a second page.
    layout.addChildComponent (consoleView);

    // The knob discs are printed in the skin: only the thumb dot is drawn over them.
    getLookAndFeel().setColour (juce::Slider::thumbColourId, juce::Colours::white);
    getLookAndFeel().setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    getLookAndFeel().setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);

    // Clicks that miss every control reach the window, for its size menu.
    layout.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (layout);
    // setSize inside changes the window from its initial empty size, which calls resized() and so
    // places every control.
    applyWindowScale (windowScale.getPercent());
}

KestruneAudioProcessorEditor::~KestruneAudioProcessorEditor()
{
    // Undoes the registration made in initializeGroupBox, so no change broadcast reaches a
    // destroyed editor.
    groupMembership.removeChangeListener (this);
}

void KestruneAudioProcessorEditor::showConsole (bool shouldShow)
{
    consoleView.setVisible (shouldShow);

    if (shouldShow)
    {
        // Refreshed each time it is shown, so it lists the instances as they are now.
        consoleView.refresh();
        consoleView.toFront (false);
    }
}

void KestruneAudioProcessorEditor::showNotice (const juce::String& message)
{
    notice.setText (message, juce::dontSendNotification);
    notice.setVisible (true);
    notice.toFront (false);

    // A later message keeps its own full time on screen.
    juce::Timer::callAfterDelay (8000, [safeThis = SafePointer<KestruneAudioProcessorEditor> (this), message] {
        if (safeThis != nullptr && safeThis->notice.getText() == message)
            safeThis->notice.setVisible (false);
    });
}

void KestruneAudioProcessorEditor::initializeControls()
{
    // The table's order is the order of the dropDowns and knobs vectors.
    for (const auto& info : parameterTable)
    {
        if (info.kind == ParameterInfo::Kind::choice)
            addDropDown (info);
        else
            addKnob (info);
    }
}

void KestruneAudioProcessorEditor::addDropDown (const ParameterInfo& info)
{
    // Held through unique_ptr so each box stays at one address while the vector grows; the
    // attachment refers to it.
    auto& dropDown = *dropDowns.emplace_back (std::make_unique<DropDown> (info.id));
    auto& box = dropDown.box;
    // Item IDs start at 1 because a ComboBox ID of 0 means nothing selected, so choice index i is
    // item ID i + 1.
    box.addItemList (valueTreeState.getParameter (info.id)->getAllValueStrings(), 1);
    box.setLookAndFeel (&dropdownLookAndFeel);
    layout.addAndMakeVisible (box);
    box.setJustificationType (juce::Justification::centred);

    // A choice parameter's raw value is its index: 2.0 gives index 2 and, through getItemId, item
    // ID 3.
    const auto index = static_cast<int> (valueTreeState.getRawParameterValue (info.id)->load());
    box.setSelectedId (box.getItemId (index), juce::sendNotificationAsync);
    dropDown.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (valueTreeState, info.id, box);
}

void KestruneAudioProcessorEditor::addKnob (const ParameterInfo& info)
{
    auto& knob = *knobs.emplace_back (std::make_unique<Knob> (info.id));
    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // Moves the text box above the knob while keeping its default size.
    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, slider.getTextBoxWidth(), slider.getTextBoxHeight());

    // Name lists such as type and oversample show names, which take no unit.
    if (const juce::String unit { info.unit }; unit.isNotEmpty())
        slider.setTextValueSuffix (" " + unit);

    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentWhite);
    layout.addAndMakeVisible (slider);
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (valueTreeState, info.id, slider);

    // The skin shows the console type, so it has to follow the knob wherever the change
    // came from: a drag, typed text or host automation arriving through the attachment.
    if (info.id == typeID)
        slider.onValueChange = [this] { repaint(); };
}

void KestruneAudioProcessorEditor::initializeGroupBox()
{
    // A group's item ID is its number, so getSelectedId gives the group directly and 0 means no
    // item.
    for (int group = 1; group <= GroupMembership::numGroups; ++group)
        groupBox.addItem ("Group " + juce::String (group), group);

    groupBox.addSeparator();
    groupBox.addItem ("Spread pairs", spreadPairsItem);
    groupBox.addItem ("Leave group", leaveGroupItem);
    groupBox.setTextWhenNothingSelected ("No group");
    groupBox.setJustificationType (juce::Justification::centred);
    groupBox.setLookAndFeel (&dropdownLookAndFeel);
    layout.addAndMakeVisible (groupBox);

    // After the action showGroup reselects the group actually joined, so the box never stays on
    // "Spread pairs" or "Leave group".
    groupBox.onChange = [this] {
        const auto item = groupBox.getSelectedId();

        if (item == spreadPairsItem)
            groupMembership.spreadPairs();
        else if (item == leaveGroupItem)
            groupMembership.join (0);
        else if (item != 0)
            groupMembership.join (item);

        showGroup();
    };

    groupMembership.addChangeListener (this);
    showGroup();
}

void KestruneAudioProcessorEditor::showGroup()
{
    const auto group = groupMembership.getGroup();
    // No notification, so this does not run onChange again; group 0 selects nothing and the box
    // shows "No group".
    groupBox.setSelectedId (group, juce::dontSendNotification);
    // Spreading and leaving mean nothing outside a group, so both are greyed out then.
    groupBox.setItemEnabled (spreadPairsItem, group != 0);
    groupBox.setItemEnabled (leaveGroupItem, group != 0);
}

void KestruneAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showGroup();
}

void KestruneAudioProcessorEditor::paint (juce::Graphics& g)
{
    struct Skin
    {
        const char* data;
        int size;
    };

    const Skin skins[] { { BinaryData::skinS_png, BinaryData::skinS_pngSize },
                         { BinaryData::skinN_png, BinaryData::skinN_pngSize },
                         { BinaryData::skinA_png, BinaryData::skinA_pngSize },
                         { BinaryData::skinW_png, BinaryData::skinW_pngSize },
                         { BinaryData::skinT_png, BinaryData::skinT_pngSize } };

    // The type's raw value is its index into skins; any value outside 0 to 4 falls back to the
    // first skin.
    const auto type = static_cast<int> (valueTreeState.getRawParameterValue (typeID)->load());
    const auto& skin = juce::isPositiveAndBelow (type, (int) std::size (skins)) ? skins[type] : skins[0];

    // The skins are made at twice the window size so that they stay sharp on a 2x display.
    g.drawImage (juce::ImageCache::getFromMemory (skin.data, skin.size),
                 getLocalBounds().toFloat(),
                 juce::RectanglePlacement::stretchToFit);
}

void KestruneAudioProcessorEditor::resized()
{
    // A WindowLayout entry holds x, y, width and height in layout coordinates; an unknown ID stops
    // a debug build and leaves the control unplaced otherwise.
    const auto place = [] (juce::Component& component, const juce::String& parameterID) {
        const auto* control = WindowLayout::find (parameterID.toRawUTF8());
        jassert (control != nullptr);

        if (control != nullptr)
            component.setBounds (control->bounds[0], control->bounds[1], control->bounds[2], control->bounds[3]);
    };

    // The layout always keeps its unscaled size; only its transform changes with the window size.
    layout.setBounds (0, 0, WindowLayout::width, WindowLayout::height);
    place (groupBox, "group");
    place (presetBar, "presets");
    place (consoleButton, "console");
    consoleView.setBounds (0, 0, WindowLayout::width, WindowLayout::height);

    // Over the top of the desk, clear of every control, for as long as a message shows.
    notice.setBounds (130, 148, 540, 34);
    meterBridge.setBounds (MeterBridge::layoutBounds());

    for (const auto& dropDown : dropDowns)
        place (dropDown->box, dropDown->parameterID);

    for (const auto& knob : knobs)
        place (knob->slider, knob->parameterID);
}

void KestruneAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // Plain left clicks on the background do nothing.
    if (event.mods.isPopupMenu())
        createBackgroundMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
}

juce::PopupMenu KestruneAudioProcessorEditor::createBackgroundMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Window size");

    for (const auto percent : WindowScale::choices)
    {
        // Ticks the size shown, which another window's later choice does not change.
        const auto isShown = getWidth() == WindowLayout::width * percent / 100;

        // The menu can outlive the window when the host closes it meanwhile.
        menu.addItem (juce::String (percent) + " %", true, isShown,
                      [safeThis = SafePointer<KestruneAudioProcessorEditor> (this), percent] {
                          if (safeThis != nullptr)
                              safeThis->setWindowScalePercent (percent);
                      });
    }

    menu.addSectionHeader ("Meters");

    // Ticks the alignment currently set; choosing one goes straight to the shared MeterSettings.
    for (const auto dBFS : MeterSettings::alignments)
        menu.addItem ("0 VU = " + juce::String (dBFS) + " dBFS", true, meterSettings.getAlignment() == dBFS,
                      [safeThis = SafePointer<KestruneAudioProcessorEditor> (this), dBFS] {
                          if (safeThis != nullptr)
                              safeThis->meterSettings.setAlignment (dBFS);
                      });

    return menu;
}

void KestruneAudioProcessorEditor::setWindowScalePercent (int percent)
{
    // Only the listed percentages are stored or applied; anything else is ignored.
    if (! WindowScale::isChoice (percent))
        return;

    windowScale.setPercent (percent);
    applyWindowScale (percent);
}

void KestruneAudioProcessorEditor::applyWindowScale (int percent)
{
    // The layout keeps its own coordinates, so each control keeps its place and is drawn,
    // text included, at the window's resolution; a host's scale factor applies on top.
    const auto scale = (float) percent / 100.0f;
    layout.setTransform (juce::AffineTransform::scale (scale));
    // For example, 150 gives WindowLayout::width * 150 / 100, truncated to whole pixels.
    setSize (WindowLayout::width * percent / 100, WindowLayout::height * percent / 100);
}
