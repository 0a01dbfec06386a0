/*
 * Drives the editor's own background menu the way a user does, then checks the outcome. At 100,
 * 125, 150 and 200 per cent the window is 8 by 4 pixels per percent, and every control sits at its
 * scaled layout bounds. The picture must equal the designed window rendered at the same scale
 * factor. The chosen size goes to a settings file under the test home, not into the processor
 * state, so another instance opens at it. A value the menu does not offer falls back to 800 wide.
 */
#include "EditorTest.h"

// The window at the sizes its background menu offers, and the choice kept per machine.
class WindowSizeTest : public EditorTest
{
protected:
    /** Picks a size from the window's own menu, as the user does. */
    static void choose (juce::AudioProcessorEditor& editor, int percent)
    {
        // The menu is built fresh on each call, so its items and ticks follow the editor's current
        // size; every item whose text is the percentage followed by " %" has its action run.
        auto menu = dynamic_cast<KestruneAudioProcessorEditor&> (editor).createBackgroundMenu();
        auto chosen = false;

        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
        {
            if (item.getItem().text == juce::String (percent) + " %")
            {
                item.getItem().action();
                chosen = true;
            }
        }

        // Reports the percentage when no item matched, so a size missing from the menu fails
        // instead of being skipped.
        EXPECT_TRUE (chosen) << percent;
    }

    static juce::StringArray tickedItems (juce::AudioProcessorEditor& editor)
    {
        // Only ticked items ending in " %" are collected and other menu entries are ignored, so a
        // single entry means exactly one size is ticked.
        auto menu = dynamic_cast<KestruneAudioProcessorEditor&> (editor).createBackgroundMenu();
        juce::StringArray ticked;

        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            if (item.getItem().isTicked && item.getItem().text.endsWith (" %"))
                ticked.add (item.getItem().text);

        return ticked;
    }

    /** A click at each control's scaled centre lands on that control, which has the scaled bounds. */
    static void expectControlsWhereTheLayoutPutsThem (juce::AudioProcessorEditor& editor, float scale)
    {
        for (const auto& control : WindowLayout::controls)
        {
            const auto expected = boundsOf (control.id).toFloat() * scale;
            // The click goes to the rounded centre of the scaled bounds: a control at (10, 10, 20,
            // 20) at 125 % is expected at (12.5, 12.5, 25, 25) and is clicked at (25, 25).
            auto* component = controlAt<juce::Component> (editor, expected.getCentre().roundToInt());
            ASSERT_NE (component, nullptr) << control.id;

            // The hit can land on a child, such as a slider's text box, so the walk climbs parents
            // until it reaches one of the four control kinds; running out of parents fails the
            // next assertion.
            while (component != nullptr && dynamic_cast<juce::Slider*> (component) == nullptr
                   && dynamic_cast<juce::ComboBox*> (component) == nullptr && dynamic_cast<PresetBar*> (component) == nullptr
                   && dynamic_cast<juce::TextButton*> (component) == nullptr)
                component = component->getParentComponent();

            ASSERT_NE (component, nullptr) << control.id;

            // A button or box inside the preset bar stands for the whole bar, so the bar's bounds
            // are compared with the layout's.
            if (auto* bar = component->findParentComponentOfClass<PresetBar>())
                component = bar;

            EXPECT_EQ (editor.getLocalArea (component, component->getLocalBounds().toFloat()), expected) << control.id;
        }
    }

    // Counts pixels whose colours differ beyond a tolerance of 2; both images are read over the
    // first image's size, so callers check the bounds first.
    static int differentPixels (const juce::Image& image, const juce::Image& expected)
    {
        auto count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! coloursMatch (image.getPixelAt (x, y), expected.getPixelAt (x, y).getARGB(), 2))
                    ++count;

        return count;
    }
};

TEST_F (WindowSizeTest, EachSizeDrawsTheLayoutAsAHostScaleFactorWould)
{
    setShowcaseValues();
    setPlainValue (typeID, 2.0f);
    const auto reference = openEditor();
    const juce::File folder { MORVANE_SNAPSHOT_DIR };
    ASSERT_TRUE (folder.createDirectory());

    for (const auto percent : { 100, 125, 150, 200 })
    {
        SCOPED_TRACE (percent);
        const auto scale = (float) percent / 100.0f;
        const auto editor = openEditor();
        choose (*editor, percent);

        // 8 and 4 pixels per percent give 800 by 400 at 100 % and 1000 by 500 at 125 %.
        ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 8 * percent, 4 * percent));
        EXPECT_FALSE (editor->isResizable());

        // Every control where the layout puts it, scaled: a click lands on it there.
        ASSERT_NO_FATAL_FAILURE (expectControlsWhereTheLayoutPutsThem (*editor, scale));

        // The same picture a host's scale factor gives the designed window: skin, knobs and text.
        const auto image = snapshot (*editor);
        // The reference editor stays at the designed size and is rendered with the scale factor,
        // as a host scaling the window would show it.
        const auto hostScaled = snapshot (*reference, scale);
        ASSERT_EQ (image.getBounds(), hostScaled.getBounds());
        EXPECT_EQ (differentPixels (image, hostScaled), 0);

        if (percent == 200)
        {
            // Only the 200 % picture is checked for blurred title pixels against skinA and written
            // as a PNG, replacing any earlier file of that name.
            EXPECT_EQ (blurredTitlePixels (image, skinA), 0);
            const auto file = folder.getChildFile ("editor-200.png");
            file.deleteFile();
            juce::FileOutputStream stream { file };
            ASSERT_TRUE (stream.openedOk());
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
        }
    }
}

TEST_F (WindowSizeTest, TheChoiceIsRememberedPerMachineNotInTheState)
{
    juce::MemoryBlock stateBefore, stateAfter;
    processor.getStateInformation (stateBefore);

    {
        const auto editor = openEditor();
        // With no saved choice the menu ticks 100 %.
        EXPECT_EQ (tickedItems (*editor), juce::StringArray ("100 %"));
        choose (*editor, 150);
        EXPECT_EQ (editor->getWidth(), 1200);
        EXPECT_EQ (tickedItems (*editor), juce::StringArray ("150 %"));
    }

    processor.getStateInformation (stateAfter);
    // Choosing a size leaves the processor state byte for byte as it was.
    EXPECT_EQ (stateAfter, stateBefore);

    // Another instance, as in another project, opens at the chosen size.
    KestruneAudioProcessor another;
    const std::unique_ptr<juce::AudioProcessorEditor> editor { another.createEditor() };
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1200, 600));
    // The setting lives in a file under the test's home folder, which every instance on the
    // machine reads.
    EXPECT_TRUE (WindowScale::getSettingsFile().isAChildOf (home));

    // A settings file edited by hand to a size not offered opens the designed size.
    const auto settings = WindowScale::getSettingsFile();
    // Replacing the quoted 150 with 333 leaves a value the menu does not offer, so the next editor
    // opens 800 wide.
    ASSERT_TRUE (settings.replaceWithText (settings.loadFileAsString().replace ("\"150\"", "\"333\"")));
    EXPECT_EQ (std::unique_ptr<juce::AudioProcessorEditor> (another.createEditor())->getWidth(), 800);
}

TEST_F (WindowSizeTest, ARightClickOnTheBackgroundOpensTheSizeMenu)
{
    const auto editor = openEditor();
    ignoreXErrors(); // the menu opens a window of its own
    const juce::Point<float> background { 400.0f, 20.0f };
    // (400, 20) must hit the editor itself rather than a control. dismissAllActiveMenus returns
    // true only if a menu was open, so it both proves the right-button mouseDown opened one and
    // closes it.
    ASSERT_EQ (editor->getComponentAt (background.toInt()), editor.get());

    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent rightClick { juce::Desktop::getInstance().getMainMouseSource(), background,
                                        juce::ModifierKeys::rightButtonModifier, juce::MouseInputSource::defaultPressure,
                                        0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), now, background, now, 1, false };
    editor->mouseDown (rightClick);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}
