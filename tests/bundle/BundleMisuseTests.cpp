#include "ParameterText.h"
#include "HostBuffer.h"
#include "MisuseTable.h"
#include "PluginHost.h"
#include <gtest/gtest.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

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
        std::unique_ptr<juce::AudioPluginInstance> loaded;
        const auto loading = PluginHost::load (bundle, 48000.0, 512, loaded);
        ASSERT_TRUE (loading.wasOk()) << loading.getErrorMessage();
        auto& plugin = *loaded;

        plugin.releaseResources();
        ASSERT_TRUE (plugin.setBusesLayout ({ { layout.set }, { layout.set } })) << layout.name;

        // The loudest wet path: full drive and noise, no attenuation.
        ASSERT_TRUE (setParameterText (*PluginHost::findParameter (plugin, "Drive"), "12"));
        ASSERT_TRUE (setParameterText (*PluginHost::findParameter (plugin, "Noise"), "100"));

        for (size_t r = 0; r < std::size (rates); ++r)
        {
            for (size_t m = 0; m < std::size (maximumBlocks); ++m)
            {
                // Every factor meets every rate across the maximum block sizes.
                const auto* factor = factors[(r + m) % std::size (factors)];
                ASSERT_TRUE (setParameterText (*PluginHost::findParameter (plugin, "Oversample"), factor));
                ASSERT_TRUE (setParameterText (*PluginHost::findParameter (plugin, "Type"), types[r % std::size (types)]));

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
        PluginHost::load (bundle, 48000.0, maximum, instance);
        ASSERT_NE (instance, nullptr);

        for (const auto& [name, text] : { std::pair { "Drive", "9" }, { "Type", "T" }, { "Oversample", "4x" }, { "Noise", "0" } })
            ASSERT_TRUE (setParameterText (*PluginHost::findParameter (*instance, name), text));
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

// Some DAWs (Ardour with strict I/O on a mono track, for one) set a layout but pass a
// different number of channel buffers with it, which JUCE's own hosting never does: this
// calls the bundle's audio processor directly, the way such a host does.
namespace
{
void processWithHostChannels (juce::AudioPluginInstance& instance, std::vector<float*>& inputs, std::vector<float*>& outputs, int numSamples)
{
    using namespace Steinberg;

    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;

    instance.getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);

    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)), kResultOk);

    Vst::AudioBusBuffers input, output;
    input.numChannels = (int32) inputs.size();
    input.channelBuffers32 = inputs.data();
    output.numChannels = (int32) outputs.size();
    output.channelBuffers32 = outputs.data();

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;

    EXPECT_EQ (processor->process (data), kResultOk);
    processor->release();
}
struct HostChannelsCase
{
    const char* name;
    juce::AudioChannelSet layout;
    int hostChannels;
};

constexpr int hostBlockSize = 256;

/** Loads an instance with this layout, on a noiseless wet path, and prepares it. */
void loadWithLayout (const juce::AudioChannelSet& layout, std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    PluginHost::load (bundle, 48000.0, hostBlockSize, instance);
    ASSERT_NE (instance, nullptr);
    instance->releaseResources();
    ASSERT_TRUE (instance->setBusesLayout ({ { layout }, { layout } }));

    for (const auto& [name, text] : { std::pair { "Drive", "6" }, { "Type", "N" }, { "Oversample", "2x" }, { "Noise", "0" } })
        ASSERT_TRUE (setParameterText (*PluginHost::findParameter (*instance, name), text));

    instance->prepareToPlay (48000.0, hostBlockSize);
}

/** One block through both instances: the reference gets the layout's own channels, passed as
    JUCE hosts them, the other the host's channel buffers holding the same signal. */
void expectHostChannelsBlock (const HostChannelsCase& c, juce::AudioPluginInstance& reference, juce::AudioPluginInstance& hostedDirectly,
                              juce::Random& random, juce::MidiBuffer& midi, int block)
{
    const auto layoutChannels = c.layout.size();
    HostBuffer referenceBuffer (layoutChannels, hostBlockSize, random);
    HostBuffer in (c.hostChannels, hostBlockSize, random);
    HostBuffer out (c.hostChannels, hostBlockSize, random);

    for (int ch = 0; ch < juce::jmin (layoutChannels, c.hostChannels); ++ch)
        in.get().copyFrom (ch, 0, referenceBuffer.get(), ch, 0, hostBlockSize);

    reference.processBlock (referenceBuffer.get(), midi);

    std::vector<float*> inputs (in.get().getArrayOfWritePointers(), in.get().getArrayOfWritePointers() + c.hostChannels);
    std::vector<float*> outputs (out.get().getArrayOfWritePointers(), out.get().getArrayOfWritePointers() + c.hostChannels);
    processWithHostChannels (hostedDirectly, inputs, outputs, hostBlockSize);

    if (c.hostChannels < layoutChannels)
    {
        // Too few inputs to process the layout: bounded, as before.
        ASSERT_TRUE (isFiniteAndWithin (out.get(), 4.0f));
        return;
    }

    for (int ch = 0; ch < c.hostChannels; ++ch)
        for (int i = 0; i < hostBlockSize; ++i)
            ASSERT_EQ (out.get().getSample (ch, i), ch < layoutChannels ? referenceBuffer.get().getSample (ch, i) : 0.0f)
                << "block " << block << ", channel " << ch << ", sample " << i;
}
}

TEST_F (BundleMisuseTests, HostChannelsBeyondTheLayoutAreSilentAndTheLayoutsChannelsExact)
{
    using Set = juce::AudioChannelSet;
    const HostChannelsCase cases[] = {
        { "mono layout, two buffers", Set::mono(), 2 },
        { "mono layout, four buffers", Set::mono(), 4 },
        { "stereo layout, four buffers", Set::stereo(), 4 },
        { "stereo layout, one buffer", Set::stereo(), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<juce::AudioPluginInstance> instances[2];

        for (auto& instance : instances)
            ASSERT_NO_FATAL_FAILURE (loadWithLayout (c.layout, instance));

        for (int block = 0; block < 3; ++block)
            ASSERT_NO_FATAL_FAILURE (expectHostChannelsBlock (c, *instances[0], *instances[1], random, midi, block));
    }
}
