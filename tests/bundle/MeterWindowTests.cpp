#include "IgnoredXErrors.h"
#include "MessageLoop.h"
#include "PluginHost.h"
#include "ScreenPixel.h"
#include "WindowLayout.h"
#include <gtest/gtest.h>
#include <thread>

// The built VST3's window, open on a display as a host shows it, while a 1 kHz sine plays
// through the plug-in on an audio thread: both needles rest at the left in silence and
// stand where the printed scale says at -28, -18 and -10 dBFS (0 VU is -18 dBFS).
namespace
{
const juce::File bundle { MORVANE_TEST_BUNDLE };
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

/** The window point 60 % of the way along a needle at this angle: clear of the pivot's cap
    and of the printed scale. */
juce::Point<double> alongNeedle (const WindowLayout::Meter& meter, double angle)
{
    const auto radians = juce::degreesToRadians (angle);
    const auto length = 0.6 * meter.needleLength;
    return { meter.pivotX + length * std::sin (radians), meter.pivotY - length * std::cos (radians) };
}
}

class MeterWindowTests : public ::testing::Test
{
protected:
    /** Loads the bundle to play the dry signal and opens its window on the display. */
    void openWindow()
    {
        const auto loading = PluginHost::load (bundle, sampleRate, blockSize, plugin);
        ASSERT_TRUE (loading.wasOk()) << loading.getErrorMessage();
        plugin->getParameters()[6]->setValueNotifyingHost (0.0f); // Mix: the dry signal, as played
        plugin->prepareToPlay (sampleRate, blockSize);

        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();

        // At whatever size this machine's user chose for the window.
        scale = (double) editor->getWidth() / WindowLayout::width * peer->getPlatformScaleFactor();
    }

    bool needleShows (double angle) const
    {
        for (const auto& meter : WindowLayout::meters)
        {
            auto darkest = 1.0f;
            const auto point = (alongNeedle (meter, angle) * scale).roundToInt();

            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (const auto pixel = readWindowPixel (window, point.x + dx, point.y + dy))
                        darkest = std::min (darkest, juce::Colour (0xff000000 | *pixel).getBrightness());

            if (darkest > 0.6f)
                return false;
        }

        return true;
    }

    bool waitForNeedle (double angle) const
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 10000;

        while (! needleShows (angle))
        {
            if (juce::Time::getMillisecondCounter() > giveUpAt)
                return false;

            deliverPendingMessages();
            juce::Thread::sleep (5);
        }

        return true;
    }

    bool faceShows() const
    {
        const auto& face = WindowLayout::meters[0].face;
        const auto point = (juce::Point<double> (face[0] + 4.0, face[3] - 4.0) * scale).roundToInt();
        const auto pixel = readWindowPixel (window, point.x, point.y);
        return pixel.has_value() && juce::Colour (0xff000000 | *pixel).getBrightness() > 0.8f;
    }

    // Until the window is painted, the display shows no needle at all.
    void waitForFaces() const
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 10000;

        while (! faceShows() && juce::Time::getMillisecondCounter() < giveUpAt)
        {
            deliverPendingMessages();
            juce::Thread::sleep (5);
        }
    }

    /** Plays a second and a half of a 1 kHz sine at this level through the plug-in on an audio thread. */
    void playTone (float dBFS)
    {
        std::thread audio ([&] {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            const auto amplitude = juce::Decibels::decibelsToGain (dBFS);

            for (int n = 0; n < (int) (1.5 * sampleRate) / blockSize; ++n, played += blockSize)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) (played + i) / sampleRate));

                plugin->processBlock (block, midi);
            }
        });
        audio.join();
    }

    const IgnoredXErrors ignoredXErrors;
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    unsigned long window = 0;
    double scale = 1.0;
    juce::int64 played = 0;
};

TEST_F (MeterWindowTests, NeedlesFollowATonePlayingThroughTheBundle)
{
    ASSERT_NO_FATAL_FAILURE (openWindow());
    waitForFaces();
    ASSERT_TRUE (faceShows());
    EXPECT_TRUE (waitForNeedle (WindowLayout::vuRestAngle)) << "at rest";

    // -10 VU and 0 VU are printed marks; +8 VU is past the scale's end, where the needle stops.
    const std::pair<float, double> levels[] { { -28.0f, WindowLayout::vuAngles[1] }, { -18.0f, WindowLayout::vuAngles[7] }, { -10.0f, WindowLayout::vuAngles.back() + 4.0 } };

    for (const auto& [dBFS, angle] : levels)
    {
        playTone (dBFS);
        EXPECT_TRUE (waitForNeedle (angle)) << dBFS << " dBFS";
        EXPECT_FALSE (needleShows (WindowLayout::vuRestAngle)) << dBFS << " dBFS";
    }

    editor.reset();
    plugin->releaseResources();
}
