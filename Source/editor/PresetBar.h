#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "PluginProcessor.h"
#include "FactoryPresets.h"
#include "PresetFile.h"

/** The window's preset bar: the current preset's name, marked when a setting has moved
    since it was loaded; previous and next; and, on the name, a menu of the factory presets
    and those in the preset folders, with "Save as..." and "Delete". What goes wrong with a
    folder or a file is told through onMessage; nothing is changed then. */
class PresetBar : public juce::Component,
                  private juce::ChangeListener,
                  private juce::Timer
{
public:
    /** The folders' first is the user's, where presets are saved and deleted. */
    explicit PresetBar (KestruneAudioProcessor& processor, const juce::Array<juce::File>& folders = PresetFolders::all());
    ~PresetBar() override;

    /** A preset the bar offers: a factory one, or a file in the folders. */
    struct Entry
    {
        juce::String name, description;
        const FactoryPreset* factory = nullptr;
        juce::File file;
        bool isUsers = false;
    };

    /** The presets in the menu's and the arrows' order: the factory ones, then the folders'
        by name. Read again each time the menu opens. */
    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    void readFolders();

    /** Loads an entry as the user's own edit. */
    void load (const Entry& entry);

    /** Loads the entry after (+1) or before (-1) the current one, wrapping around. */
    void step (int direction);

    /** Saves the current settings into the user's folder under the name and makes it current. */
    void saveAs (const juce::String& name);

    /** Deletes a preset from the user's folder. */
    void remove (const Entry& entry);

    /** What the bar shows: the name, with " *" when edited; "No preset" without one. */
    juce::String getShownName() const;

    /** Asks for a name, then saves. */
    void askForNameAndSave();

    juce::PopupMenu createMenu();

    std::function<void (const juce::String&)> onMessage;

    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void findReferenceValues();
    void showName();
    void tell (const juce::String& message);
    int currentIndex() const;

    KestruneAudioProcessor& processor;
    CurrentPreset& currentPreset;
    const juce::Array<juce::File> folders;
    std::vector<Entry> entries;

    // The values the current preset holds, to tell whether the settings have moved since.
    std::optional<std::array<float, parameterTable.size()>> referenceValues;
    bool edited = false;

    juce::TextButton previousButton { juce::String::fromUTF8 ("\xe2\x97\x80") };
    juce::TextButton nameButton;
    juce::TextButton nextButton { juce::String::fromUTF8 ("\xe2\x96\xb6") };
    std::unique_ptr<juce::AlertWindow> nameDialog;

    JUCE_DECLARE_NON_COPYABLE (PresetBar)
};
