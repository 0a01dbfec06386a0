#include "HostBuffer.h"
#include "MisuseTable.h"
#include "PluginHost.h"
#include <gtest/gtest.h>

// The misuse table again, this time through the built bundle and its VST3 wrapper, as a
// DAW sees it: odd rates, blocks from none to far past the prepared size, and buffers
// wider than the layout. Each channel is its own allocation, so that under the
// sanitizers any access past its end is caught, in the wrapper as much as in the effect.
namespace
{
const juce::File bundle { MORVANE_TEST_BUNDLE };
}

class BundleMisuseTests : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MidiBuffer midi;
    juce::Random random { 13 };
};

TEST_F (BundleMisuseTests, EveryRateMaximumBlockAndLayoutGivesBoundedOutput)
{
    using Set = juce::AudioChannelSet;
    const misuse::Layout layouts[] = {
        { "mono", Set::mono(), 1 },
        { "stereo", Set::stereo(), 2 },
        { "stereo in a buffer of 4", Set::stereo(), 4 },
    };

    const auto& rates = misuse::sampleRates;
    const auto& maximumBlocks = misuse::maximumBlocks;
    const char* factors[] = { "OFF", "2x", "4x", "8x", "16x" };
    const char* types[] = { "S", "N", "A", "W", "T" };

    for (const auto& layout : layouts)
    {
        auto loaded = PluginHost::load (bundle, 48000.0, 512);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        auto& plugin = *loaded.instance;

        plugin.releaseResources();
        ASSERT_TRUE (plugin.setBusesLayout ({ { layout.set }, { layout.set } })) << layout.name;

        // The loudest wet path: full drive and noise, no attenuation.
        ASSERT_TRUE (PluginHost::setParameterText (*PluginHost::findParameter (plugin, "Drive"), "12"));
        ASSERT_TRUE (PluginHost::setParameterText (*PluginHost::findParameter (plugin, "Noise"), "100"));

        for (size_t r = 0; r < std::size (rates); ++r)
        {
            for (size_t m = 0; m < std::size (maximumBlocks); ++m)
            {
                // Every factor meets every rate across the maximum block sizes.
                const auto* factor = factors[(r + m) % std::size (factors)];
                ASSERT_TRUE (PluginHost::setParameterText (*PluginHost::findParameter (plugin, "Oversample"), factor));
                ASSERT_TRUE (PluginHost::setParameterText (*PluginHost::findParameter (plugin, "Type"), types[r % std::size (types)]));

                const auto maximum = maximumBlocks[m];
                plugin.prepareToPlay (rates[r], maximum);

                for (const auto length : misuse::blockLengths (maximum))
                {
                    SCOPED_TRACE (testing::Message() << layout.name << ", " << rates[r] << " Hz, maximum " << maximum
                                                     << ", " << factor << ", " << length << " samples");

                    HostBuffer host (layout.bufferChannels, length, random);
                    plugin.processBlock (host.get(), midi);
                    ASSERT_TRUE (isFiniteAndWithin (host.get(), 4.0f));
                }

                plugin.releaseResources();
            }
        }
    }
}

TEST_F (BundleMisuseTests, BlockLongerThanPreparedSoundsLikeItsPieces)
{
    constexpr int maximum = 64;
    std::unique_ptr<juce::AudioPluginInstance> instances[2];

    for (auto& instance : instances)
    {
        instance = PluginHost::load (bundle, 48000.0, maximum).instance;
        ASSERT_NE (instance, nullptr);

        for (const auto& [name, text] : { std::pair { "Drive", "9" }, { "Type", "T" }, { "Oversample", "4x" }, { "Noise", "0" } })
            ASSERT_TRUE (PluginHost::setParameterText (*PluginHost::findParameter (*instance, name), text));
    }

    HostBuffer whole (2, 4 * maximum + 3, random);
    juce::AudioBuffer<float> pieces;
    pieces.makeCopyOf (whole.get());

    instances[0]->processBlock (whole.get(), midi);

    for (int start = 0; start < pieces.getNumSamples(); start += maximum)
    {
        juce::AudioBuffer<float> piece (pieces.getArrayOfWritePointers(), 2, start, juce::jmin (maximum, pieces.getNumSamples() - start));
        instances[1]->processBlock (piece, midi);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < pieces.getNumSamples(); ++i)
            ASSERT_EQ (whole.get().getSample (c, i), pieces.getSample (c, i)) << "channel " << c << ", sample " << i;

    EXPECT_GT (whole.get().getMagnitude (0, whole.get().getNumSamples()), 0.1f);
}
