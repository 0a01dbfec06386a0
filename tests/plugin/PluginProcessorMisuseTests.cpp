#include "HostBuffer.h"
#include "MisuseTable.h"
#include "ProcessorTest.h"

// What hosts get wrong: odd rates, blocks of any length up to far past the prepared
// size, and buffers with more channels than the layout. Each channel of the host buffer
// is its own allocation, so the sanitizers see any access past its end.
class MisuseTests : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MidiBuffer midi;
    juce::Random random { 11 };
};

TEST_F (MisuseTests, EveryRateMaximumBlockLayoutAndFactorGivesBoundedOutput)
{
    using Set = juce::AudioChannelSet;
    const misuse::Layout layouts[] = {
        { "mono", Set::mono(), 1 },
        { "stereo", Set::stereo(), 2 },
        { "mono in a buffer of 2", Set::mono(), 2 },
        { "stereo in a buffer of 4", Set::stereo(), 4 },
    };

    const auto& rates = misuse::sampleRates;
    const auto& maximumBlocks = misuse::maximumBlocks;

    for (const auto& layout : layouts)
    {
        KestruneAudioProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout ({ { layout.set }, { layout.set } })) << layout.name;

        // The loudest wet path: full drive and noise, no attenuation.
        setPlainValue (processor, driveID, 12.0f);
        setPlainValue (processor, noiseID, 100.0f);
        const auto layoutChannels = layout.set.size();

        for (size_t r = 0; r < std::size (rates); ++r)
        {
            setPlainValue (processor, typeID, (float) (r % 5));
            setPlainValue (processor, channelID, (float) ((r * 7) % 36));

            for (const auto maximum : maximumBlocks)
            {
                processor.prepareToPlay (rates[r], maximum);

                for (int factor = 0; factor < 5; ++factor)
                {
                    setPlainValue (processor, oversampleID, (float) factor);

                    for (const auto length : misuse::blockLengths (maximum))
                    {
                        SCOPED_TRACE (testing::Message() << layout.name << ", " << rates[r] << " Hz, maximum " << maximum
                                                         << ", factor " << factor << ", " << length << " samples");

                        HostBuffer host (layout.bufferChannels, length, random);
                        juce::AudioBuffer<float> input;
                        input.makeCopyOf (host.get());

                        processor.processBlock (host.get(), midi);
                        ASSERT_TRUE (isFiniteAndWithin (host.get(), 4.0f));

                        // Channels past the layout belong to the host: they come back as they went in.
                        for (int c = layoutChannels; c < layout.bufferChannels; ++c)
                            for (int i = 0; i < length; ++i)
                                ASSERT_EQ (host.get().getSample (c, i), input.getSample (c, i)) << "channel " << c;
                    }
                }
            }
        }
    }
}
