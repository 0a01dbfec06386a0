#include "IgnoredXErrors.h"
#include "PluginHost.h"
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

namespace juce::detail
{
    // JUCE's message loop step on Linux, the one its own plug-in wrappers drive.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// The built bundle, driven as a busy DAW drives it, all at once: the audio thread
// processes, a second thread automates all eight parameters, a third saves and restores
// the state, and the message thread opens and closes the editor. Built with
// ThreadSanitizer and with AddressSanitizer by the test script.
namespace
{
const juce::File bundle { MORVANE_TEST_BUNDLE };
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr auto stressDuration = std::chrono::seconds (4);

void dispatchPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** Dispatches messages for a while, so that what the other threads post gets handled. */
void runMessageLoop (std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;

    while (std::chrono::steady_clock::now() < end)
    {
        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);
}

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

std::map<juce::String, juce::String> parameterTexts (juce::AudioProcessor& processor)
{
    std::map<juce::String, juce::String> texts;

    for (auto* parameter : processor.getParameters())
        texts[parameter->getName (100)] = parameter->getCurrentValueAsText();

    return texts;
}
}

class TortureTests : public ::testing::Test
{
protected:
    IgnoredXErrors ignoredXErrors;
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (TortureTests, AudioAutomationStateAndEditorAllAtOnce)
{
    auto loaded = PluginHost::load (bundle, sampleRate, blockSize);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;
    ASSERT_EQ (plugin.getParameters().size(), 8);

    // The state restored at the end, bypassed so that its effect on the audio is plain to see.
    const std::pair<const char*, const char*> knownSettings[] = {
        { "Channel", "19 | 20 " }, { "Drive", "6.5" }, { "Type", "W" }, { "Noise", "12" },
        { "Output", "-3" }, { "Oversample", "4x" }, { "Mix", "80" }, { "Bypass", "On" },
    };

    for (const auto& [name, text] : knownSettings)
        ASSERT_TRUE (PluginHost::setParameterText (*PluginHost::findParameter (plugin, name), text)) << name;

    juce::MemoryBlock knownState;
    plugin.getStateInformation (knownState);
    const auto knownTexts = parameterTexts (plugin);

    for (auto* parameter : plugin.getParameters())
        parameter->setValueNotifyingHost (0.0f);

    plugin.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> running { true }, stateThreadDone { false }, outputFinite { true };
    std::atomic<int> blocks { 0 }, restores { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (running.load())
        {
            fillWithNoise (buffer, random);
            plugin.processBlock (buffer, midi);

            if (! isFinite (buffer))
                outputFinite = false;

            ++blocks;
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (2);
        const auto& parameters = plugin.getParameters();

        while (running.load())
        {
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    // The hosted instance takes the message manager's lock for these, so the message
    // thread has to keep dispatching until this thread has finished.
    std::thread state ([&]
    {
        juce::Random random (3);
        std::array<juce::MemoryBlock, 8> saved;

        for (size_t round = 0; running.load(); ++round)
        {
            plugin.getStateInformation (saved[round % saved.size()]);
            const auto& blob = saved[(size_t) random.nextInt ((int) juce::jmin (round + 1, saved.size()))];
            plugin.setStateInformation (blob.getData(), (int) blob.getSize());
            ++restores;
        }

        stateThreadDone = true;
    });

    // No assertion may leave this scope early: the other threads still run.
    int editorsOpened = 0;
    bool everyEditorOpened = true;
    const auto end = std::chrono::steady_clock::now() + stressDuration;

    while (std::chrono::steady_clock::now() < end)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

        if (editor == nullptr)
        {
            everyEditorOpened = false;
            break;
        }

        editor->setVisible (true);
        editor->addToDesktop (0);
        runMessageLoop (std::chrono::milliseconds (20 + 10 * (editorsOpened % 5)));
        editor.reset();
        runMessageLoop (std::chrono::milliseconds (5));
        ++editorsOpened;
    }

    running = false;
    automation.join();
    audio.join();

    while (! stateThreadDone.load())
        runMessageLoop (std::chrono::milliseconds (1));

    state.join();

    std::cout << "Under load: " << blocks.load() << " blocks, " << restores.load() << " restores, "
              << editorsOpened << " editors opened and closed" << std::endl;

    EXPECT_TRUE (outputFinite.load());
    EXPECT_TRUE (everyEditorOpened);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_GT (editorsOpened, 0);

    // Automation that the audio thread had not passed on yet goes out with this block,
    // before the known state comes in.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (4);
    fillWithNoise (buffer, random);
    plugin.processBlock (buffer, midi);
    EXPECT_TRUE (isFinite (buffer));

    plugin.setStateInformation (knownState.getData(), (int) knownState.getSize());
    runMessageLoop (std::chrono::milliseconds (50));
    EXPECT_EQ (parameterTexts (plugin), knownTexts);

    // Bypassed, the plug-in hands the input back unchanged.
    fillWithNoise (buffer, random);
    juce::AudioBuffer<float> input;
    input.makeCopyOf (buffer);
    plugin.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "channel " << c << ", sample " << i;

    plugin.releaseResources();
}
