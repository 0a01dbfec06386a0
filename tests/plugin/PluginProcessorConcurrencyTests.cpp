#include "ProcessorTest.h"
#include "ConsoleView.h"
#include <thread>

// Built once more with ThreadSanitizer: a host's threads automate, and the audio thread
// processes at the same time.
using ConcurrencyTests = ProcessorTest;

TEST_F (ConcurrencyTests, AutomationFromAnotherThreadWhileAudioRuns)
{
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (running.load() || blocks.load() < 50)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) i));

            processor.processBlock (buffer, midi);
            ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, 256)));
            ++blocks;
        }
    });

    std::thread automation ([&] {
        juce::Random random (3);
        const auto& parameters = processor.getParameters();

        for (int i = 0; i < 4000; ++i)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

        running = false;
    });

    automation.join();
    audio.join();
    EXPECT_GE (blocks.load(), 50);

    // The last values set are the ones heard: with the wet path mixed out, the output
    // gain alone shapes the signal once its ramp has run.
    setPlainValue (mixID, 0.0f);
    setPlainValue (oversampleID, 0.0f);
    setPlainValue (outputID, -6.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int b = 0; b < 12; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 256);

        processor.processBlock (buffer, midi);
    }

    EXPECT_EQ (buffer.getSample (0, 255), 0.5f * juce::Decibels::decibelsToGain (-6.0f));
}

// The console view reads every instance's settings and level on the message thread and
// sets their pairs, while each instance plays on an audio thread of its own.
TEST_F (ConcurrencyTests, TheConsoleViewFollowsEveryInstanceWhileEachPlays)
{
    std::array<KestruneAudioProcessor, 3> others;
    ConsoleView view (processor.getGroupMembership());
    std::atomic<bool> running { true };
    std::vector<std::thread> audio;

    for (auto* instance : { &processor, &others[0], &others[1], &others[2] })
    {
        instance->prepareToPlay (48000.0, 128);
        audio.emplace_back ([instance, &running] {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;

            while (running.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 128; ++i)
                        buffer.setSample (c, i, 0.25f * std::sin (0.03f * (float) i));

                instance->processBlock (buffer, midi);
            }
        });
    }

    for (int i = 0; i < 200; ++i)
    {
        view.refresh();
        view.setPairOf (others[(size_t) i % 3].getGroupMembership().getInstanceNumber(), i % 36);
        view.setGroupOf (others[(size_t) (i + 1) % 3].getGroupMembership().getInstanceNumber(), i % 3);
        juce::Thread::sleep (1);
    }

    running = false;

    for (auto& thread : audio)
        thread.join();

    EXPECT_EQ (std::count_if (view.getRows().begin(), view.getRows().end(), [] (const auto& row) { return ! row.isHeading; }), 4);
}
