#include "ParameterText.h"
#include "BundleState.h"
#include "IgnoredXErrors.h"
#include "MessageLoop.h"
#include "PluginHost.h"
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

// The built bundle, driven as a busy DAW drives it, all at once: the audio thread
// processes, a second thread automates all eight parameters, a third saves and restores
// the state, and the message thread opens and closes the editor. Built with
// ThreadSanitizer and with AddressSanitizer by the test script.
namespace
{
const juce::File bundle { MORVANE_TEST_BUNDLE };
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** Four seconds, or as many as MORVANE_STRESS_SECONDS asks for, for longer runs by hand. */
std::chrono::seconds stressDuration()
{
    const auto requested = juce::SystemStats::getEnvironmentVariable ("MORVANE_STRESS_SECONDS", "4").getIntValue();
    return std::chrono::seconds (juce::jmax (1, requested));
}

/** Dispatches messages for a while, so that what the other threads post gets handled. */
void runMessageLoop (std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;

    while (std::chrono::steady_clock::now() < end)
    {
        deliverPendingMessages();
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
}

class StressTests : public ::testing::Test
{
protected:
    /** Loads the bundle, saves the state restored last and zeroes every parameter before
        the run. Without noise, that state's sound can be compared sample for sample. */
    void loadAndSaveKnownState()
    {
        const auto loading = PluginHost::load (bundle, sampleRate, blockSize, plugin);
        ASSERT_TRUE (loading.wasOk()) << loading.getErrorMessage();
        ASSERT_EQ (plugin->getParameters().size(), 8);

        const std::pair<const char*, const char*> knownSettings[] = {
            { "Channel", "19 | 20 " },
            { "Drive", "6.5" },
            { "Type", "W" },
            { "Noise", "0" },
            { "Output", "-3" },
            { "Oversample", "4x" },
            { "Mix", "80" },
            { "Bypass", "Off" },
        };

        for (const auto& [name, text] : knownSettings)
            ASSERT_TRUE (setParameterText (*PluginHost::findParameter (*plugin, name), text)) << name;

        plugin->getStateInformation (knownState);
        knownTexts = parameterTexts (*plugin);

        for (auto* parameter : plugin->getParameters())
            parameter->setValueNotifyingHost (0.0f);
    }

    void processNoiseUntilStopped()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (audioRunning.load())
        {
            fillWithNoise (buffer, random);
            plugin->processBlock (buffer, midi);

            if (! isFinite (buffer))
                outputFinite = false;

            ++blocks;
        }
    }

    void automateUntilStopped()
    {
        juce::Random random (2);
        const auto& parameters = plugin->getParameters();

        while (automationRunning.load())
        {
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    }

    // Restores states saved moments before, and the known state last of all. The hosted
    // instance takes the message manager's lock for these, so the message thread keeps
    // dispatching until this thread has finished.
    void restoreStatesUntilStopped()
    {
        juce::Random random (3);
        std::array<juce::MemoryBlock, 8> saved;

        for (size_t round = 0; stateRunning.load(); ++round)
        {
            plugin->getStateInformation (saved[round % saved.size()]);
            const auto& blob = saved[(size_t) random.nextInt ((int) juce::jmin (round + 1, saved.size()))];
            plugin->setStateInformation (blob.getData(), (int) blob.getSize());
            ++restores;
        }

        plugin->setStateInformation (knownState.getData(), (int) knownState.getSize());
        stateThreadDone = true;
    }

    struct EditorRounds
    {
        int opened = 0;
        bool everyOneOpened = true;
    };

    /** Opens and closes the editor on the message thread for the stress duration. */
    EditorRounds openAndCloseEditors()
    {
        EditorRounds rounds;
        const auto end = std::chrono::steady_clock::now() + stressDuration();

        while (std::chrono::steady_clock::now() < end)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

            if (editor == nullptr)
            {
                rounds.everyOneOpened = false;
                break;
            }

            editor->setVisible (true);
            editor->addToDesktop (0);
            runMessageLoop (std::chrono::milliseconds (20 + 10 * (rounds.opened % 5)));
            editor.reset();
            runMessageLoop (std::chrono::milliseconds (5));
            ++rounds.opened;
        }

        return rounds;
    }

    void keepDispatchingUntilTwoMoreBlocks()
    {
        const auto target = blocks.load() + 2;

        while (blocks.load() < target)
            runMessageLoop (std::chrono::milliseconds (1));
    }

    // Automation stops first, and the audio thread hands on what it queued, so that
    // nothing but the last restore decides the final values.
    void stopAutomationThenStateThenAudio (std::thread& automation, std::thread& state, std::thread& audio)
    {
        automationRunning = false;
        automation.join();
        keepDispatchingUntilTwoMoreBlocks();

        stateRunning = false;

        while (! stateThreadDone.load())
            runMessageLoop (std::chrono::milliseconds (1));

        state.join();
        keepDispatchingUntilTwoMoreBlocks();

        audioRunning = false;
        audio.join();
        runMessageLoop (std::chrono::milliseconds (50));
    }

    // From a fresh start, the instance sounds exactly like a new one given only the known state.
    void expectSoundOfNewInstanceGivenKnownState()
    {
        std::unique_ptr<juce::AudioPluginInstance> reference;
        const auto referenceLoading = PluginHost::load (bundle, sampleRate, blockSize, reference);
        ASSERT_TRUE (referenceLoading.wasOk()) << referenceLoading.getErrorMessage();
        reference->setStateInformation (knownState.getData(), (int) knownState.getSize());
        runMessageLoop (std::chrono::milliseconds (50));
        ASSERT_EQ (parameterTexts (*reference), knownTexts);

        for (auto* instance : { plugin.get(), reference.get() })
        {
            instance->releaseResources();
            instance->prepareToPlay (sampleRate, blockSize);
        }

        juce::Random random (4);
        juce::MidiBuffer midi;

        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> buffer (2, blockSize), expected;
            fillWithNoise (buffer, random);
            expected.makeCopyOf (buffer);
            plugin->processBlock (buffer, midi);
            reference->processBlock (expected, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i))
                        << "block " << block << ", channel " << c << ", sample " << i;
        }

        plugin->releaseResources();
        reference->releaseResources();
    }

    IgnoredXErrors ignoredXErrors;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::MemoryBlock knownState;
    std::map<juce::String, juce::String> knownTexts;
    std::atomic<bool> audioRunning { true }, automationRunning { true }, stateRunning { true };
    std::atomic<bool> stateThreadDone { false }, outputFinite { true };
    std::atomic<int> blocks { 0 }, restores { 0 };
};

TEST_F (StressTests, AudioAutomationStateAndEditorAllAtOnce)
{
    ASSERT_NO_FATAL_FAILURE (loadAndSaveKnownState());
    plugin->prepareToPlay (sampleRate, blockSize);

    std::thread audio ([this] { processNoiseUntilStopped(); });
    std::thread automation ([this] { automateUntilStopped(); });
    std::thread state ([this] { restoreStatesUntilStopped(); });

    // No assertion may leave this scope early: the other threads still run.
    const auto editors = openAndCloseEditors();
    stopAutomationThenStateThenAudio (automation, state, audio);

    std::cout << "Under load: " << blocks.load() << " blocks, " << restores.load() << " restores, "
              << editors.opened << " editors opened and closed" << std::endl;

    EXPECT_TRUE (outputFinite.load());
    EXPECT_TRUE (editors.everyOneOpened);
    EXPECT_GT (restores.load(), 0);
    EXPECT_GT (editors.opened, 0);
    EXPECT_EQ (parameterTexts (*plugin), knownTexts);

    expectSoundOfNewInstanceGivenKnownState();
}
