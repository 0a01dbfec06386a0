#include "Parameters.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <string>

// The built LV2 in a host of our own, through lilv (the library LV2 hosts use): its settings as
// hosts read them, the block lengths a host may announce, or not, and blocks longer than
// announced.

namespace
{
const juce::File lv2Bundle { MORVANE_TEST_LV2_BUNDLE };
const juce::String lv2Uri { MORVANE_TEST_LV2_URI };

constexpr double sampleRate = 48000.0;

class UridMap
{
public:
    LV2_URID map (const char* uri) { return uris.emplace (uri, (LV2_URID) uris.size() + 1).first->second; }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); } };

private:
    std::map<std::string, LV2_URID> uris;
};

/** What a host announces about its blocks: the option's URI and value, none where empty. */
struct BlockOption
{
    const char* uri = nullptr;
    int32_t value = 0;
};

/** One instance of the plug-in, run as a host without bounded block lengths runs it. */
class Lv2Host
{
public:
    Lv2Host (LilvWorld& worldToUse, const LilvPlugin& pluginToUse, std::optional<BlockOption> blockOption)
        : world (worldToUse), plugin (pluginToUse)
    {
        std::vector<const LV2_Feature*> features { &mapFeature };

        if (blockOption.has_value())
        {
            optionValue = blockOption->value;

            if (blockOption->uri != nullptr)
                options.insert (options.begin(), { LV2_OPTIONS_INSTANCE, 0, urids.map (blockOption->uri), sizeof (int32_t), urids.map (LV2_ATOM__Int), &optionValue });

            optionsFeature.data = options.data();
            features.push_back (&optionsFeature);
        }

        features.push_back (nullptr);
        instance = lilv_plugin_instantiate (&plugin, sampleRate, features.data());

        if (instance == nullptr)
            return;

        connect ("in", &inputEvents);
        connect ("out", outputEvents.data());
        connect ("latency", &latency);
        connect ("freeWheeling", &freeWheeling);
        connect ("enabled", &enabled);
        lilv_instance_activate (instance);
    }

    ~Lv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool isRunning() const { return instance != nullptr; }

    /** The signal through the plug-in, in blocks of the given length. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& signal, int blockLength)
    {
        juce::AudioBuffer<float> output (2, signal.getNumSamples());

        for (int start = 0; start < signal.getNumSamples(); start += blockLength)
        {
            const auto length = juce::jmin (blockLength, signal.getNumSamples() - start);
            connect ("audio_in_1", signal.getReadPointer (0, start));
            connect ("audio_in_2", signal.getReadPointer (1, start));
            connect ("audio_out_1", output.getWritePointer (0, start));
            connect ("audio_out_2", output.getWritePointer (1, start));

            inputEvents = { { sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) }, { 0, 0 } };
            auto* events = reinterpret_cast<LV2_Atom_Sequence*> (outputEvents.data());
            events->atom = { (uint32_t) (outputEvents.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), urids.map (LV2_ATOM__Chunk) };

            lilv_instance_run (instance, (uint32_t) length);
        }

        return output;
    }

private:
    void connect (const char* symbol, const void* data)
    {
        auto* node = lilv_new_string (&world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (&plugin, node);
        lilv_node_free (node);
        ASSERT_NE (port, nullptr) << symbol;
        lilv_instance_connect_port (instance, lilv_port_get_index (&plugin, port), const_cast<void*> (data));
    }

    LilvWorld& world;
    const LilvPlugin& plugin;
    UridMap urids;
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    int32_t optionValue = 0;
    std::vector<LV2_Options_Option> options { { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LilvInstance* instance = nullptr;
    LV2_Atom_Sequence inputEvents {};
    std::vector<uint64_t> outputEvents = std::vector<uint64_t> (8192);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

juce::AudioBuffer<float> makeSignal (int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    juce::Random random (3);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (channel, i, (float) (0.4 * std::sin (0.01 * (channel + 1) * i) + 0.2 * (random.nextDouble() - 0.5)));

    return signal;
}
} // namespace

class Lv2World : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (lv2Bundle.isDirectory()) << lv2Bundle.getFullPathName();
        auto* bundleUri = lilv_new_file_uri (world, nullptr, (lv2Bundle.getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        auto* pluginUri = lilv_new_uri (world, lv2Uri.toRawUTF8());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
        lilv_node_free (pluginUri);
        ASSERT_NE (plugin, nullptr);
        // Reads the plug-in's description, as hosts do before they look into it.
        ASSERT_GT (lilv_plugin_get_num_ports (plugin), 0u);
    }

    void TearDown() override { lilv_world_free (world); }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
};

// Generic hosts offer a setting's scale points as its menu.
TEST_F (Lv2World, NamedSettingsHaveTheirNamesAsScalePoints)
{
    auto* scalePoint = lilv_new_uri (world, LV2_CORE__scalePoint);
    auto* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
    auto* value = lilv_new_uri (world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");

    for (const auto& info : parameterTable)
    {
        auto* parameter = lilv_new_uri (world, (lv2Uri + ":" + info.id).toRawUTF8());
        auto* points = lilv_world_find_nodes (world, parameter, scalePoint, nullptr);
        std::map<float, juce::String> names;

        LILV_FOREACH (nodes, i, points)
        {
            const auto* point = lilv_nodes_get (points, i);
            auto* pointLabel = lilv_world_get (world, point, label, nullptr);
            auto* pointValue = lilv_world_get (world, point, value, nullptr);
            names[lilv_node_as_float (pointValue)] = lilv_node_as_string (pointLabel);
            lilv_node_free (pointLabel);
            lilv_node_free (pointValue);
        }

        std::map<float, juce::String> expected;

        for (int k = 0; info.texts != nullptr && k < info.texts->size(); ++k)
            expected[info.start + (float) k] = (*info.texts)[k];

        EXPECT_EQ (names, expected) << info.id;
        lilv_nodes_free (points);
        lilv_node_free (parameter);
    }

    for (auto* node : { scalePoint, label, value })
        lilv_node_free (node);
}

struct BlockCase
{
    const char* name;
    std::optional<BlockOption> announced; // no options feature where empty
    int blockLength;
};

class Lv2Blocks : public Lv2World, public ::testing::WithParamInterface<BlockCase>
{
};

// Whatever the host announces, and however long its blocks, the sound is that of short blocks
// within a bound the host keeps to.
TEST_P (Lv2Blocks, SoundAsInBoundedBlocks)
{
    const auto signal = makeSignal (12000);

    Lv2Host bounded (*world, *plugin, BlockOption { LV2_BUF_SIZE__maxBlockLength, 64 });
    ASSERT_TRUE (bounded.isRunning());
    const auto expected = bounded.process (signal, 64);

    Lv2Host host (*world, *plugin, GetParam().announced);
    ASSERT_TRUE (host.isRunning());
    const auto actual = host.process (signal, GetParam().blockLength);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i)) << "channel " << channel << ", frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Announced,
                          Lv2Blocks,
                          ::testing::Values (BlockCase { "MaximumExceeded", BlockOption { LV2_BUF_SIZE__maxBlockLength, 64 }, 1000 },
                                             BlockCase { "NominalOnly", BlockOption { LV2_BUF_SIZE__nominalBlockLength, 256 }, 700 },
                                             BlockCase { "NoBlockOption", BlockOption {}, 5000 },
                                             BlockCase { "NoOptionsAtAll", std::nullopt, 3000 },
                                             BlockCase { "ZeroMaximum", BlockOption { LV2_BUF_SIZE__maxBlockLength, 0 }, 2000 },
                                             BlockCase { "HugeMaximum", BlockOption { LV2_BUF_SIZE__maxBlockLength, 1 << 30 }, 12000 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
