/*
 * Runs the built LV2 plug-in through lilv in two ways. The Lv2World fixture loads the bundle into
 * a fresh lilv world in SetUp, finds the plug-in by URI and frees the world in TearDown. One test
 * compares each parameterTable entry with the metadata of the control port named by its ID.
 * Lv2Host instantiates the plug-in with a URID map and, where given, an options list, then
 * connects its ports, activates it and runs a signal through it in blocks. The parametrised test
 * renders the same signal twice and requires every sample to equal a reference run bounded to
 * 64-frame blocks.
 */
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
#include <set>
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
    // emplace leaves an existing entry in place, so a URI keeps its first ID. A new URI gets the
    // count before insertion plus one, starting at 1, since LV2 reserves 0; mapping a, b, a gives
    // 1, 2, 1.
    LV2_URID map (const char* uri) { return uris.emplace (uri, (LV2_URID) uris.size() + 1).first->second; }

    // The handle is this object, so it must stay at its address while the plug-in may still map
    // through it.
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); } };

private:
    std::map<std::string, LV2_URID> uris;
};

/** What a host announces about its blocks: the option's URI and value, none where empty. */
struct BlockOption
{
    // A null uri still gives the plug-in an options feature, holding only the terminating entry.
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
            // The value lives in a member because the option points to it and must stay valid for
            // as long as the instance exists.
            optionValue = blockOption->value;

            // Inserted before the all-zero entry that ends the list. data() is taken only after
            // the insert, because inserting can move the vector's storage.
            if (blockOption->uri != nullptr)
                options.insert (options.begin(), { LV2_OPTIONS_INSTANCE, 0, urids.map (blockOption->uri), sizeof (int32_t), urids.map (LV2_ATOM__Int), &optionValue });

            optionsFeature.data = options.data();
            features.push_back (&optionsFeature);
        }

        features.push_back (nullptr);
        instance = lilv_plugin_instantiate (&plugin, sampleRate, features.data());

        // On failure nothing is connected or activated; isRunning reports the failure and the
        // destructor skips the instance.
        if (instance == nullptr)
            return;

        // Control and event ports are connected once, before activation; audio ports are connected
        // per block in process.
        connect ("in", &inputEvents);
        connect ("out", outputEvents.data());
        connect ("latency", &latency);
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

        // The last block may be shorter: 12000 frames in blocks of 700 run as 17 blocks of 700 and
        // one of 100.
        for (int start = 0; start < signal.getNumSamples(); start += blockLength)
        {
            const auto length = juce::jmin (blockLength, signal.getNumSamples() - start);
            // Audio ports point straight into the buffers, so they are reconnected at each block's
            // offset.
            connect ("audio_in_1", signal.getReadPointer (0, start));
            connect ("audio_in_2", signal.getReadPointer (1, start));
            connect ("audio_out_1", output.getWritePointer (0, start));
            connect ("audio_out_2", output.getWritePointer (1, start));

            // An empty input sequence, whose size covers only the sequence body header.
            inputEvents = { { sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) }, { 0, 0 } };
            auto* events = reinterpret_cast<LV2_Atom_Sequence*> (outputEvents.data());
            // The output port gets a Chunk atom sized to the buffer's capacity less the atom
            // header, which is how LV2 tells a plug-in how much room it may write into. It is
            // reset on each run because the plug-in overwrites it.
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
    // 8192 64-bit words give 65536 bytes with the 8-byte alignment that atoms need.
    std::vector<uint64_t> outputEvents = std::vector<uint64_t> (8192);
    // Connected so the plug-in has somewhere to write its latency; nothing here reads it.
    float latency = 0.0f;
};

juce::AudioBuffer<float> makeSignal (int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    // A fixed seed makes the noise identical on every run; peaks stay within 0.4 + 0.1 = 0.5.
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
        // lilv takes a bundle as a directory URI, hence the trailing slash.
        auto* bundleUri = lilv_new_file_uri (world, nullptr, (lv2Bundle.getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        auto* pluginUri = lilv_new_uri (world, lv2Uri.toRawUTF8());
        // The plug-in object belongs to the world, so it stays valid until TearDown frees the
        // world.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
        lilv_node_free (pluginUri);
        ASSERT_NE (plugin, nullptr);
        // Reads the plug-in's description, as hosts do before they look into it.
        ASSERT_GT (lilv_plugin_get_num_ports (plugin), 0u);
    }

    void TearDown() override { lilv_world_free (world); }

    std::set<juce::String> inputControlSymbols() const
    {
        auto* controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
        std::set<juce::String> symbols;

        for (uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);

            // A port counts only when it is both a control port and an input, so output controls
            // are left out.
            if (lilv_port_is_a (plugin, port, controlPort) && lilv_port_is_a (plugin, port, inputPort))
                symbols.insert (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
        }

        for (auto* node : { controlPort, inputPort })
            lilv_node_free (node);

        return symbols;
    }

    void expectPortDescribes (const ParameterInfo& info) const
    {
        // The port is found by using the parameter's ID as its symbol.
        auto* symbol = lilv_new_string (world, info.id.toRawUTF8());
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);

        auto* name = lilv_port_get_name (plugin, port);
        EXPECT_EQ (juce::String (lilv_node_as_string (name)), info.name);
        lilv_node_free (name);

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        // Default, minimum and maximum must equal the table's values exactly as floats.
        EXPECT_EQ (lilv_node_as_float (defaultValue), info.defaultValue);
        EXPECT_EQ (lilv_node_as_float (minimum), info.start);
        EXPECT_EQ (lilv_node_as_float (maximum), info.end);

        for (auto* node : { defaultValue, minimum, maximum })
            lilv_node_free (node);

        expectUnit (*port, info);
        expectNames (*port, info);
    }

    void expectUnit (const LilvPort& port, const ParameterInfo& info) const
    {
        auto* unit = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#unit");
        auto* units = lilv_port_get_value (plugin, &port, unit);
        const juce::String unitUri = lilv_nodes_size (units) > 0 ? lilv_node_as_uri (lilv_nodes_get_first (units)) : "";
        // dB must map to a unit URI ending in units#db and % to one ending in units#pc; any other
        // unit means the port must carry no unit at all.
        const juce::String expectedUnit = juce::String (info.unit) == "dB" ? "units#db" : juce::String (info.unit) == "%" ? "units#pc"
                                                                                                                          : "";
        EXPECT_TRUE (expectedUnit.isEmpty() ? unitUri.isEmpty() : unitUri.endsWith (expectedUnit)) << unitUri;
        lilv_nodes_free (units);
        lilv_node_free (unit);
    }

    /** A named setting's names are the port's scale points, and only then is it an enumeration. */
    void expectNames (const LilvPort& port, const ParameterInfo& info) const
    {
        std::map<float, juce::String> names;
        auto* points = lilv_port_get_scale_points (plugin, &port);

        LILV_FOREACH (scale_points, i, points)
        {
            const auto* point = lilv_scale_points_get (points, i);
            // Scale points are keyed by value, so the order in which lilv returns them does not
            // matter.
            names[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
        }

        lilv_scale_points_free (points);

        std::map<float, juce::String> expected;

        // Names are expected at consecutive values from start: a range starting at 1 with three
        // names expects points at 1, 2 and 3.
        for (int k = 0; info.texts != nullptr && k < info.texts->size(); ++k)
            expected[info.start + (float) k] = (*info.texts)[k];

        EXPECT_EQ (names, expected);

        auto* enumeration = lilv_new_uri (world, LV2_CORE__enumeration);
        // The enumeration property must be present exactly when the parameter has names.
        EXPECT_EQ (lilv_port_has_property (plugin, &port, enumeration), info.texts != nullptr);
        lilv_node_free (enumeration);
    }

    // Created anew for each test, because the fixture is constructed per test.
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
};

// Every setting is a control input port named by its ID, with its name, range and default, its
// unit where LV2 has one, and a named setting's names as the scale points that generic hosts
// offer as its menu. No other input control port is there for a host to show.
TEST_F (Lv2World, EverySettingIsAControlPortWithItsNameRangeAndNames)
{
    const auto inputControls = inputControlSymbols();
    std::set<juce::String> ids;

    for (const auto& info : parameterTable)
    {
        SCOPED_TRACE (info.id);
        ids.insert (info.id);
        // ASSERT_NO_FATAL_FAILURE stops at the first setting whose port is missing instead of
        // going on without it.
        ASSERT_NO_FATAL_FAILURE (expectPortDescribes (info));
    }

    // The two sets must match both ways: no setting lacks a port, and no extra input control port
    // exists.
    EXPECT_EQ (inputControls, ids);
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

    // The reference announces a 64-frame maximum and keeps to it, running 12000 frames as 187
    // blocks of 64 and one of 32.
    Lv2Host bounded (*world, *plugin, BlockOption { LV2_BUF_SIZE__maxBlockLength, 64 });
    ASSERT_TRUE (bounded.isRunning());
    const auto expected = bounded.process (signal, 64);

    // A separate instance, so neither run inherits the other's processing state.
    Lv2Host host (*world, *plugin, GetParam().announced);
    ASSERT_TRUE (host.isRunning());
    const auto actual = host.process (signal, GetParam().blockLength);

    // Equality is exact, frame by frame, so the plug-in must process long blocks exactly as it
    // processes short ones.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i)) << "channel " << channel << ", frame " << i;
}

// The cases cover an exceeded maximum, a nominal length only, an options list without a block
// option, no options feature, a zero maximum, and a maximum of 2^30 run as one 12000-frame block.
INSTANTIATE_TEST_SUITE_P (Announced,
                          Lv2Blocks,
                          ::testing::Values (BlockCase { "MaximumExceeded", BlockOption { LV2_BUF_SIZE__maxBlockLength, 64 }, 1000 },
                                             BlockCase { "NominalOnly", BlockOption { LV2_BUF_SIZE__nominalBlockLength, 256 }, 700 },
                                             BlockCase { "NoBlockOption", BlockOption {}, 5000 },
                                             BlockCase { "NoOptionsAtAll", std::nullopt, 3000 },
                                             BlockCase { "ZeroMaximum", BlockOption { LV2_BUF_SIZE__maxBlockLength, 0 }, 2000 },
                                             BlockCase { "HugeMaximum", BlockOption { LV2_BUF_SIZE__maxBlockLength, 1 << 30 }, 12000 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
