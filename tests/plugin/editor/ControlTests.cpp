/*
 * Tests the editor's controls from the outside. Each control is found by hit-testing a window
 * point taken from WindowLayout: a knob's disc centre, or the centre of the channel drop-down's
 * bounds. It is then checked against the layout's geometry, its rendered pixels and the fixture
 * processor's parameters. Values go in through setPlainValue or through synthesised mouse and
 * keyboard input, and come back through plainValue, the knob itself or its child label. In several
 * loops one case leaves a parameter where the next case finds it, so those loops set a start value
 * or reset to the default before moving on.
 */
#include "EditorTest.h"
#include <thread>

// The drop-down and the six knobs: where they sit, how they look and what they set.
TEST_F (EditorTest, ControlsSitOnTheirDiscsAndDriveTheirParameters)
{
    // One knob to check: a plain (unnormalised) value that the knob must report after
    // setPlainValue.
    struct Case
    {
        const char* parameterID;
        float value;
    };

    const Case cases[] {
        { "drive", 6.0f },
        { "type", 4.0f },
        { "noise", 25.0f },
        { "output", -12.0f },
        { "oversample", 3.0f },
        { "mix", 40.0f },
    };

    const auto editor = openEditor();

    // controlAt walks up from the deepest component under the point, so this finds the ComboBox
    // even when the point lands on its child label.
    auto* box = controlAt<juce::ComboBox> (*editor, dropdownArea.getCentre());
    ASSERT_NE (box, nullptr);
    // The box fills exactly the calm area the layout gives the channel entry, so bounds and calm
    // area must agree to the pixel.
    EXPECT_EQ (box->getBounds(), calmAreaOf ("channel"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterID);
        const auto disc = discCentre (c.parameterID);
        // The knob is located by its printed disc centre, so a knob placed off its disc fails here
        // with a null pointer rather than with a wrong value.
        auto* knob = controlAt<juce::Slider> (*editor, disc);
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);

        // The skin is drawn around the controls: the knob turns about its disc's centre
        // and writes its value where the skin keeps calm.
        EXPECT_LE (rotaryCentre (*editor, *knob).getDistanceFrom (disc), 1);

        // The value box is the knob's first Label child; its area is converted into window pixels
        // because the layout's calm areas are in window pixels.
        auto* valueBox = childLabel (*knob);
        ASSERT_NE (valueBox, nullptr);
        const auto valueArea = editor->getLocalArea (valueBox, valueBox->getLocalBounds());
        // One pixel of slack around the calm area allows for rounding of the layout's coordinates.
        EXPECT_TRUE (calmAreaOf (c.parameterID).expanded (1).contains (valueArea)) << valueArea.toString();
        // A click on the value box must still resolve to this same knob, so no other control may
        // cover the label.
        EXPECT_EQ (controlAt<juce::Slider> (*editor, valueArea.getCentre()), knob);

        // No pending messages are delivered before the check that follows, so the knob must follow
        // the parameter synchronously.
        setPlainValue (c.parameterID, c.value);
        EXPECT_EQ (knob->getValue(), c.value);
    }
}

TEST_F (EditorTest, DraggingUpTurnsAKnobAcrossItsRangeIn250Pixels)
{
    // dragUp is in window pixels, and a negative value drags downwards; expected is the plain
    // value after a drag that starts from the parameter's default.
    struct Case
    {
        const char* parameterID;
        float dragUp;
        float expected;
    };

    // Worked example: the cases imply drive spans 0 to 12 from a default of 0, so 125 pixels (half
    // of 250) gives 6, and 400 pixels runs past the top and stays at 12. Mix starts at its default
    // of 100, and 125 pixels down takes half of its 0 to 100 range off, leaving 50.
    const Case cases[] {
        { "drive", 125.0f, 6.0f },
        { "drive", 400.0f, 12.0f },
        { "type", 125.0f, 2.0f },
        { "mix", -125.0f, 50.0f },
    };

    const auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterID) + " " + juce::String (c.dragUp));
        auto* knob = controlAt<juce::Slider> (*editor, discCentre (c.parameterID));
        ASSERT_NE (knob, nullptr);

        // The drag starts at the disc centre converted into the knob's own coordinates, since the
        // slider's mouse handlers read positions relative to the knob.
        const auto start = knob->getLocalPoint (editor.get(), discCentre (c.parameterID)).toFloat();
        // Window y grows downward, so a positive dragUp moves the end point up.
        const auto end = start.translated (0.0f, -c.dragUp);
        // All three events carry the same down position, so the slider measures the whole movement
        // from the start point.
        knob->mouseDown (mouseEvent (*knob, start, start, 1));
        knob->mouseDrag (mouseEvent (*knob, end, start, 1));
        knob->mouseUp (mouseEvent (*knob, end, start, 1));

        EXPECT_FLOAT_EQ (plainValue (c.parameterID), c.expected);
        // getDefaultValue is normalised, hence the conversion to a plain value; resetting matters
        // because the next case may use the same parameter and expects to start at the default.
        setPlainValue (c.parameterID, parameter (c.parameterID).convertFrom0to1 (parameter (c.parameterID).getDefaultValue()));
    }
}

TEST_F (EditorTest, ValueBoxesShowTheParameterTextWithTheKnobsUnit)
{
    struct Case
    {
        const char* parameterID;
        float value;
        const char* text;
    };

    // Numeric parameters show two decimals and a unit, while type and oversample show a word or
    // letter, so the box must display the parameter's own text rather than the slider's number
    // formatting.
    const Case cases[] {
        { "drive", 3.5f, "3.50 dB" },
        { "type", 2.0f, "A" },
        { "type", 0.0f, "S" },
        { "noise", 12.34f, "12.34 %" },
        { "output", -6.0f, "-6.00 dB" },
        { "oversample", 0.0f, "OFF" },
        { "oversample", 4.0f, "16x" },
        { "mix", 100.0f, "100.00 %" },
    };

    const auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto* knob = controlAt<juce::Slider> (*editor, discCentre (c.parameterID));
        ASSERT_NE (knob, nullptr);
        auto* valueBox = childLabel (*knob);
        ASSERT_NE (valueBox, nullptr);

        setPlainValue (c.parameterID, c.value);
        EXPECT_EQ (valueBox->getText(), c.text);
    }
}

TEST_F (EditorTest, TextTypedIntoAValueBoxGoesThroughTheParameterText)
{
    struct Case
    {
        const char* parameterID;
        float startValue;
        const char* typed;
        float expected;
    };

    // In these cases the text conversion is case-sensitive: "w" and "16X" do not give W or 16x but
    // end at 0. They start from 2 so that this change is visible.
    const Case cases[] {
        { "type", 2.0f, "W", 3.0f },
        { "type", 2.0f, "w", 0.0f },
        { "type", 0.0f, "T", 4.0f },
        { "drive", 0.0f, "7.25 dB", 7.25f },
        { "drive", 0.0f, "3", 3.0f },
        { "oversample", 0.0f, "16x", 4.0f },
        { "oversample", 2.0f, "16X", 0.0f },
        { "mix", 100.0f, "25 %", 25.0f },
    };

    const auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterID) + " '" + c.typed + "'");
        // Each case sets its own start value, so its result does not depend on what the previous
        // case left behind.
        setPlainValue (c.parameterID, c.startValue);
        auto* knob = controlAt<juce::Slider> (*editor, discCentre (c.parameterID));
        ASSERT_NE (knob, nullptr);

        typeInto (*knob, c.typed);

        EXPECT_FLOAT_EQ (plainValue (c.parameterID), c.expected);
    }

    // Typed text must also reach the skin. After "W" the drive disc shows the W skin's colour, and
    // after "w" the type falls to 0 and the S skin returns.
    setPlainValue (typeID, 2.0f);
    auto* typeKnob = controlAt<juce::Slider> (*editor, typeDisc);
    ASSERT_NE (typeKnob, nullptr);

    typeInto (*typeKnob, "W");
    // Disc colours are compared within coloursMatch's default tolerance of 3 per channel.
    EXPECT_TRUE (coloursMatch (snapshot (*editor).getPixelAt (driveDisc.x, driveDisc.y), skinW.discColour));

    typeInto (*typeKnob, "w");
    EXPECT_TRUE (coloursMatch (snapshot (*editor).getPixelAt (driveDisc.x, driveDisc.y), skinS.discColour));
}

TEST_F (EditorTest, DoubleClickReturnsAKnobToItsDefault)
{
    struct Case
    {
        const char* parameterID;
        float startValue;
        float expected;
    };

    // Implied defaults are 100 for mix and 0 for drive, output and type; each start value differs
    // from its default, so a double click that does nothing fails.
    const Case cases[] {
        { "mix", 40.0f, 100.0f },
        { "drive", 6.0f, 0.0f },
        { "output", -20.0f, 0.0f },
        { "type", 3.0f, 0.0f },
    };

    const auto editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterID);
        setPlainValue (c.parameterID, c.startValue);
        auto* knob = controlAt<juce::Slider> (*editor, discCentre (c.parameterID));
        ASSERT_NE (knob, nullptr);

        const auto position = knob->getLocalPoint (editor.get(), discCentre (c.parameterID)).toFloat();
        // A click count of 2, with position equal to the down position, makes a double click with
        // no drag.
        knob->mouseDoubleClick (mouseEvent (*knob, position, position, 2));

        EXPECT_EQ (plainValue (c.parameterID), c.expected);
    }
}

TEST_F (EditorTest, ChannelBoxListsThePairsWithTheCurrentOneSelected)
{
    // The channel is set before the editor opens, so the box must preselect it while it is being
    // built.
    setPlainValue (channelID, 9.0f);
    const auto editor = openEditor();
    auto* box = controlAt<juce::ComboBox> (*editor, dropdownArea.getCentre());
    ASSERT_NE (box, nullptr);

    // getAllValueStrings gives the choice texts in index order. The box must list them in the same
    // order with item IDs one above the index, since a ComboBox reserves ID 0 for no selection.
    const auto choices = parameter (channelID).getAllValueStrings();
    ASSERT_EQ (box->getNumItems(), 36);

    for (int i = 0; i < 36; ++i)
    {
        EXPECT_EQ (box->getItemText (i), choices[i]);
        EXPECT_EQ (box->getItemId (i), i + 1);
    }

    // Value 9 is index 9, whose text "19 | 20 " keeps its trailing space, and the selected item ID
    // is 10.
    EXPECT_EQ (box->getItemText (9), "19 | 20 ");
    EXPECT_EQ (box->getSelectedId(), 10);
    EXPECT_EQ (box->getText(), "19 | 20 ");

    // The preselection's own notification arrives later and must not move the parameter.
    deliverPendingMessages();
    EXPECT_EQ (plainValue (channelID), 9.0f);
    EXPECT_EQ (box->getSelectedId(), 10);

    // ID 36, the last item, maps back to plain value 35.
    box->setSelectedId (36);
    deliverPendingMessages();
    EXPECT_EQ (plainValue (channelID), 35.0f);

    setPlainValue (channelID, 2.0f);
    // Value 2 shows "5 | 6", the third pair, and the box must update without any message delivery.
    EXPECT_EQ (box->getText(), "5 | 6");
}

TEST_F (EditorTest, ChannelBoxIsAWhiteBoxWithBlackCentredText)
{
    const auto editor = openEditor();
    auto* box = controlAt<juce::ComboBox> (*editor, dropdownArea.getCentre());
    ASSERT_NE (box, nullptr);
    auto* label = childLabel (*box);
    ASSERT_NE (label, nullptr);

    // Label bounds are relative to the box, and the font is 16 pixels high.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (12, 1, 130, 52));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 16.0f);
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);

    const auto image = snapshot (*editor);
    const auto boxCentreY = dropdownArea.getCentreY();
    // The box's first column is dark, while 6 pixels in is white fill, both at mid-height and near
    // the top.
    EXPECT_TRUE (isDark (image.getPixelAt (dropdownArea.getX(), boxCentreY)));
    EXPECT_TRUE (isWhite (image.getPixelAt (dropdownArea.getX() + 6, boxCentreY)));
    EXPECT_TRUE (isWhite (image.getPixelAt (dropdownArea.getX() + 6, dropdownArea.getY() + 6)));

    // The text "1 | 2" is drawn in black, centred in the label, and the arrow sits at the right.
    const auto darkPixelsIn = [&image] (juce::Rectangle<int> area) {
        // Counts isDark pixels row by row over an area given in window pixels, which matches the
        // scale-1 snapshot.
        auto count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += isDark (image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    };

    const auto labelArea = editor->getLocalArea (label, label->getLocalBounds());
    // A 40 by 20 area around the label's centre must hold text, meaning more than 10 dark pixels.
    EXPECT_GT (darkPixelsIn (labelArea.withSizeKeepingCentre (40, 20)), 10);
    // Trimming half the width plus 30 from the right keeps the leftmost 35 pixels of a 130-wide
    // label. With 2 pixels off the top and bottom, that strip must hold no text, so the text is
    // centred rather than left-aligned.
    EXPECT_EQ (darkPixelsIn (labelArea.withTrimmedRight (labelArea.getWidth() / 2 + 30).reduced (0, 2)), 0);
    // A strip 20 pixels wide, starting 30 pixels in from the box's right edge, must hold the
    // arrow.
    EXPECT_GT (darkPixelsIn ({ dropdownArea.getRight() - 30, dropdownArea.getY() + 2, 20, dropdownArea.getHeight() - 4 }), 10);
}

TEST_F (EditorTest, KnobsDrawOnlyAWhiteDotOnTheDisc)
{
    // radius is the distance from the rotary centre, in window pixels, at which the dot is sampled
    // for that knob.
    struct Case
    {
        const char* parameterID;
        float radius;
    };

    // The dot runs from lower left at the minimum to lower right at the maximum.
    const Case cases[] {
        { "drive", 61.0f },
        { "mix", 16.0f },
    };

    // Angles follow JUCE's convention, clockwise from twelve o'clock. 1.2π is 36 degrees past six
    // o'clock, on the lower left, and 2.8π wraps to 0.8π, on the lower right.
    const auto minimumAngle = 1.2f * juce::MathConstants<float>::pi;
    const auto maximumAngle = 2.8f * juce::MathConstants<float>::pi;
    const auto editor = openEditor();

    const auto pointAt = [&editor] (const Case& c, float angle) {
        auto* knob = controlAt<juce::Slider> (*editor, discCentre (c.parameterID));
        // A missing knob gives the origin instead of dereferencing null, so the pixel checks fail
        // rather than crash.
        const auto centre = knob != nullptr ? rotaryCentre (*editor, *knob).toFloat() : juce::Point<float>();
        return centre.getPointOnCircumference (c.radius, angle).roundToInt();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterID);
        auto& p = parameter (c.parameterID);
        const auto atMinimum = pointAt (c, minimumAngle);
        const auto atMaximum = pointAt (c, maximumAngle);
        // The top of the disc is never reached by the dot at either end, so it must show bare disc
        // colour, which shows that no arc or track is drawn.
        const auto arcTop = pointAt (c, 0.0f);

        // Normalised 0 and 1 put the knob at its two ends. Type stays at its default here, so the
        // disc shows the S skin's colour.
        p.setValueNotifyingHost (0.0f);
        auto image = snapshot (*editor);
        EXPECT_TRUE (isWhite (image.getPixelAt (atMinimum.x, atMinimum.y)));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (atMaximum.x, atMaximum.y), skinS.discColour));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (arcTop.x, arcTop.y), skinS.discColour));

        p.setValueNotifyingHost (1.0f);
        image = snapshot (*editor);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (atMinimum.x, atMinimum.y), skinS.discColour));
        EXPECT_TRUE (isWhite (image.getPixelAt (atMaximum.x, atMaximum.y)));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (arcTop.x, arcTop.y), skinS.discColour));
    }
}
