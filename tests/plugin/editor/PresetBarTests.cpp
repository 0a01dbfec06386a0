#include "EditorTest.h"
#include "FactoryPresets.h"
#include "GestureLog.h"
#include "PresetFile.h"

// The preset bar: where it sits, what it loads and saves, and what it says when a folder
// or a file lets it down.
namespace
{
testing::AssertionResult sameValues (const std::array<float, parameterTable.size()>& actual, const std::array<float, parameterTable.size()>& expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs (actual[i] - expected[i]) > 1.0e-4f * (parameterTable[i].end - parameterTable[i].start))
            return testing::AssertionFailure() << parameterTable[i].name << " is " << actual[i] << ", not " << expected[i];

    return testing::AssertionSuccess();
}

const PresetBar::Entry* findEntry (const PresetBar& bar, const juce::String& name)
{
    const auto& entries = bar.getEntries();
    const auto found = std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.name == name; });
    return found != entries.end() ? &*found : nullptr;
}
} // namespace

class PresetBarTest : public EditorTest
{
protected:
    KestruneAudioProcessorEditor& open()
    {
        editor = openEditor();
        return static_cast<KestruneAudioProcessorEditor&> (*editor);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST_F (PresetBarTest, SitsInItsPlaceAndLoadsAFactoryPresetAsTheUsersOwnEdit)
{
    auto& window = open();
    auto& bar = window.getPresetBar();
    EXPECT_EQ (window.getLocalArea (&bar, bar.getLocalBounds()), boundsOf ("presets"));
    EXPECT_EQ (bar.getShownName(), "No preset");

    GestureLog log;
    processor.addListener (&log);
    bar.step (1);
    processor.removeListener (&log);

    const auto& first = factoryPresets.front();
    EXPECT_EQ (bar.getShownName(), first.name);
    EXPECT_TRUE (sameValues (processor.currentValues(), first.values));

    // Only what changed is the user's edit; the clean preset changes nothing at first.
    EXPECT_TRUE (log.names.isEmpty()) << log.names.joinIntoString (", ");
    processor.addListener (&log);
    bar.step (1);
    processor.removeListener (&log);
    EXPECT_TRUE (log.names.contains ("Drive") && log.names.contains ("Type")) << log.names.joinIntoString (", ");
    EXPECT_TRUE (sameValues (processor.currentValues(), factoryPresets[1].values));

    setPlainValue (driveID, 9.0f);
    EXPECT_TRUE (deliverMessagesUntil ([&] { return bar.getShownName() == juce::String (factoryPresets[1].name) + " *"; }));

    // Before the first is the last.
    bar.step (-1);
    bar.step (-1);
    EXPECT_EQ (bar.getShownName(), factoryPresets.back().name);
}

TEST_F (PresetBarTest, ASavedPresetIsThereInANewInstanceUntilDeleted)
{
    auto& bar = open().getPresetBar();
    setPlainValue (driveID, 4.5f);
    setPlainValue (typeID, 3.0f);
    setPlainValue (channelID, 7.0f);
    const auto saved = processor.currentValues();
    processor.getGroupMembership().join (2);
    bar.saveAs ("  My Bass  ");
    processor.getGroupMembership().join (0);

    const auto file = PresetFolders::user().getChildFile ("My Bass.vstpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (bar.getShownName(), "My Bass");

    // The file holds what the instance saves, but not its group.
    PresetFile preset;
    ASSERT_TRUE (PresetFile::read (file, preset).wasOk());
    EXPECT_EQ (preset.name, "My Bass");
    const auto document = juce::AudioProcessor::getXmlFromBinary (preset.state.getData(), (int) preset.state.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("preset"), "My Bass");
    EXPECT_FALSE (document->hasAttribute ("group"));

    editor.reset();
    KestruneAudioProcessor other;
    std::unique_ptr<juce::AudioProcessorEditor> otherEditor { other.createEditor() };
    auto& otherBar = static_cast<KestruneAudioProcessorEditor&> (*otherEditor).getPresetBar();
    const auto* entry = findEntry (otherBar, "My Bass");
    ASSERT_NE (entry, nullptr);
    ASSERT_TRUE (entry->isUsers);

    otherBar.load (*entry);
    EXPECT_TRUE (sameValues (other.currentValues(), saved));
    EXPECT_EQ (otherBar.getShownName(), "My Bass");

    // A saved project names the preset and shows it again, unedited.
    juce::MemoryBlock project;
    other.getStateInformation (project);
    KestruneAudioProcessor reopened;
    reopened.setStateInformation (project.getData(), (int) project.getSize());
    std::unique_ptr<juce::AudioProcessorEditor> reopenedEditor { reopened.createEditor() };
    EXPECT_EQ (static_cast<KestruneAudioProcessorEditor&> (*reopenedEditor).getPresetBar().getShownName(), "My Bass");

    otherBar.remove (*entry);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (findEntry (otherBar, "My Bass"), nullptr);
    EXPECT_EQ (otherBar.getShownName(), "No preset");
}

TEST_F (PresetBarTest, AnUnwritableFolderOrADamagedFileIsToldInTheWindowWithNothingChanged)
{
    auto& window = open();
    auto& bar = window.getPresetBar();

    // The user's folder cannot be made where a file stands in its way (root writes anywhere else).
    ASSERT_TRUE (home.getChildFile (".vst3").replaceWithText ("in the way"));
    bar.saveAs ("Kept");
    EXPECT_TRUE (window.getNotice().startsWith ("Cannot save \"Kept\"")) << window.getNotice();
    EXPECT_EQ (bar.getShownName(), "No preset");
    ASSERT_TRUE (home.getChildFile (".vst3").deleteFile());

    EXPECT_TRUE (savePicture (snapshot (window), "preset-notice.png"));

    for (const auto* name : { "", "a/b", factoryPresets[2].name })
    {
        bar.saveAs (name);
        EXPECT_TRUE (window.getNotice().isNotEmpty()) << name;
        EXPECT_EQ (PresetFolders::user().getNumberOfChildFiles (juce::File::findFiles), 0) << name;
    }

    // A preset of this plug-in whose state is damaged is listed, and refused when loaded;
    // bytes that are no preset at all are not listed.
    const auto folder = PresetFolders::user();
    ASSERT_TRUE ((PresetFile { juce::MemoryBlock ("VC2!junk", 8), "Broken", {} }).write (folder.getChildFile ("Broken.vstpreset")).wasOk());
    ASSERT_TRUE (folder.getChildFile ("Junk.vstpreset").replaceWithText ("junk"));
    bar.readFolders();
    EXPECT_EQ (findEntry (bar, "Junk"), nullptr);
    const auto* broken = findEntry (bar, "Broken");
    ASSERT_NE (broken, nullptr);

    setPlainValue (driveID, 2.0f);
    const auto before = processor.currentValues();
    bar.load (*broken);
    EXPECT_TRUE (window.getNotice().startsWith ("Cannot load \"Broken\"")) << window.getNotice();
    EXPECT_EQ (processor.currentValues(), before);
    EXPECT_EQ (bar.getShownName(), "No preset");

    // A file gone since the menu was read is told as well.
    const auto entry = *broken;
    ASSERT_TRUE (entry.file.deleteFile());
    bar.load (entry);
    EXPECT_TRUE (window.getNotice().contains ("no such preset file")) << window.getNotice();
}
