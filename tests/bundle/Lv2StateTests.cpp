/*
 * Checks the built LV2 bundle, loaded through lilv, against the built VST3 hosted in JUCE, sample
 * for sample. UridMap hands out URID numbers shared by every Lv2Instance in a test. Lv2Instance
 * instantiates the plug-in, connects its ports to buffers it owns and runs it block by block. Each
 * test renders the same signal through the VST3 with renderThroughVst3 for the expected output,
 * then drives a fresh LV2 instance through a restored state, a preset or control port writes, and
 * compares the two with expectSameSamples. Instances are constructed, optionally restored or set,
 * activated and then rendered, and the fixture's world must outlive them.
 */
#include "BundleState.h"
#include "FactoryPresets.h"
#include "PresetFile.h"
#include "PluginHost.h"
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

// The built LV2 bundle through lilv, the library LV2 hosts load plug-ins with, beside the
// built VST3 through JUCE's hosting.
namespace
{
const juce::File vst3Bundle { MORVANE_TEST_BUNDLE };
const juce::File lv2Bundle { MORVANE_TEST_LV2_BUNDLE };
const juce::File factoryPresetFolder { MORVANE_TEST_FACTORY_PRESETS };
// Serves both to find the plug-in in the lilv world and as the prefix of the state property key
// that restore writes.
const char* const pluginUri = "https://tessivo.com/plugins/morvane-analog-console";
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Eight blocks of 512 give a 4096-sample signal, and its half, 2048, falls on a block boundary,
// which the glide test relies on.
constexpr int numBlocks = 8;

// Pair "19 | 20", type N, 2x, as a saved project holds them.
const juce::String settingsDocument = "<PARAMETERS><PARAM id=\"channel\" value=\"9.0\"/><PARAM id=\"drive\" value=\"6.0\"/>"
                                      "<PARAM id=\"type\" value=\"1.0\"/><PARAM id=\"noise\" value=\"0.0\"/>"
                                      "<PARAM id=\"output\" value=\"-36.0\"/><PARAM id=\"oversample\" value=\"1.0\"/>"
                                      "<PARAM id=\"mix\" value=\"80.0\"/></PARAMETERS>";

// The same settings as control port values.
const std::pair<const char*, float> settingsOnPorts[] { { "channel", 9.0f }, { "drive", 6.0f }, { "type", 1.0f }, { "output", -36.0f }, { "oversample", 1.0f }, { "mix", 80.0f } };

// Two channels of 4096 samples, a whole number of blocks, so both renderers run only full blocks;
// the channels differ by a one-radian phase offset.
juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> signal (2, numBlocks * blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (c, i, 0.5f * (float) std::sin (0.05 * i + c));

    return signal;
}

/** The host's URI to number map, as LV2 plug-ins and lilv ask for it. */
class UridMap
{
public:
    UridMap() = default;

    // A linear search in which a URI's number is its position plus one, so 0 is never handed out
    // and a repeated URI gets its first number again: map("a") gives 1, map("b") gives 2, and
    // map("a") gives 1 again.
    LV2_URID map (const char* uri)
    {
        const auto found = std::find (uris.begin(), uris.end(), uri);

        if (found != uris.end())
            return (LV2_URID) (found - uris.begin()) + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // A C callback cannot capture, so the handle carries this and the lambda casts it back; a copy
    // of the object would still point at the original, which is why copying is disabled.
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); } };

private:
    std::vector<std::string> uris;

    JUCE_DECLARE_NON_COPYABLE (UridMap)
};

/** One instance of the LV2 at 48 kHz with every port connected: stereo audio, an empty
    event input, room for events out, and each control port at its default. */
class Lv2Instance
{
public:
    Lv2Instance (LilvWorld* worldIn, const LilvPlugin* pluginIn, UridMap& uridsIn)
        : world (worldIn), plugin (pluginIn), urids (uridsIn)
    {
        // One instance-scoped option gives the maximum block length as an Int atom pointing at
        // maxBlockLength (512), and the all-zero entry ends the array as LV2 options lists
        // require.
        options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlockLength },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // The features are all stored before their addresses are taken, and the vector is never
        // resized afterwards, so featurePointers stays valid for the later restore calls; the null
        // pointer ends the list.
        features = { mapFeature, optionsFeature, boundedFeature };
        featurePointers = { &features[0], &features[1], &features[2], nullptr };

        // On failure instance stays null and no port is connected; isReady then reports false and
        // the destructor does nothing.
        instance = lilv_plugin_instantiate (plugin, sampleRate, featurePointers.data());

        if (instance == nullptr)
            return;

        const auto node = [this] (const char* uri) { return lilv_new_uri (world, uri); };
        LilvNode* audio = node (LILV_URI_AUDIO_PORT);
        LilvNode* control = node (LILV_URI_CONTROL_PORT);
        LilvNode* atom = node (LILV_URI_ATOM_PORT);
        LilvNode* input = node (LILV_URI_INPUT_PORT);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Both vectors are sized to the port count before any port is connected, so they never
        // reallocate and the addresses given to the plug-in stay valid; only the entries of
        // control and atom ports are used.
        controls.resize (numPorts);
        events.resize (numPorts);

        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const auto isInput = lilv_port_is_a (plugin, port, input);

            if (lilv_port_is_a (plugin, port, audio))
            {
                (isInput ? audioInputs : audioOutputs).push_back (index);
            }
            else if (lilv_port_is_a (plugin, port, control))
            {
                LilvNode* defaultValue = nullptr;
                // Only the default is fetched, with min and max passed as null; a port without a
                // default starts at 0.
                lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                controls[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                lilv_node_free (defaultValue);
                // The plug-in reads controls[index] on every run, so a later write by setControl
                // takes effect at the next block without reconnecting.
                lilv_instance_connect_port (instance, index, &controls[index]);
            }
            else if (lilv_port_is_a (plugin, port, atom))
            {
                // LV2_Atom_Sequence is 16 bytes, an 8-byte atom header plus an 8-byte body, so 512
                // elements give an 8192-byte buffer aligned for atoms.
                events[index].resize (8192 / sizeof (LV2_Atom_Sequence));
                (isInput ? eventInputs : eventOutputs).push_back (index);
                lilv_instance_connect_port (instance, index, events[index].data());
            }
        }

        for (auto* n : { audio, control, atom, input })
            lilv_node_free (n);
    }

    ~Lv2Instance()
    {
        if (instance == nullptr)
            return;

        // Deactivation only pairs an earlier activate call.
        if (active)
            lilv_instance_deactivate (instance);

        lilv_instance_free (instance);
    }

    // render indexes exactly [0] and [1] of each audio list, so the tests assert this before using
    // an instance.
    bool isReady() const { return instance != nullptr && audioInputs.size() == 2 && audioOutputs.size() == 2; }

    void activate()
    {
        lilv_instance_activate (instance);
        active = true;
    }

    /** Restores a state the way an LV2 host reopening a project does. */
    void restore (const juce::MemoryBlock& pluginState)
    {
        const juce::String uri (pluginUri);
        // Wraps the blob in a minimal preset document whose state holds a single property, the
        // plug-in URI plus ":StateString", carrying the blob base64-encoded as a string literal.
        const auto turtle = juce::StringArray { "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .",
                                                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .",
                                                "@prefix state: <http://lv2plug.in/ns/ext/state#> .",
                                                "<urn:morvane:tests:state> a pset:Preset ;",
                                                "    lv2:appliesTo <" + uri + "> ;",
                                                "    state:state [ <" + uri + ":StateString> \"" + pluginState.toBase64Encoding() + "\" ] ." }
                                .joinIntoString ("\n");

        auto* state = lilv_state_new_from_string (world, &urids.feature, turtle.toRawUTF8());
        // ASSERT_NE returns from this void method on failure, so a null state is never restored.
        ASSERT_NE (state, nullptr);
        // The state goes through the plug-in's state interface with the same features the instance
        // was created with.
        lilv_state_restore (state, instance, nullptr, nullptr, 0, featurePointers.data());
        lilv_state_free (state);
    }

    /** Sets a control port, as a host does from its own controls, a script or the plug-in's window. */
    void setControl (const char* symbol, float value)
    {
        auto* node = lilv_new_string (world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, node);
        // The port belongs to the plug-in, so the lookup node can be freed at once.
        lilv_node_free (node);
        ASSERT_NE (port, nullptr) << symbol;
        // Writes only the connected buffer; the plug-in sees the value at the next
        // lilv_instance_run.
        controls[lilv_port_get_index (plugin, port)] = value;
    }

    /** Loads one of the plug-in's presets, as an LV2 host's preset menu does. */
    void restorePreset (const LilvNode* preset)
    {
        auto* state = lilv_state_new_from_world (world, &urids.feature, preset);
        ASSERT_NE (state, nullptr);
        lilv_state_restore (state, instance, nullptr, nullptr, 0, featurePointers.data());
        lilv_state_free (state);
    }

    /** Runs the signal through in blocks of the prepared size. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input)
    {
        // The input length must be whole blocks, as testSignal's 4096 and the glide test's 2048
        // samples are.
        juce::AudioBuffer<float> output (2, input.getNumSamples());

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                // Reconnected on every block to offset start in the caller's buffers, so the
                // plug-in reads and writes in place; the const_cast is needed because the connect
                // call takes a non-const pointer.
                lilv_instance_connect_port (instance, audioInputs[c], const_cast<float*> (input.getReadPointer ((int) c, start)));
                lilv_instance_connect_port (instance, audioOutputs[c], output.getWritePointer ((int) c, start));
            }

            for (const auto index : eventInputs)
                events[index].front() = { { sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) }, { 0, 0 } };

            for (const auto index : eventOutputs)
                events[index].front() = { { (uint32_t) (events[index].size() * sizeof (LV2_Atom_Sequence) - sizeof (LV2_Atom)), urids.map (LV2_ATOM__Chunk) }, { 0, 0 } };

            lilv_instance_run (instance, blockSize);
        }

        return output;
    }

private:
    LilvWorld* world;
    const LilvPlugin* plugin;
    UridMap& urids;
    // The maxBlockLength option points here, so this value lives exactly as long as the instance.
    int32_t maxBlockLength = blockSize;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featurePointers;
    LilvInstance* instance = nullptr;
    bool active = false;

    std::vector<uint32_t> audioInputs, audioOutputs, eventInputs, eventOutputs;
    std::vector<float> controls;
    std::vector<std::vector<LV2_Atom_Sequence>> events;

    JUCE_DECLARE_NON_COPYABLE (Lv2Instance)
};
}

namespace
{
/** The signal through the built VST3 restored to a state, in blocks of the prepared size;
    beforeBlock may change a parameter as a host does between blocks. */
juce::AudioBuffer<float> renderThroughVst3 (const juce::MemoryBlock& state, const juce::AudioBuffer<float>& input,
                                            const std::function<void (juce::AudioPluginInstance&, int)>& beforeBlock = {})
{
    std::unique_ptr<juce::AudioPluginInstance> loaded;

    // On a failed load the failure is recorded and an empty buffer returned, so the comparison
    // then fails on sample count.
    if (const auto loading = PluginHost::load (vst3Bundle, sampleRate, blockSize, loaded); loading.failed())
    {
        ADD_FAILURE() << loading.getErrorMessage();
        return {};
    }

    // The state is restored before prepareToPlay, so the first block already plays it.
    restoreComponentState (*loaded, state);
    loaded->prepareToPlay (sampleRate, blockSize);

    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        if (beforeBlock != nullptr)
            beforeBlock (*loaded, start / blockSize);

        // Refers to the output's own channel memory at offset start, so the block is processed in
        // place without copying.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
        loaded->processBlock (block, midi);
    }

    return output;
}

void expectSameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // Exact float equality; the ASSERT stops at the first mismatch and names its channel and
    // sample.
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
}
} // namespace

class Lv2StateTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // lilv expects a bundle directory URI ending in a slash, hence the appended "/".
        auto* bundleUri = lilv_new_file_uri (world, nullptr, (lv2Bundle.getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        auto* uri = lilv_new_uri (world, pluginUri);
        // plugin stays null if the bundle lacks the URI; each test asserts on it before use, and
        // the world owns it.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    // Freeing the world invalidates plugin and every node taken from it.
    void TearDown() override { lilv_world_free (world); }

    juce::ScopedJuceInitialiser_GUI juce;
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    // Shared by all instances in a test, so URIDs agree between them.
    UridMap urids;
};

// An LV2 host reopening a project instantiates the plug-in, which prepares it, and then
// restores the saved state, before or after activating it: the first block already plays
// the state, exactly as the VST3 plays the same settings set before prepare.
TEST_F (Lv2StateTests, AStateRestoredAfterInstantiationPlaysFromTheFirstSample)
{
    ASSERT_NE (plugin, nullptr) << "no " << pluginUri << " in " << lv2Bundle.getFullPathName();

    const auto input = testSignal();
    const auto state = pluginBlob (settingsDocument);
    // Checks in block 0, before any audio runs, that the VST3 already shows the saved Output
    // value.
    const auto expected = renderThroughVst3 (state, input, [] (juce::AudioPluginInstance& vst3, int block) {
        if (block == 0)
        {
            ASSERT_EQ (PluginHost::findParameter (vst3, "Output")->getCurrentValueAsText(), "-36.00");
        }
    });

    // Each pass builds a fresh instance and expects the same output; only the order of restore and
    // activate differs.
    for (const auto restoreBeforeActivating : { true, false })
    {
        SCOPED_TRACE (restoreBeforeActivating ? "restored, then activated" : "activated, then restored");
        Lv2Instance instance (world, plugin, urids);
        ASSERT_TRUE (instance.isReady());

        if (restoreBeforeActivating)
            instance.restore (state);

        instance.activate();

        if (! restoreBeforeActivating)
            instance.restore (state);

        expectSameSamples (instance.render (input), expected);
    }
}

// An LV2 host lists the factory presets by name; each plays as the VST3 plays its .vstpreset.
TEST_F (Lv2StateTests, TheFactoryPresetsAreListedAndPlayAsTheVst3PresetFilesDo)
{
    ASSERT_NE (plugin, nullptr);
    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    auto* presets = lilv_plugin_get_related (plugin, presetClass);
    std::map<juce::String, const LilvNode*> byName;

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        auto* labels = lilv_world_find_nodes (world, preset, label, nullptr);
        // Presets are keyed by their first label; two presets with the same label would collapse
        // into one entry, which the size check below catches.
        byName[lilv_node_as_string (lilv_nodes_get_first (labels))] = preset;
        lilv_nodes_free (labels);
    }

    // EXPECT rather than ASSERT, so a count mismatch still lets each listed preset be checked.
    EXPECT_EQ (byName.size(), factoryPresets.size());
    const auto input = testSignal();

    for (const auto& factoryPreset : factoryPresets)
    {
        SCOPED_TRACE (factoryPreset.name);
        ASSERT_EQ (byName.count (factoryPreset.name), 1u);

        // Each instance draws its own noise: such a preset is compared by its settings elsewhere.
        if (factoryPreset.values[3] > 0.0f)
            continue;

        PresetFile file;
        ASSERT_TRUE (PresetFile::read (factoryPresetFolder.getChildFile (juce::String (factoryPreset.name) + ".vstpreset"), file).wasOk());
        // The expected sound comes from the .vstpreset file of the same name.
        const auto expected = renderThroughVst3 (file.state, input);

        Lv2Instance instance (world, plugin, urids);
        ASSERT_TRUE (instance.isReady());
        instance.activate();
        // The node pointer in byName stays valid until presets is freed after the loop.
        instance.restorePreset (byName[factoryPreset.name]);
        expectSameSamples (instance.render (input), expected);
    }

    lilv_nodes_free (presets);
    lilv_node_free (label);
    lilv_node_free (presetClass);
}

// A host that sets the settings on the control ports, before activating the plug-in or after:
// the first block plays them, as the VST3 plays the same settings saved in its state.
TEST_F (Lv2StateTests, PortValuesSetBeforeOrAfterActivationPlayFromTheFirstSample)
{
    ASSERT_NE (plugin, nullptr);
    const auto input = testSignal();
    const auto expected = renderThroughVst3 (pluginBlob (settingsDocument), input);

    for (const auto beforeActivating : { true, false })
    {
        SCOPED_TRACE (beforeActivating ? "set, then activated" : "activated, then set");
        Lv2Instance instance (world, plugin, urids);
        ASSERT_TRUE (instance.isReady());

        // Only the first pass sets ports here; the second pass sets them after activation below.
        for (const auto& [symbol, value] : settingsOnPorts)
            if (beforeActivating)
                instance.setControl (symbol, value);

        instance.activate();

        for (const auto& [symbol, value] : settingsOnPorts)
            if (! beforeActivating)
                instance.setControl (symbol, value);

        expectSameSamples (instance.render (input), expected);
    }
}

// A port moved during playback, as a host moves it from its own control or when the plug-in's
// window writes it, glides there as the VST3 does when its host sets the parameter.
TEST_F (Lv2StateTests, APortMovedDuringPlaybackGlidesAsTheParameterDoes)
{
    ASSERT_NE (plugin, nullptr);
    const auto input = testSignal();
    const auto half = input.getNumSamples() / 2;
    // half is 2048, the start of block 4, so the VST3 moves Drive at the same sample where the LV2
    // render below is split.
    const auto expected = renderThroughVst3 (pluginBlob (settingsDocument), input, [half] (juce::AudioPluginInstance& vst3, int block) {
        if (block * blockSize == half)
            PluginHost::findParameter (vst3, "Drive")->setValueNotifyingHost (9.0f / 12.0f);
    });

    Lv2Instance instance (world, plugin, urids);
    ASSERT_TRUE (instance.isReady());
    instance.activate();

    for (const auto& [symbol, value] : settingsOnPorts)
        instance.setControl (symbol, value);

    // Two 2048-sample halves rendered by the same instance, so its internal state carries across
    // the port change.
    juce::AudioBuffer<float> firstHalf (2, half), secondHalf (2, half);

    for (int c = 0; c < 2; ++c)
    {
        firstHalf.copyFrom (c, 0, input, c, 0, half);
        secondHalf.copyFrom (c, 0, input, c, half, half);
    }

    auto actual = instance.render (firstHalf);
    instance.setControl ("drive", 9.0f);
    const auto rest = instance.render (secondHalf);
    // keepExistingContent is true, so the first half stays and the second half is copied in after
    // it.
    actual.setSize (2, input.getNumSamples(), true);

    for (int c = 0; c < 2; ++c)
        actual.copyFrom (c, half, rest, c, 0, half);

    expectSameSamples (actual, expected);
}
