/*
 * Opens the editor as a host would and checks it from outside. The window must be a fixed 800 by
 * 400 without a resize corner, and each console type must show its skin's disc colour at the disc
 * centres. Skins must stay sharp at scale 2, and a type change made off the message thread must
 * repaint the window on screen. Two windows must draw the same pixels when one closes or a third
 * opens. The skin snapshots are written as PNG files to the snapshot folder.
 */
#include "EditorTest.h"
#include <thread>

// The window as a host shows it: its size, its skin per console type, its repaints.
TEST_F (EditorTest, WindowIsAFixed800By400)
{
    const auto editor = openEditor();

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 400));
    EXPECT_FALSE (editor->isResizable());

    // isResizable alone would miss a corner component added as a child, so each child is checked.
    for (auto* child : editor->getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);

    const auto image = snapshot (*editor);
    EXPECT_EQ (image.getWidth(), 800);
    EXPECT_EQ (image.getHeight(), 400);
}

TEST_F (EditorTest, EachTypeShowsItsSkinUnderTheControls)
{
    setShowcaseValues();
    const juce::File folder { MORVANE_SNAPSHOT_DIR };
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& skin : skins)
    {
        SCOPED_TRACE (skin.letter);
        // The type is set before the editor opens, so each window starts with that skin.
        setPlainValue (typeID, (float) skin.type);
        const auto editor = openEditor();
        const auto image = snapshot (*editor);

        for (const auto& disc : discs)
            EXPECT_TRUE (coloursMatch (image.getPixelAt (disc.centre.x, disc.centre.y), skin.discColour)) << disc.name;

        const auto file = folder.getChildFile (juce::String ("editor") + skin.letter + ".png");
        file.deleteFile();
        juce::FileOutputStream stream { file };
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
}

TEST_F (EditorTest, SkinsAreSharpAtScale2)
{
    setPlainValue (typeID, 2.0f);
    const auto editor = openEditor();
    // At scale 2 the disc centres are doubled, and type 2 must show skinA's disc colour.
    const auto image = snapshot (*editor, 2.0f);

    ASSERT_EQ (image.getWidth(), 1600);
    ASSERT_EQ (image.getHeight(), 800);

    for (const auto& disc : discs)
        EXPECT_TRUE (coloursMatch (image.getPixelAt (disc.centre.x * 2, disc.centre.y * 2), skinA.discColour)) << disc.name;

    EXPECT_EQ (blurredTitlePixels (image, skinA), 0);
}

TEST_F (EditorTest, HostAutomationOfTypeRepaintsTheWindowOnScreen)
{
    setPlainValue (typeID, 2.0f);
    const auto editor = openEditor();
    ignoreXErrors();
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    // Screen pixels are read through the native window handle, and positions are multiplied by the
    // platform scale factor because the screen may be scaled.
    const auto window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto scale = peer->getPlatformScaleFactor();

    const auto screenShows = [&] (juce::Point<int> position, const Skin& skin) {
        const auto pixel = readWindowPixel (window, juce::roundToInt (position.x * scale), juce::roundToInt (position.y * scale));
        return pixel.has_value() && coloursMatch (juce::Colour (0xff000000 | *pixel), skin.discColour);
    };

    ASSERT_TRUE (deliverMessagesUntil ([&] { return screenShows (driveDisc, skinA); }));

    // Automation arrives on the host's audio thread, not the message thread.
    std::thread ([this] { setPlainValue (typeID, 3.0f); }).join();

    // Messages are delivered until both the drive and type discs show skinW on screen, and then
    // the editor's own snapshot must agree.
    EXPECT_TRUE (deliverMessagesUntil ([&] { return screenShows (driveDisc, skinW) && screenShows (typeDisc, skinW); }));
    EXPECT_TRUE (coloursMatch (snapshot (*editor).getPixelAt (driveDisc.x, driveDisc.y), skinW.discColour));
}

TEST_F (EditorTest, TwoWindowsLookAlikeAndOutliveEachOther)
{
    setPlainValue (driveID, 8.0f);
    auto first = openEditor();
    const auto second = openEditor();
    const auto before = snapshot (*second);

    // After the first window closes, the second must draw as before and a freshly opened third
    // must draw the same; a pixel that differs in either comparison counts once.
    first.reset();
    const auto afterClosingOne = snapshot (*second);
    const auto reopened = snapshot (*openEditor());

    auto differences = 0;

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != afterClosingOne.getPixelAt (x, y)
                || before.getPixelAt (x, y) != reopened.getPixelAt (x, y))
                ++differences;

    EXPECT_EQ (differences, 0);
}
