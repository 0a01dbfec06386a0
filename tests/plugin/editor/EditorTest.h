/*
 * Shared fixture and helpers for the editor tests. Geometry is read from WindowLayout (disc
 * centres, control bounds and calm areas), the skins' colours and images come from embedded binary
 * data, and pixel predicates judge rendered snapshots. EditorTest extends ProcessorTest, so each
 * test owns a processor, opens its editor as a host would, and drives it with synthesised mouse
 * events, text typed into value labels and message-loop delivery. The namespace-scope constants
 * are computed from WindowLayout during static initialisation, before any test runs.
 */
#pragma once

#include "ProcessorTest.h"
#include "PluginEditor.h"
#include "ScreenPixel.h"
#include "MessageLoop.h"
#include "WindowLayout.h"
#include <BinaryData.h>

namespace editor_test
{
// A knob's id paired with its rounded disc centre, as collected by knobDiscs.
struct Disc
{
    const char* name;
    juce::Point<int> centre;
};

/** Where the skins print a knob's disc, to the nearest window pixel. */
inline juce::Point<int> discCentre (const char* parameterID)
{
    // An unknown id yields the origin, so a misspelt id shows up as no control found there rather
    // than as a crash.
    const auto* control = WindowLayout::find (parameterID);
    return control != nullptr ? juce::Point<double> (control->discCentreX, control->discCentreY).roundToInt()
                              : juce::Point<int>();
}

inline std::vector<Disc> knobDiscs()
{
    std::vector<Disc> discs;

    // Only layout entries with hasDisc are kept, in layout order.
    for (const auto& control : WindowLayout::controls)
        if (control.hasDisc)
            discs.push_back ({ control.id, discCentre (control.id) });

    return discs;
}

inline juce::Rectangle<int> boundsOf (const char* parameterID)
{
    const auto* control = WindowLayout::find (parameterID);
    // bounds holds x, y, width and height, unlike calmArea, which holds two corners.
    return control != nullptr ? juce::Rectangle<int> (control->bounds[0], control->bounds[1], control->bounds[2], control->bounds[3])
                              : juce::Rectangle<int>();
}

/** The area, x0 y0 x1 y1 in the layout, where the skin keeps its smoke out. */
inline juce::Rectangle<int> calmAreaOf (const char* parameterID)
{
    const auto* control = WindowLayout::find (parameterID);
    return control != nullptr ? juce::Rectangle<int>::leftTopRightBottom (control->calmArea[0], control->calmArea[1],
                                                                          control->calmArea[2], control->calmArea[3])
                              : juce::Rectangle<int>();
}

// An id missing from the layout gives the origin or an empty rectangle here.
const auto discs = knobDiscs();
const auto driveDisc = discCentre ("drive");
const auto typeDisc = discCentre ("type");
const auto mixDisc = discCentre ("mix");
const auto dropdownArea = boundsOf ("channel");

struct Skin
{
    int type;
    const char* letter;
    juce::uint32 discColour;
    const char* data;
    int size;
    const char* file;
};

// Each entry's type equals its position in the array, so skins can be indexed by the type
// parameter's value, as the skinS, skinA and skinW references rely on.
const Skin skins[] {
    { 0, "S", 0xff00bdbd, BinaryData::skinS_png, BinaryData::skinS_pngSize, "skinS.png" },
    { 1, "N", 0xffd4862b, BinaryData::skinN_png, BinaryData::skinN_pngSize, "skinN.png" },
    { 2, "A", 0xffdd5267, BinaryData::skinA_png, BinaryData::skinA_pngSize, "skinA.png" },
    { 3, "W", 0xff4249dd, BinaryData::skinW_png, BinaryData::skinW_pngSize, "skinW.png" },
    { 4, "T", 0xff9f9f9f, BinaryData::skinT_png, BinaryData::skinT_pngSize, "skinT.png" },
};

inline const auto& skinS = skins[0];
inline const auto& skinA = skins[2];
inline const auto& skinW = skins[3];

// Returns an AssertionResult so that a failed EXPECT prints both colours. Every ARGB channel,
// alpha included, may differ by the tolerance: with the default of 3, a red of 187 against 189
// passes and 185 does not.
inline testing::AssertionResult coloursMatch (juce::Colour actual, juce::uint32 expectedArgb, int tolerance = 3)
{
    const juce::Colour expected { expectedArgb };
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << actual.toDisplayString (true) << " where "
                                       << expected.toDisplayString (true) << " was expected";
}

// isWhite and isDark ignore alpha and leave a wide middle band between them, so a pixel can be
// neither.
inline bool isWhite (juce::Colour c)
{
    return c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235;
}

inline bool isDark (juce::Colour c)
{
    return c.getRed() < 80 && c.getGreen() < 80 && c.getBlue() < 80;
}

/** Pixels across the title, outside the controls, that are not the skin's own pixel: an
    image of the window at twice the layout's size shows every skin pixel unblurred. */
inline int blurredTitlePixels (const juce::Image& image, const Skin& skin)
{
    // Skin image pixels are read at the same coordinates as the window image, so the image passed
    // in must be the double-scale one. The band checked is the top 120 rows across 1600 columns.
    const auto skinImage = juce::ImageCache::getFromMemory (skin.data, skin.size);
    // Image coordinates are halved before testing against layout bounds, because the image is at
    // twice the layout's scale.
    const auto onAControl = [] (int x, int y) {
        return std::any_of (WindowLayout::controls.begin(), WindowLayout::controls.end(),
                            [x, y] (const auto& control) { return boundsOf (control.id).contains (x / 2, y / 2); });
    };
    auto mismatches = 0;

    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 1600; ++x)
            if (! onAControl (x, y) && ! coloursMatch (image.getPixelAt (x, y), skinImage.getPixelAt (x, y).getARGB(), 1))
                ++mismatches;

    return mismatches;
}

/** Runs the message loop until the condition holds or a generous limit passes. */
template <typename Condition>
bool deliverMessagesUntil (Condition&& condition)
{
    // The deadline is 10 seconds on the millisecond counter.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 10000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;

        // One queued message is dispatched per pass; when none was waiting, the loop sleeps a
        // millisecond instead of spinning.
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}
}

using namespace editor_test;

class EditorTest : public ProcessorTest
{
protected:
    // The window's settings go to a home of the test's own, never to the user's, so that
    // a size chosen on this machine neither changes the pictures nor is changed by them.
    const juce::File home = juce::File::createTempFile ("morvane-editor-home");
    // Captured when the fixture is constructed, before SetUp replaces it, so TearDown can restore
    // it.
    const juce::String realHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    void SetUp() override
    {
        // createTempFile only picks a name, so the directory is made here; if that fails, the test
        // stops before HOME is changed.
        ASSERT_TRUE (home.createDirectory());
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("HOME", realHome.toRawUTF8(), 1);
        // The temporary home, and anything the editor saved into it, is removed only after HOME
        // points back to the real one.
        home.deleteRecursively();
    }

    std::unique_ptr<juce::AudioProcessorEditor> openEditor()
    {
        // The caller owns the editor. It is destroyed when the test body's scope ends, before the
        // fixture's processor.
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
        editor->setVisible (true); // as a host shows it
        return editor;
    }

    static juce::Image snapshot (juce::Component& editor, float scale = 1.0f)
    {
        // Includes child components; a scale of 2 gives an image twice the window's size in each
        // direction.
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    }

    /** Writes a picture among the snapshots, for a look by hand. */
    static testing::AssertionResult savePicture (const juce::Image& image, const juce::String& fileName)
    {
        // MORVANE_SNAPSHOT_DIR comes from the build. An existing picture is deleted first because
        // FileOutputStream appends to an existing file.
        const juce::File folder { MORVANE_SNAPSHOT_DIR };
        const auto picture = folder.getChildFile (fileName);

        if (! folder.createDirectory() || (picture.exists() && ! picture.deleteFile()))
            return testing::AssertionFailure() << "cannot write " << picture.getFullPathName();

        juce::FileOutputStream stream { picture };
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream)
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure() << "cannot write " << picture.getFullPathName();
    }

    /** The control a click at this window position lands on. */
    template <typename Control>
    static Control* controlAt (juce::Component& editor, juce::Point<int> position)
    {
        // Stops before the editor itself and returns the first ancestor of the requested type, so
        // a click on a knob's label still finds the knob.
        for (auto* c = editor.getComponentAt (position); c != nullptr && c != &editor; c = c->getParentComponent())
            if (auto* control = dynamic_cast<Control*> (c))
                return control;

        return nullptr;
    }

    /** The point a knob turns about, in window pixels. */
    static juce::Point<int> rotaryCentre (juce::Component& editor, juce::Slider& knob)
    {
        // The look-and-feel's slider layout gives the rotary area inside the slider; its centre,
        // converted to window pixels, is where the knob is drawn to turn.
        const auto layout = knob.getLookAndFeel().getSliderLayout (knob);
        return editor.getLocalPoint (&knob, layout.sliderBounds.getCentre());
    }

    static juce::Label* childLabel (juce::Component& control)
    {
        // Only direct children are searched, and the first Label found wins.
        for (auto* child : control.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    static juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                        juce::Point<float> downPosition, int clicks)
    {
        const auto now = juce::Time::getCurrentTime();
        // Left button held, default pressure, zero orientation, rotation and tilt, and both
        // timestamps equal. The event counts as dragged only when position differs from the down
        // position.
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, downPosition, now, clicks, position != downPosition };
    }

    static void typeInto (juce::Slider& slider, const juce::String& text)
    {
        // A fatal gtest assertion in a void helper returns from typeInto only, not from the
        // calling test.
        auto* box = childLabel (slider);
        ASSERT_NE (box, nullptr);
        // The label's editor is opened, its whole text replaced and Return pressed, committing the
        // edit as a user would. The messages that follow are delivered so the parameter change
        // lands before the caller checks it.
        box->showEditor();
        auto* textEditor = box->getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->selectAll();
        textEditor->insertTextAtCaret (text);
        textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        deliverPendingMessages();
    }

    // Moves several parameters to fixed values and leaves type alone, so the caller chooses the
    // skin.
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
