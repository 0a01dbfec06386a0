/*
 * Tests the plug-in editor by opening it from the fixture's processor, taking component snapshots
 * and checking pixels at known disc positions against each skin's disc colour. Controls are found
 * by hit-testing window positions, then driven with synthetic mouse events, typed text and
 * parameter changes set through the fixture. A hand-driven message loop (deliverMessagesUntil,
 * deliverPendingMessages) steps JUCE's system queue so that asynchronous repaints and
 * notifications land before a check reads them. One test also writes a PNG of each skin's window
 * to the snapshot folder. A separate suite checks that each embedded skin equals its resource file
 * and decodes to a 1600 by 800 image.
 */
#include "ProcessorFixture.h"
#include "PluginEditor.h"
#include "ScreenPixel.h"
#include <BinaryData.h>
#include <thread>

namespace juce::detail
{
    // JUCE's message loop step on Linux, the one its own plug-in wrappers drive.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // A named window position at the centre of one knob's printed disc, used both for pixel checks
    // and for hit-testing the knob.
    struct Disc
    {
        // Used only as the failure message, so a mismatch says which knob's disc was wrong.
        const char* name;
        // Window pixels at scale 1; tests that snapshot at scale 2 or read the skin PNG double
        // both coordinates.
        juce::Point<int> centre;
    };

    // Where the skins print the knob discs, in window pixels.
    const Disc discs[] {
        { "drive", { 137, 157 } },
        { "output", { 663, 157 } },
        { "type", { 85, 321 } },
        { "noise", { 188, 321 } },
        { "oversample", { 611, 321 } },
        { "mix", { 715, 321 } },
    };

    // Same points as the drive and type entries of discs, kept as named values for tests that need
    // one knob only.
    const juce::Point<int> driveDisc { 137, 157 };
    const juce::Point<int> typeDisc { 85, 321 };
    // The channel combo box's expected bounds in editor coordinates: its centre (401, 119) is
    // where tests hit-test to find the box, and the skin test doubles it to scan the matching skin
    // pixels.
    const juce::Rectangle<int> dropdownArea { 321, 92, 160, 54 };

    // Everything a test needs to know about one value of the Type parameter: its plain value, the
    // letter its value box shows, the ARGB colour its discs must show, the embedded PNG bytes and
    // the resource file those bytes came from.
    struct Skin
    {
        int type;
        const char* letter;
        // Compared with coloursMatch, so the value includes alpha.
        juce::uint32 discColour;
        const char* data;
        // An int because ImageCache::getFromMemory takes an int size; the resource test widens it
        // to int64 to compare with the file size.
        int size;
        const char* file;
    };

    // Listed in Type order, so skins[i].type equals i; the aliases below and the tests that set
    // Type by number depend on that order.
    const Skin skins[] {
        { 0, "S", 0xff00bdbd, BinaryData::skinS_png, BinaryData::skinS_pngSize, "skinS.png" },
        { 1, "N", 0xffd4862b, BinaryData::skinN_png, BinaryData::skinN_pngSize, "skinN.png" },
        { 2, "A", 0xffdd5267, BinaryData::skinA_png, BinaryData::skinA_pngSize, "skinA.png" },
        { 3, "W", 0xff4249dd, BinaryData::skinW_png, BinaryData::skinW_pngSize, "skinW.png" },
        { 4, "T", 0xff9f9f9f, BinaryData::skinT_png, BinaryData::skinT_pngSize, "skinT.png" },
    };

    // Aliases by position: index 0 is the skin for Type 0, index 2 for Type 2 and index 3 for Type
    // 3, matching the plain values the tests set.
    const auto& skinS = skins[0];
    const auto& skinA = skins[2];
    const auto& skinW = skins[3];

    // Passes when each of alpha, red, green and blue differs by no more than tolerance, inclusive;
    // for example a red of 0x10 against an expected 0x13 passes at the default 3 and fails at 0.
    // Returning an AssertionResult lets EXPECT_TRUE print both colours on failure.
    testing::AssertionResult coloursMatch (juce::Colour actual, juce::uint32 expectedArgb, int tolerance = 3)
    {
        const juce::Colour expected { expectedArgb };
        // The bytes are widened to int before subtracting so the absolute difference is taken on
        // signed values.
        const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };

        if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
            && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
            return testing::AssertionSuccess();

        // toDisplayString (true) includes the alpha byte, so a transparency mismatch shows in the
        // message.
        return testing::AssertionFailure() << actual.toDisplayString (true) << " where "
                                           << expected.toDisplayString (true) << " was expected";
    }

    // Alpha is ignored; all three colour channels must be above 235.
    bool isWhite (juce::Colour c)
    {
        return c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235;
    }

    // Alpha is ignored; all three colour channels must be below 80, which counts black text and
    // borders as dark.
    bool isDark (juce::Colour c)
    {
        return c.getRed() < 80 && c.getGreen() < 80 && c.getBlue() < 80;
    }

    /** Runs the message loop until the condition holds or a generous limit passes. */
    template <typename Condition>
    bool deliverMessagesUntil (Condition&& condition)
    {
        // Ten seconds on the millisecond counter, measured from the call.
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 10000;

        while (! condition())
        {
            // A timeout is reported as false rather than an assertion, so each caller chooses
            // ASSERT or EXPECT.
            if (juce::Time::getMillisecondCounter() > giveUpAt)
                return false;

            // When the dispatcher reports nothing dispatched, sleep a millisecond instead of
            // spinning, giving other threads and the window system time to post work.
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }

    // Dispatches until the system queue reports nothing pending; unlike deliverMessagesUntil it
    // does not wait for messages that other threads have yet to post.
    void deliverPendingMessages()
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }
}

// Adds editor helpers to the fixture that owns the processor and its parameter setters.
class EditorTest : public ProcessorTest
{
protected:
    // The caller owns the editor and destroys it with the returned pointer; it is not placed on
    // the desktop, so only the on-screen test gets a native window.
    std::unique_ptr<juce::AudioProcessorEditor> openEditor()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
        editor->setVisible (true); // as a host shows it
        return editor;
    }

    // The snapshot includes child components, and scale sets image pixels per window pixel, so
    // scale 2 of the 800 by 400 window gives 1600 by 800.
    static juce::Image snapshot (juce::Component& editor, float scale = 1.0f)
    {
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    }

    /** The control a click at this window position lands on. */
    template <typename Control>
    static Control* controlAt (juce::Component& editor, juce::Point<int> position)
    {
        // Starts at the deepest component under the point and climbs parents, stopping before the
        // editor itself, so a hit on a slider's text box label still returns the slider. Returns
        // null when no component of that type lies on the path.
        for (auto* c = editor.getComponentAt (position); c != nullptr && c != &editor; c = c->getParentComponent())
            if (auto* control = dynamic_cast<Control*> (c))
                return control;

        return nullptr;
    }

    // Looks at direct children only and returns the first Label, which for a slider is its value
    // box and for a combo box its text label; null when there is none.
    static juce::Label* childLabel (juce::Component& control)
    {
        for (auto* child : control.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    // The target is both the event and originating component, so positions are in its local
    // coordinates. The event time and mouse-down time are the same, clicks 2 makes a double click,
    // and the last argument marks the event as dragged whenever it has moved from the down
    // position.
    static juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                        juce::Point<float> downPosition, int clicks)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, downPosition, now, clicks, position != downPosition };
    }

    // Edits the slider's value box as a user would; the ASSERTs return early from this void helper
    // and fail the calling test.
    static void typeInto (juce::Slider& slider, const juce::String& text)
    {
        auto* box = childLabel (slider);
        ASSERT_NE (box, nullptr);
        // showEditor creates the TextEditor that getCurrentTextEditor returns next.
        box->showEditor();
        auto* textEditor = box->getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        // Selecting all first makes the typed text replace the shown value rather than join it.
        textEditor->selectAll();
        textEditor->insertTextAtCaret (text);
        // Return commits the text through the label to the slider.
        textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Lets any asynchronous update from the commit land before the caller reads the parameter
        // or snapshots.
        deliverPendingMessages();
    }

    // Non-default values for every parameter but Type, so the saved snapshots show the knobs
    // turned; channel 9 is the tenth pair in the list.
    void setShowcaseValues()
    {
        setPlainValue (channelID, 9.0f);
        setPlainValue (driveID, 4.5f);
        setPlainValue (noiseID, 12.0f);
        setPlainValue (outputID, -3.0f);
        setPlainValue (oversampleID, 1.0f);
        setPlainValue (mixID, 80.0f);
    }
};

//==============================================================================
TEST_F (EditorTest, WindowIsAFixed800By400)
{
    // Opened with default parameters.
    const auto editor = openEditor();

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 400));
    EXPECT_FALSE (editor->isResizable());

    // Checks every direct child, so no resizer corner may be attached.
    for (auto* child : editor->getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);

    const auto image = snapshot (*editor);
    EXPECT_EQ (image.getWidth(), 800);
    EXPECT_EQ (image.getHeight(), 400);
}

TEST_F (EditorTest, EachTypeShowsItsSkinUnderTheControls)
{
    // Set once; each skin below changes only Type.
    setShowcaseValues();
    const juce::File folder { MORVANE_SNAPSHOT_DIR };
    // createDirectory succeeds when the folder already exists, so reruns pass.
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& skin : skins)
    {
        SCOPED_TRACE (skin.letter);
        setPlainValue (typeID, (float) skin.type);
        // A fresh editor per skin shows that Type chosen before opening selects the skin.
        const auto editor = openEditor();
        const auto image = snapshot (*editor);

        // The disc centres must still show the skin's colour, so whatever the knobs draw must
        // leave each centre uncovered.
        for (const auto& disc : discs)
            EXPECT_TRUE (coloursMatch (image.getPixelAt (disc.centre.x, disc.centre.y), skin.discColour)) << disc.name;

        const auto file = folder.getChildFile (juce::String ("editor") + skin.letter + ".png");
        // Deleted first because a FileOutputStream opened on an existing file writes at its end,
        // which would leave older bytes in front.
        file.deleteFile();
        juce::FileOutputStream stream { file };
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
}

TEST_F (EditorTest, SkinsAreSharpAtScale2)
{
    // Type 2 selects skin A.
    setPlainValue (typeID, 2.0f);
    const auto editor = openEditor();
    const auto image = snapshot (*editor, 2.0f);

    // ASSERT because the pixel loops below index up to these sizes.
    ASSERT_EQ (image.getWidth(), 1600);
    ASSERT_EQ (image.getHeight(), 800);

    for (const auto& disc : discs)
        EXPECT_TRUE (coloursMatch (image.getPixelAt (disc.centre.x * 2, disc.centre.y * 2), skinA.discColour)) << disc.name;

    // Above the controls every device pixel is one skin pixel, unblurred.
    const auto skinImage = juce::ImageCache::getFromMemory (skinA.data, skinA.size);
    // At scale 2 one device pixel is one pixel of the 1600 by 800 skin, so the top 120 device rows
    // (60 window pixels, above every control) must equal the skin within 1 per channel.
    auto mismatches = 0;

    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 1600; ++x)
            if (! coloursMatch (image.getPixelAt (x, y), skinImage.getPixelAt (x, y).getARGB(), 1))
                ++mismatches;

    EXPECT_EQ (mismatches, 0);
}

// The only test that puts the editor in a real native window and reads what the screen shows.
TEST_F (EditorTest, HostAutomationOfTypeRepaintsTheWindowOnScreen)
{
    setPlainValue (typeID, 2.0f);
    const auto editor = openEditor();
    // Keeps X errors from the window system from ending the test process.
    ignoreXErrors();
    editor->setTopLeftPosition (0, 0);
    // Style flags 0 ask for a plain window without title bar or other decoration.
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer's native handle is taken as the X window id that readWindowPixel reads.
    const auto window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    // Converts window points to native pixels; at a scale of 2 the drive disc (137, 157) is read
    // at (274, 314).
    const auto scale = peer->getPlatformScaleFactor();

    const auto screenShows = [&] (juce::Point<int> position, const Skin& skin)
    {
        const auto pixel = readWindowPixel (window, juce::roundToInt (position.x * scale), juce::roundToInt (position.y * scale));
        // The read value is forced opaque before comparing, so only its colour bits decide; an
        // empty optional counts as not showing the skin yet.
        return pixel.has_value() && coloursMatch (juce::Colour (0xff000000 | *pixel), skin.discColour);
    };

    // Waits until skin A is actually on screen first, otherwise a later check could pass on a
    // window that was never repainted.
    ASSERT_TRUE (deliverMessagesUntil ([&] { return screenShows (driveDisc, skinA); }));

    // Automation arrives on the host's audio thread, not the message thread.
    std::thread ([this] { setPlainValue (typeID, 3.0f); }).join();

    // Checking both the drive disc and the type disc shows the whole window was repainted, not
    // only the area around the type knob.
    EXPECT_TRUE (deliverMessagesUntil ([&] { return screenShows (driveDisc, skinW) && screenShows (typeDisc, skinW); }));
    // The off-screen paint must agree with what the screen shows.
    EXPECT_TRUE (coloursMatch (snapshot (*editor).getPixelAt (driveDisc.x, driveDisc.y), skinW.discColour));
}

TEST_F (EditorTest, ControlsSitOnTheirDiscsAndDriveTheirParameters)
{
    struct Case
    {
        // Parameter ID passed to the fixture's setter.
        const char* parameterID;
        juce::Point<int> disc;
        // Expected slider bounds in editor coordinates.
        juce::Rectangle<int> bounds;
        // Expected value box area in editor coordinates; it spans the knob's top edge centred
        // across it, e.g. drive's 80-wide box starts at 52 + (170 - 80) / 2 = 97.
        juce::Rectangle<int> valueBox;
        // A non-default plain value that the slider must then show.
        float value;
    };

    const Case cases[] {
        { "drive", { 137, 157 }, { 52, 62, 170, 170 }, { 97, 62, 80, 20 }, 6.0f },
        { "type", { 85, 321 }, { 45, 271, 80, 80 }, { 45, 271, 80, 20 }, 4.0f },
        { "noise", { 188, 321 }, { 149, 271, 80, 80 }, { 149, 271, 80, 20 }, 25.0f },
        { "output", { 663, 157 }, { 578, 62, 170, 170 }, { 623, 62, 80, 20 }, -12.0f },
        { "oversample", { 611, 321 }, { 572, 271, 80, 80 }, { 572, 271, 80, 20 }, 3.0f },
        { "mix", { 715, 321 }, { 675, 271, 80, 80 }, { 675, 271, 80, 20 }, 40.0f },
    };

    const auto editor = openEditor();

    // Found by hit-testing, which also proves a click there lands on the box.
    auto* box = controlAt<juce::ComboBox> (*editor, dropdownArea.getCentre());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBounds(), dropdownArea);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterID);
        auto* knob = controlAt<juce::Slider> (*editor, c.disc);
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->getBounds(), c.bounds);
        // Every knob must turn by vertical drag, which the drag test relies on.
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);

        auto* valueBox = childLabel (*knob);
        ASSERT_NE (valueBox, nullptr);
        // getLocalArea moves the label's bounds out of the slider into editor coordinates so they
        // can be compared with the table.
        EXPECT_EQ (editor->getLocalArea (valueBox, valueBox->getLocalBounds()), c.valueBox);
        // A click on the value box must resolve to the same knob.
        EXPECT_EQ (controlAt<juce::Slider> (*editor, c.valueBox.getCentre()), knob);

        setPlainValue (c.parameterID, c.value);
        // Exact equality, so the slider's range is in plain parameter units and updates within the
        // setter's call.
        EXPECT_EQ (knob->getValue(), c.value);
    }
}

TEST_F (EditorTest, DraggingUpTurnsAKnobAcrossItsRangeIn250Pixels)
{
    // Each case drags from the disc centre straight up by dragUp pixels, negative meaning down,
    // starting from the parameter's default.
    struct Case
    {
        const char* parameterID;
        juce::Point<int> disc;
        float dragUp;
        float expected;
    };

    // 250 pixels cross a full range: drive from 0 goes 125 px to 6 of 12 and 400 px stops at 12,
    // type goes 125 px to 2 of 4, and mix dragged 125 px down from its default 100 lands on 50.
    const Case cases[] {
        { "drive", driveDisc, 125.0f, 6.0f },
        { "drive", driveDisc, 400.0f, 12.0f },
        { "type", typeDisc, 125.0f, 2.0f },
        { "mix", { 715, 321 }, -125.0f, 50.0f },
    };

    const auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterID) + " " + juce::String (c.dragUp));
        auto* knob = controlAt<juce::Slider> (*editor, c.disc);
        ASSERT_NE (knob, nullptr);

        // The disc point moved into the knob's own coordinates, as mouseEvent expects.
        const auto start = knob->getLocalPoint (editor.get(), c.disc).toFloat();
        const auto end = start.translated (0.0f, -c.dragUp);
        // The handlers are called directly on the slider, so no native mouse input is needed.
        knob->mouseDown (mouseEvent (*knob, start, start, 1));
        knob->mouseDrag (mouseEvent (*knob, end, start, 1));
        knob->mouseUp (mouseEvent (*knob, end, start, 1));

        // plainValue reads the parameter, so the drag must reach the parameter and not only the
        // slider.
        EXPECT_FLOAT_EQ (plainValue (c.parameterID), c.expected);
        // Returns the parameter to its default so the next case starts there; getDefaultValue is
        // normalised and convertFrom0to1 turns it into plain units, which matters because both
        // drive cases assume a start at 0.
        setPlainValue (c.parameterID, parameter (c.parameterID).convertFrom0to1 (parameter (c.parameterID).getDefaultValue()));
    }
}

TEST_F (EditorTest, ValueBoxesShowTheParameterTextWithTheKnobsUnit)
{
    struct Case
    {
        const char* parameterID;
        juce::Point<int> disc;
        float value;
        const char* text;
    };

    // Texts come from the parameters: two decimals with a unit for continuous knobs, the skin
    // letter for type, OFF or a factor for oversample.
    const Case cases[] {
        { "drive", driveDisc, 3.5f, "3.50 dB" },
        { "type", typeDisc, 2.0f, "A" },
        { "type", typeDisc, 0.0f, "S" },
        { "noise", { 188, 321 }, 12.34f, "12.34 %" },
        { "output", { 663, 157 }, -6.0f, "-6.00 dB" },
        { "oversample", { 611, 321 }, 0.0f, "OFF" },
        { "oversample", { 611, 321 }, 4.0f, "16x" },
        { "mix", { 715, 321 }, 100.0f, "100.00 %" },
    };

    const auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto* knob = controlAt<juce::Slider> (*editor, c.disc);
        ASSERT_NE (knob, nullptr);
        auto* valueBox = childLabel (*knob);
        ASSERT_NE (valueBox, nullptr);

        setPlainValue (c.parameterID, c.value);
        // Read straight after the setter with no message delivery, so the value box must update
        // within that call.
        EXPECT_EQ (valueBox->getText(), c.text);
    }
}

TEST_F (EditorTest, TextTypedIntoAValueBoxGoesThroughTheParameterText)
{
    struct Case
    {
        const char* parameterID;
        juce::Point<int> disc;
        float startValue;
        const char* typed;
        float expected;
    };

    // Case matters: starting at 2, "W" gives 3 but "w" gives 0, and "16X" gives 0 while "16x"
    // gives 4, so an unmatched text lands on 0 rather than keeping the start value. Drive takes a
    // bare number as well as one with its unit.
    const Case cases[] {
        { "type", typeDisc, 2.0f, "W", 3.0f },
        { "type", typeDisc, 2.0f, "w", 0.0f },
        { "type", typeDisc, 0.0f, "T", 4.0f },
        { "drive", driveDisc, 0.0f, "7.25 dB", 7.25f },
        { "drive", driveDisc, 0.0f, "3", 3.0f },
        { "oversample", { 611, 321 }, 0.0f, "16x", 4.0f },
        { "oversample", { 611, 321 }, 2.0f, "16X", 0.0f },
        { "mix", { 715, 321 }, 100.0f, "25 %", 25.0f },
    };

    const auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterID) + " '" + c.typed + "'");
        // The start value differs from the expected one in every case except "w", so each result
        // comes from the typed text.
        setPlainValue (c.parameterID, c.startValue);
        auto* knob = controlAt<juce::Slider> (*editor, c.disc);
        ASSERT_NE (knob, nullptr);

        typeInto (*knob, c.typed);

        EXPECT_FLOAT_EQ (plainValue (c.parameterID), c.expected);
    }

    // Typing must also change the skin, checked on the drive disc.
    setPlainValue (typeID, 2.0f);
    auto* typeKnob = controlAt<juce::Slider> (*editor, typeDisc);
    ASSERT_NE (typeKnob, nullptr);

    typeInto (*typeKnob, "W");
    EXPECT_TRUE (coloursMatch (snapshot (*editor).getPixelAt (driveDisc.x, driveDisc.y), skinW.discColour));

    // "w" sets type 0, so the window shows skin S.
    typeInto (*typeKnob, "w");
    EXPECT_TRUE (coloursMatch (snapshot (*editor).getPixelAt (driveDisc.x, driveDisc.y), skinS.discColour));
}

TEST_F (EditorTest, DoubleClickReturnsAKnobToItsDefault)
{
    struct Case
    {
        const char* parameterID;
        juce::Point<int> disc;
        float startValue;
        float expected;
    };

    // Defaults of 100 for mix and 0 for drive, output and type; each start value is different from
    // the default.
    const Case cases[] {
        { "mix", { 715, 321 }, 40.0f, 100.0f },
        { "drive", driveDisc, 6.0f, 0.0f },
        { "output", { 663, 157 }, -20.0f, 0.0f },
        { "type", typeDisc, 3.0f, 0.0f },
    };

    const auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterID);
        setPlainValue (c.parameterID, c.startValue);
        auto* knob = controlAt<juce::Slider> (*editor, c.disc);
        ASSERT_NE (knob, nullptr);

        const auto position = knob->getLocalPoint (editor.get(), c.disc).toFloat();
        // clicks 2 makes the event a double click.
        knob->mouseDoubleClick (mouseEvent (*knob, position, position, 2));

        // Exact equality, since a default lands on an exact value.
        EXPECT_EQ (plainValue (c.parameterID), c.expected);
    }
}

TEST_F (EditorTest, ChannelBoxListsThePairsWithTheCurrentOneSelected)
{
    // Plain value 9 is the tenth pair, which the box shows with id 10.
    setPlainValue (channelID, 9.0f);
    const auto editor = openEditor();
    auto* box = controlAt<juce::ComboBox> (*editor, dropdownArea.getCentre());
    ASSERT_NE (box, nullptr);

    // The box must list the parameter's own value strings, in the same order.
    const auto choices = parameter (channelID).getAllValueStrings();
    ASSERT_EQ (box->getNumItems(), 36);

    for (int i = 0; i < 36; ++i)
    {
        EXPECT_EQ (box->getItemText (i), choices[i]);
        // Ids run from 1 because a JUCE ComboBox uses id 0 for no selection.
        EXPECT_EQ (box->getItemId (i), i + 1);
    }

    // Item 9 carries a trailing space, so the box shows the parameter's text exactly as it is.
    EXPECT_EQ (box->getItemText (9), "19 | 20 ");
    EXPECT_EQ (box->getSelectedId(), 10);
    EXPECT_EQ (box->getText(), "19 | 20 ");

    // The preselection's own notification arrives later and must not move the parameter.
    deliverPendingMessages();
    EXPECT_EQ (plainValue (channelID), 9.0f);
    EXPECT_EQ (box->getSelectedId(), 10);

    // Id 36 is the last pair, plain value 35.
    box->setSelectedId (36);
    deliverPendingMessages();
    EXPECT_EQ (plainValue (channelID), 35.0f);

    // A parameter change must move the box: value 2 is the third pair.
    setPlainValue (channelID, 2.0f);
    EXPECT_EQ (box->getText(), "5 | 6");
}

TEST_F (EditorTest, ChannelBoxIsAWhiteBoxWithBlackCentredText)
{
    const auto editor = openEditor();
    auto* box = controlAt<juce::ComboBox> (*editor, dropdownArea.getCentre());
    ASSERT_NE (box, nullptr);
    auto* label = childLabel (*box);
    ASSERT_NE (label, nullptr);

    // In box coordinates: the box is 160 by 54, so the label leaves 12 pixels at the left and 18
    // at the right.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (12, 1, 130, 52));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 16.0f);
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);

    const auto image = snapshot (*editor);
    const auto boxCentreY = dropdownArea.getCentreY();
    // The box's left edge is dark and six pixels in is white, both at mid height and near the top
    // corner.
    EXPECT_TRUE (isDark (image.getPixelAt (dropdownArea.getX(), boxCentreY)));
    EXPECT_TRUE (isWhite (image.getPixelAt (dropdownArea.getX() + 6, boxCentreY)));
    EXPECT_TRUE (isWhite (image.getPixelAt (dropdownArea.getX() + 6, dropdownArea.getY() + 6)));

    // The text "1 | 2" is drawn in black, centred in the label, and the arrow sits at the right.
    const auto darkPixelsIn = [&image] (juce::Rectangle<int> area)
    {
        auto count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += isDark (image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    };

    // The label's area in editor coordinates: x 333 to 463, y 93 to 145.
    const auto labelArea = editor->getLocalArea (label, label->getLocalBounds());
    // Text in a 40 by 20 box at the label's centre.
    EXPECT_GT (darkPixelsIn (labelArea.withSizeKeepingCentre (40, 20)), 10);
    // Trimming 130 / 2 + 30 = 95 pixels from the right leaves the leftmost 35 pixels of the label,
    // which must hold no text, so the short text is centred rather than left-aligned.
    EXPECT_EQ (darkPixelsIn (labelArea.withTrimmedRight (labelArea.getWidth() / 2 + 30).reduced (0, 2)), 0);
    // A 20-pixel strip starting 30 pixels in from the box's right edge, x 451 to 471, must hold
    // the arrow.
    EXPECT_GT (darkPixelsIn ({ dropdownArea.getRight() - 30, dropdownArea.getY() + 2, 20, dropdownArea.getHeight() - 4 }), 10);
}

TEST_F (EditorTest, KnobsDrawOnlyAWhiteDotOnTheDisc)
{
    struct Case
    {
        const char* parameterID;
        juce::Point<int> disc;
        // Distance from the disc centre at which the dot is expected.
        float radius;
    };

    // The dot runs from lower left at the minimum to lower right at the maximum.
    const Case cases[] {
        { "drive", driveDisc, 61.0f },
        { "mix", { 715, 321 }, 16.0f },
    };

    // getPointOnCircumference measures the angle clockwise from twelve o'clock, so for drive
    // (radius 61) 1.2 pi gives about (101, 206), 2.8 pi about (173, 206) and 0 gives (137, 96).
    const auto pointAt = [] (const Case& c, float angle)
    {
        const auto centre = c.disc.toFloat();
        return centre.getPointOnCircumference (c.radius, angle).roundToInt();
    };

    // 1.2 pi and 2.8 pi (the same direction as 0.8 pi) place the dot below the centre on the left
    // and right.
    const auto minimumAngle = 1.2f * juce::MathConstants<float>::pi;
    const auto maximumAngle = 2.8f * juce::MathConstants<float>::pi;
    const auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterID);
        auto& p = parameter (c.parameterID);
        const auto atMinimum = pointAt (c, minimumAngle);
        const auto atMaximum = pointAt (c, maximumAngle);
        // The top of the travel, which the dot never reaches at either end, so any value arc drawn
        // along the travel would show there.
        const auto arcTop = pointAt (c, 0.0f);

        // Normalised 0, the parameter's minimum; the snapshot follows without message delivery, so
        // the knob must move within this call.
        p.setValueNotifyingHost (0.0f);
        auto image = snapshot (*editor);
        EXPECT_TRUE (isWhite (image.getPixelAt (atMinimum.x, atMinimum.y)));
        // Type stays at 0 throughout, so the undisturbed disc shows skin S's colour.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (atMaximum.x, atMaximum.y), skinS.discColour));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (arcTop.x, arcTop.y), skinS.discColour));

        p.setValueNotifyingHost (1.0f);
        image = snapshot (*editor);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (atMinimum.x, atMinimum.y), skinS.discColour));
        EXPECT_TRUE (isWhite (image.getPixelAt (atMaximum.x, atMaximum.y)));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (arcTop.x, arcTop.y), skinS.discColour));
    }
}

TEST_F (EditorTest, TwoWindowsLookAlikeAndOutliveEachOther)
{
    setPlainValue (driveID, 8.0f);
    auto first = openEditor();
    const auto second = openEditor();
    // Taken while both editors are open.
    const auto before = snapshot (*second);

    // Closing one editor must not change the other, which catches resources shared between editors
    // and freed with the first.
    first.reset();
    const auto afterClosingOne = snapshot (*second);
    // The third editor exists only for this statement; it is snapshotted before being destroyed.
    const auto reopened = snapshot (*openEditor());

    auto differences = 0;

    // Counts a pixel once if it differs in either later image; exact equality, no tolerance.
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != afterClosingOne.getPixelAt (x, y)
                || before.getPixelAt (x, y) != reopened.getPixelAt (x, y))
                ++differences;

    EXPECT_EQ (differences, 0);
}

//==============================================================================
TEST (EditorSkins, EachSkinIsItsFileAndDecodesToA1600By800OpaqueImage)
{
    // Without a fixture, JUCE's GUI support must be set up here before images can be decoded.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder { MORVANE_RESOURCES_DIR };

    for (const auto& skin : skins)
    {
        SCOPED_TRACE (skin.file);
        const auto file = folder.getChildFile (skin.file);
        // The embedded bytes must be the resource file itself: same size, then same contents.
        EXPECT_EQ ((juce::int64) skin.size, file.getSize());

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (bytes, juce::MemoryBlock (skin.data, (size_t) skin.size));

        // Decoded from the embedded bytes, the same data the editor uses.
        const auto image = juce::ImageCache::getFromMemory (skin.data, skin.size);
        ASSERT_EQ (image.getWidth(), 1600);
        ASSERT_EQ (image.getHeight(), 800);

        for (const auto& disc : discs)
            EXPECT_TRUE (coloursMatch (image.getPixelAt (disc.centre.x * 2, disc.centre.y * 2), skin.discColour, 0)) << disc.name;

        // Nothing but sky under the drop-down: no lettering, no artwork.
        auto notSky = 0;

        // Scans the drop-down area doubled into skin pixels.
        for (int y = dropdownArea.getY() * 2; y < dropdownArea.getBottom() * 2; ++y)
        {
            for (int x = dropdownArea.getX() * 2; x < dropdownArea.getRight() * 2; ++x)
            {
                const auto c = image.getPixelAt (x, y);

                // A pixel counts as sky only when opaque, blue at least 60 above red, blue no
                // lower than green and not white; (100, 150, 200) passes while (180, 180, 230)
                // fails because 230 is below 240.
                if (c.getAlpha() != 255 || c.getBlue() < c.getRed() + 60 || c.getBlue() < c.getGreen() || isWhite (c))
                    ++notSky;
            }
        }

        EXPECT_EQ (notSky, 0);
    }
}
