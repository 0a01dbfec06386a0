/*
 * Shows and changes the current preset. The bar keeps a list of entries, factory presets first and
 * then files found in the preset folders, and rebuilds it before each step, menu, save and delete.
 * The preset's name lives in CurrentPreset; when it changes, findReferenceValues finds the
 * matching entry and keeps its parameter values, and showName, also run ten times a second by the
 * timer, compares the processor's current values with them to add the edited mark. Loading, saving
 * and deleting go through the processor and PresetFile; a failure goes out through tell and
 * returns before the entries or reference values change.
 */
#include "PresetBar.h"

namespace
{
constexpr int arrowWidth = 22;

// The settings count as edited once any has moved by more than this part of its range.
constexpr float editTolerance = 1.0e-4f;
} // namespace

PresetBar::PresetBar (KestruneAudioProcessor& processorToUse, const juce::Array<juce::File>& foldersToUse)
    : processor (processorToUse),
      currentPreset (processorToUse.getCurrentPreset()),
      folders (foldersToUse)
{
    for (auto* button : { &previousButton, &nameButton, &nextButton })
        addAndMakeVisible (*button);

    previousButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    nameButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    nextButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    previousButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    nameButton.onClick = [this] {
        createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameButton));
    };

    // Entries must exist before findReferenceValues, which searches them by name.
    readFolders();
    currentPreset.addChangeListener (this);
    findReferenceValues();
    // Parameter moves send the bar nothing, so the edited mark is found by polling.
    startTimerHz (10);
}

PresetBar::~PresetBar()
{
    currentPreset.removeChangeListener (this);
}

void PresetBar::readFolders()
{
    entries.clear();

    for (const auto& preset : factoryPresets)
        entries.push_back ({ preset.name, preset.description, &preset, {}, false });

    const auto factoryCount = entries.size();

    // The package and scripts/run.sh also put the factory presets in the folders, for hosts.
    for (const auto& found : PresetFolders::list (folders))
        if (std::none_of (entries.begin(), entries.begin() + (std::ptrdiff_t) factoryCount, [&] (const Entry& e) { return e.name == found.name; }))
            entries.push_back ({ found.name, found.description, nullptr, found.file, found.isUsers });
}

void PresetBar::load (const Entry& entry)
{
    if (entry.factory != nullptr)
    {
        processor.loadPreset (entry.name, entry.factory->values);
        // The factory values are already in memory, so they become the reference at once and the
        // mark is cleared now rather than at the next timer tick.
        referenceValues = entry.factory->values;
        showName();
        return;
    }

    PresetFile preset;

    if (const auto read = PresetFile::read (entry.file, preset); read.failed())
        return tell ("Cannot load " + entry.name.quoted() + ": " + read.getErrorMessage());

    // False when the file's state is not this plug-in's; the current settings then stay.
    if (! processor.loadPresetState (entry.name, preset.state))
        return tell ("Cannot load " + entry.name.quoted() + ": " + entry.file.getFullPathName() + " holds no settings of this plug-in");

    // Searches the entries by the now-current name, reading the file again for its values.
    findReferenceValues();
}

void PresetBar::step (int direction)
{
    // Read again so the arrows see files added or removed since.
    readFolders();

    if (entries.empty())
        return;

    const auto count = (int) entries.size();
    const auto current = currentIndex();
    // Adding count keeps the left side of % non-negative. With 5 entries: from 4, +1 gives
    // (4+1+5)%5 = 0; from 0, -1 gives 4. With no current entry, next starts at the first and
    // previous at the last.
    const auto next = current < 0 ? (direction > 0 ? 0 : count - 1) : (current + direction + count) % count;
    load (entries[(size_t) next]);
}

int PresetBar::currentIndex() const
{
    const auto name = currentPreset.getName();
    const auto found = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.name == name; });
    return found != entries.end() ? (int) std::distance (entries.begin(), found) : -1;
}

void PresetBar::saveAs (const juce::String& name)
{
    const auto trimmed = name.trim();

    if (! PresetFolders::isUsableName (trimmed))
        return tell ("A preset's name cannot be empty, start with a dot, or hold a slash or a control character");

    // readFolders hides folder files with a factory name, so such a save would never appear.
    if (std::any_of (factoryPresets.begin(), factoryPresets.end(), [&] (const FactoryPreset& p) { return trimmed == p.name; }))
        return tell (trimmed.quoted() + " is a factory preset's name: choose another");

    // The name goes into the state only once the file is safely written.
    const auto previousName = currentPreset.getName();
    PresetFile preset { processor.createPresetState (trimmed), trimmed, {} };

    if (const auto written = preset.write (folders.getFirst().getChildFile (trimmed + PresetFile::extension)); written.failed())
    {
        // The failed save must not leave the new name as current.
        currentPreset.setName (previousName);
        return tell ("Cannot save " + trimmed.quoted() + ": " + written.getErrorMessage());
    }

    readFolders();
    // The just-written values are the reference, so the bar shows no mark.
    referenceValues = processor.currentValues();
    showName();
}

void PresetBar::remove (const Entry& entry)
{
    // Only the user's folder is written to; other entries are ignored without a message.
    if (! entry.isUsers)
        return;

    if (! entry.file.deleteFile())
        return tell ("Cannot delete " + entry.name.quoted() + ": " + entry.file.getParentDirectory().getFullPathName() + " is not writable");

    // Deleting the current preset leaves the bar on "No preset".
    if (currentPreset.getName() == entry.name)
        currentPreset.setName ({});

    readFolders();
}

juce::String PresetBar::getShownName() const
{
    const auto name = currentPreset.getName();
    return name.isEmpty() ? juce::String ("No preset") : name + (edited ? " *" : "");
}

juce::PopupMenu PresetBar::createMenu()
{
    readFolders();

    const auto current = currentPreset.getName();
    const juce::Component::SafePointer<PresetBar> safeThis (this);
    juce::PopupMenu menu;
    const Entry* currentUsersEntry = nullptr;

    const auto addEntry = [&] (const Entry& entry) {
        // The entry is copied because readFolders clears the vector before the menu's callback may
        // run.
        menu.addItem (entry.name, true, entry.name == current, [safeThis, entry] {
            if (safeThis != nullptr)
                safeThis->load (entry);
        });
    };

    menu.addSectionHeader ("Factory");

    for (const auto& entry : entries)
        if (entry.factory != nullptr)
            addEntry (entry);

    // The "Saved" header appears only when the folders hold a preset.
    if (std::any_of (entries.begin(), entries.end(), [] (const Entry& e) { return e.factory == nullptr; }))
        menu.addSectionHeader ("Saved");

    for (const auto& entry : entries)
    {
        if (entry.factory == nullptr)
            addEntry (entry);

        if (entry.isUsers && entry.name == current)
            currentUsersEntry = &entry;
    }

    menu.addSeparator();
    menu.addItem (juce::String::fromUTF8 ("Save as\xe2\x80\xa6"), [safeThis] {
        if (safeThis != nullptr)
            safeThis->askForNameAndSave();
    });

    if (currentUsersEntry != nullptr)
        menu.addItem ("Delete " + currentUsersEntry->name.quoted(), [safeThis, entry = *currentUsersEntry] {
            if (safeThis != nullptr)
                safeThis->remove (entry);
        });
    else
        menu.addItem ("Delete", false, false, [] {});

    return menu;
}

void PresetBar::askForNameAndSave()
{
    auto* window = getTopLevelComponent();
    nameDialog = std::make_unique<juce::AlertWindow> ("Save preset", "The preset goes into " + folders.getFirst().getFullPathName(),
                                                      juce::MessageBoxIconType::NoIcon);
    nameDialog->addTextEditor ("name", currentPreset.getName());
    nameDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    nameDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Inside the plug-in's own window: some hosts handle a plug-in's extra windows badly.
    window->addAndMakeVisible (*nameDialog);
    nameDialog->setCentrePosition (window->getLocalBounds().getCentre());
    // Result 1 is Save (Return), 0 is Cancel (Escape). The text is read before reset, which
    // destroys the dialog; the last argument leaves deletion to nameDialog.
    nameDialog->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis = juce::Component::SafePointer<PresetBar> (this)] (int result) {
                                     if (safeThis == nullptr || safeThis->nameDialog == nullptr)
                                         return;

                                     const auto name = safeThis->nameDialog->getTextEditorContents ("name");
                                     safeThis->nameDialog.reset();

                                     if (result == 1)
                                         safeThis->saveAs (name);
                                 }),
                                 false);
}

void PresetBar::resized()
{
    auto bounds = getLocalBounds();
    previousButton.setBounds (bounds.removeFromLeft (arrowWidth));
    nextButton.setBounds (bounds.removeFromRight (arrowWidth));
    nameButton.setBounds (bounds);
}

void PresetBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    findReferenceValues();
}

void PresetBar::findReferenceValues()
{
    const auto name = currentPreset.getName();
    // Cleared first, so an unknown name or an unreadable file leaves no reference and no mark.
    referenceValues.reset();

    for (const auto& entry : entries)
    {
        if (entry.name != name)
            continue;

        if (entry.factory != nullptr)
        {
            referenceValues = entry.factory->values;
        }
        else if (PresetFile preset; PresetFile::read (entry.file, preset).wasOk())
        {
            referenceValues = processor.readValues (preset.state.getData(), (int) preset.state.getSize());
        }

        // Stops at the first entry with the name, even when its file could not be read.
        break;
    }

    showName();
}

void PresetBar::timerCallback()
{
    showName();
}

void PresetBar::showName()
{
    edited = false;

    if (referenceValues)
    {
        const auto current = processor.currentValues();

        for (size_t i = 0; i < parameterTable.size(); ++i)
        {
            const auto& info = parameterTable[i];
            // The tolerance is relative to the parameter's range: for a range of 0 to 10 it is
            // 0.001, so a move of 0.002 marks the preset edited.
            edited = edited || std::abs (current[i] - (*referenceValues)[i]) > editTolerance * (info.end - info.start);
        }
    }

    const auto shown = getShownName();

    // Called ten times a second, so the text and tooltip are only set when the shown text changes.
    if (nameButton.getButtonText() != shown)
    {
        nameButton.setButtonText (shown);
        nameButton.setTooltip (edited ? "Edited since it was loaded" : juce::String());
    }
}

void PresetBar::tell (const juce::String& message)
{
    // Without a handler the message is dropped.
    if (onMessage != nullptr)
        onMessage (message);
}
