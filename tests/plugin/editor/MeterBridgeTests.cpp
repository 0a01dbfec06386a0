/*
 * Feeds the fixture's processor a stereo 1 kHz sine in 480-sample blocks at 48 kHz and updates the
 * editor's meter bridge after each block. The bridge's update is given a private clock advanced by
 * 10 ms per block, so needle motion runs on simulated time, not real time. Needle checks compare
 * getNeedleAngle with MeterBridge::angleFor and also look for dark pixels along the drawn needle
 * in a double-scale snapshot, using WindowLayout's pivot, needle length and face geometry.
 * prepareToPlay runs at the rate and block size playTone assumes before any tone is played.
 */
#include "EditorTest.h"

// The desk's VU meters in the window: needles drawn over every skin where the scale says,
// at every window size, and a click on them switching between output and input.
class MeterTest : public EditorTest
{
protected:
    /** Plays a 1 kHz sine at this level through the processor while the window reads it. */
    void playTone (juce::AudioProcessorEditor& editor, float dBFS, double seconds = 1.5)
    {
        // The bridge belongs to the concrete editor type; the reference dynamic_cast throws
        // std::bad_cast if the editor is of another type.
        auto& bridge = dynamic_cast<KestruneAudioProcessorEditor&> (editor).getMeterBridge();
        constexpr int blockSize = 480;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto amplitude = juce::Decibels::decibelsToGain (dBFS);

        // 100 blocks per second of tone, so 1.5 seconds plays 150 blocks of 10 ms.
        for (int n = 0; n < (int) (seconds * 100.0); ++n)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (n * blockSize + i) / 48000.0));

            processor.processBlock (block, midi);
            // 10 ms is exactly one block of 480 samples at 48 kHz, keeping the clock in step with
            // the audio just played.
            clock += 0.01;
            bridge.update (clock);
        }
    }

    /** The window point this fraction of the way along a needle drawn at this angle. */
    static juce::Point<float> alongNeedle (const WindowLayout::Meter& meter, double angle, double fraction)
    {
        const auto radians = juce::degreesToRadians (angle);
        const auto length = meter.needleLength * fraction;
        // The angle is in degrees clockwise from straight up: x grows with its sine and window y
        // shrinks with its cosine. At 0 degrees and fraction 0.6 the point lies 0.6 needle lengths
        // straight above the pivot.
        return { (float) (meter.pivotX + length * std::sin (radians)), (float) (meter.pivotY - length * std::cos (radians)) };
    }

    /** The lowest brightness within a pixel of the point: a thin line drawn smooth covers
        no pixel whole. */
    static float darkestNear (const juce::Image& image, juce::Point<float> point)
    {
        // Brightness runs from 0 to 1, so starting at 1 lets any pixel in the 3 by 3 block around
        // the rounded point lower it.
        auto darkest = 1.0f;

        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                darkest = std::min (darkest, image.getPixelAt (juce::roundToInt (point.x) + dx, juce::roundToInt (point.y) + dy).getBrightness());

        return darkest;
    }

    // Simulated seconds, kept across playTone calls within one test so that the time handed to the
    // bridge only increases.
    double clock = 0.0;
};

TEST_F (MeterTest, NeedlesStandWhereTheScaleSaysInEverySkin)
{
    setPlainValue (mixID, 0.0f);
    // Same sample rate and block size that playTone feeds and counts its clock by.
    processor.prepareToPlay (48000.0, 480);
    const juce::File folder { MORVANE_SNAPSHOT_DIR };
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& skin : skins)
    {
        SCOPED_TRACE (skin.letter);
        setPlainValue (typeID, (float) skin.type);
        const auto editor = openEditor();
        auto& bridge = dynamic_cast<KestruneAudioProcessorEditor&> (*editor).getMeterBridge();

        // At rest in silence, then further right as the tone grows.
        EXPECT_DOUBLE_EQ (bridge.getNeedleAngle (0), WindowLayout::vuRestAngle);
        auto previous = WindowLayout::vuRestAngle;

        for (const auto level : { -28.0f, -18.0f, -10.0f })
        {
            playTone (*editor, level);
            // The scale reads 18 dB above the digital level, so -18 dBFS maps to gain 1; -28 dBFS
            // enters angleFor as -10 dB, a gain of about 0.316.
            const auto expected = MeterBridge::angleFor (juce::Decibels::decibelsToGain (level + 18.0));

            for (int m = 0; m < 2; ++m)
            {
                // Half a degree of slack. The tone is identical on both channels, so both meters
                // must agree.
                EXPECT_NEAR (bridge.getNeedleAngle (m), expected, 0.5) << level << " dBFS, meter " << m;
                EXPECT_GT (bridge.getNeedleAngle (m), previous);
            }

            // Each louder tone must carry the needle further right than the previous reading.
            previous = bridge.getNeedleAngle (0);
            const auto image = snapshot (*editor, 2.0f);

            // The needle point is doubled to match the double-scale snapshot; a brightness under
            // 0.4 near 60 percent of the needle's length shows it is drawn at the reported angle.
            for (const auto& meter : WindowLayout::meters)
                EXPECT_LT (darkestNear (image, alongNeedle (meter, expected, 0.6) * 2.0f), 0.4f) << meter.id << " at " << level << " dBFS";

            // Only the picture at -18 dBFS, the level that maps to gain 1, is saved for each skin.
            if (juce::exactlyEqual (level, -18.0f))
            {
                const auto file = folder.getChildFile (juce::String ("meters-") + skin.letter + ".png");
                // Deleted first, because FileOutputStream would otherwise append to an older
                // picture.
                file.deleteFile();
                juce::FileOutputStream stream (file);
                EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
            }
        }
    }
}

TEST_F (MeterTest, AClickSwitchesBetweenOutputAndInputAndTheLegendSaysWhich)
{
    processor.prepareToPlay (48000.0, 480);
    const auto editor = openEditor();
    auto& bridge = dynamic_cast<KestruneAudioProcessorEditor&> (*editor).getMeterBridge();
    // face holds x0, y0, x1 and y1 in window pixels. Its centre must hit the bridge itself, not a
    // child or another control, or the click would go elsewhere.
    const auto face = WindowLayout::meters[0].face;
    const juce::Point<int> onTheMeter { (face[0] + face[2]) / 2, (face[1] + face[3]) / 2 };
    ASSERT_EQ (editor->getComponentAt (onTheMeter), &bridge);

    const auto legend = [&] {
        const auto& l = WindowLayout::vuLegend;
        // The legend rectangle is doubled to cut it from the double-scale snapshot, and pixels
        // brighter than 0.6 count as lit.
        auto image = snapshot (*editor, 2.0f).getClippedImage ({ 2 * l[0], 2 * l[1], 2 * (l[2] - l[0]), 2 * (l[3] - l[1]) });
        auto lit = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

        return lit;
    };

    // "OUT" lights more of the legend than "IN".
    const auto output = legend();
    EXPECT_FALSE (processor.getMeterSettings().showsInput());

    // The event goes straight to the bridge with no modifiers and one click, and a single
    // mouseDown toggles the source.
    bridge.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), bridge.getLocalPoint (editor.get(), onTheMeter).toFloat(),
                                        {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bridge, &bridge, juce::Time::getCurrentTime(),
                                        bridge.getLocalPoint (editor.get(), onTheMeter).toFloat(), juce::Time::getCurrentTime(), 1, false));
    // The choice is stored in the processor's meter settings, and the legend redraws at once,
    // without any message delivery.
    EXPECT_TRUE (processor.getMeterSettings().showsInput());
    EXPECT_LT (legend(), output);
    EXPECT_GT (legend(), 0);
}
