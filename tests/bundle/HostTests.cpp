/*
 * Loads the built VST3 bundle through PluginHost and checks it as a host sees it: its scanned
 * identity, its eight parameters with their texts and step counts, the bus layouts it accepts, its
 * latency and its programs. Later tests move state between instances and restore crafted states
 * that must leave the settings intact. The last test renders a sine to show that settings arriving
 * after prepareToPlay sound as if they had been set before it. Each test loads fresh instances
 * through the fixture's load helper, and parameters are set and read as display text.
 */
#include "ParameterText.h"
#include "PluginHost.h"
#include "BundleState.h"
#include "BusLayouts.h"
#include <gtest/gtest.h>

namespace
{
const juce::File bundle { MORVANE_TEST_BUNDLE };

// The section JUCE's VST3 wrapper appends to a plug-in's state: a zero size, its private
// data, the size it claims for that data and its identifier.
juce::MemoryBlock withWrapperSection (const juce::MemoryBlock& blob, const juce::MemoryBlock& privateData, juce::int64 claimedSize)
{
    juce::MemoryOutputStream out;
    out.write (blob.getData(), blob.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    // claimedSize is written as given rather than measured from privateData, so a case can make
    // the section claim far more bytes than it holds.
    out.writeInt64 (claimedSize);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

// A private data tree holding the bypass flag, with a chain of children nested levels deep.
juce::MemoryBlock privateTree (bool bypassed, int levels)
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (1);
    out.writeString ("Bypass");
    juce::var (bypassed).writeToStream (out);

    // Each pass gives the current node a child count of one and one child of type a with no
    // properties, and the next pass's count then belongs to that child; levels = 2 yields root, a,
    // a.
    for (int i = 0; i < levels; ++i)
    {
        out.writeCompressedInt (1);
        out.writeString ("a");
        out.writeCompressedInt (0);
    }

    // Closes the innermost node with no children; with levels = 0 this is the root's own count,
    // giving a flat tree that holds only Bypass.
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}
}

class HostTests : public ::testing::Test
{
protected:
    // Constructed before and destroyed after each test body, so JUCE stays initialised for as long
    // as any instance the body loads exists.
    juce::ScopedJuceInitialiser_GUI juce;

    // A failed load is reported but is not fatal, so the result may be null and every caller
    // asserts on it. The description is copied out only when a destination is given.
    std::unique_ptr<juce::AudioPluginInstance> load (juce::PluginDescription* description = nullptr)
    {
        std::unique_ptr<juce::AudioPluginInstance> loaded;
        juce::PluginDescription scanned;
        const auto loading = PluginHost::load (bundle, 48000.0, 512, loaded, scanned);
        EXPECT_TRUE (loading.wasOk()) << loading.getErrorMessage();

        if (description != nullptr)
            *description = scanned;

        return loaded;
    }
};

TEST_F (HostTests, IdentityAsADawSeesIt)
{
    juce::PluginDescription description;
    const auto instance = load (&description);
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (description.name, "Morvane Analog Console");
    EXPECT_EQ (description.manufacturerName, "Tessivo");
    EXPECT_EQ (description.version, "1.3.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance->getName(), "Morvane Analog Console");
}

TEST_F (HostTests, EightParametersWithNamesStepsAndDefaultTexts)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    struct Expected
    {
        const char* name;
        const char* text;
        int steps;
    };
    // Only Channel, with 36 positions, and Bypass, on or off, are stepped; the rest report the
    // processor's default count.
    const auto continuous = juce::AudioProcessor::getDefaultNumParameterSteps();
    // Entries are in parameter index order, and that order is part of what is checked.
    const Expected expected[] = {
        { "Channel", "1 | 2", 36 },
        { "Drive", "0.00", continuous },
        { "Type", "S", continuous },
        { "Noise", "0.00", continuous },
        { "Output", "0.00", continuous },
        { "Oversample", "OFF", continuous },
        { "Mix", "100.00", continuous },
        { "Bypass", "Off", 2 },
    };

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), expected[i].name);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), expected[i].text) << expected[i].name;
        EXPECT_EQ (parameters[i]->getNumSteps(), expected[i].steps) << expected[i].name;
    }
}

TEST_F (HostTests, BusLayoutsAcceptedAndRefused)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    const auto layout = busesLayout;

    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}

TEST_F (HostTests, NoLatencyAtSixteenTimesOversampling)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    auto* oversample = PluginHost::findParameter (*instance, "Oversample");
    ASSERT_NE (oversample, nullptr);
    ASSERT_TRUE (setParameterText (*oversample, "16x"));
    EXPECT_EQ (oversample->getCurrentValueAsText(), "16x");

    // One silent block after prepare lets a latency set either at prepare or during processing
    // show up before it is read.
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    EXPECT_EQ (instance->getLatencySamples(), 0);
    instance->releaseResources();
}

TEST_F (HostTests, TheSingleUnnamedProgramAddsNoProgramListOrParameter)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    // With one program the VST3 client publishes no program list, so a host sees none to
    // switch between and no program-change parameter among the eight.
    EXPECT_EQ (instance->getNumPrograms(), 0);
    EXPECT_EQ (instance->getProgramName (0), "");
    EXPECT_EQ (instance->getParameters().size(), 8);
}

TEST_F (HostTests, StateMovesFromOneInstanceToAnother)
{
    const auto first = load();
    const auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Results are compared with the first instance's display rather than with these inputs, so
    // formatting such as 6.5 shown as 6.50, or the trailing space in the channel text, does not
    // matter.
    const std::pair<const char*, const char*> settings[] = {
        { "Channel", "19 | 20 " },
        { "Drive", "6.5" },
        { "Type", "W" },
        { "Noise", "12" },
        { "Output", "-3" },
        { "Oversample", "4x" },
        { "Mix", "80" },
    };

    for (const auto& [name, text] : settings)
        ASSERT_TRUE (setParameterText (*PluginHost::findParameter (*first, name), text));

    juce::MemoryBlock state;
    first->getStateInformation (state);
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [name, text] : settings)
        EXPECT_EQ (PluginHost::findParameter (*second, name)->getCurrentValueAsText(),
                   PluginHost::findParameter (*first, name)->getCurrentValueAsText())
            << name;

    // One value is checked outright, so a transfer that left both instances at their defaults
    // would still fail.
    EXPECT_EQ (PluginHost::findParameter (*second, "Type")->getCurrentValueAsText(), "W");
}

// Crafted states through the VST3 wrapper, where a DAW meets them: nesting hidden from a
// naive depth count, and the wrapper's own section claiming more data than there is or
// holding a tree nested far too deep to read recursively. The host survives each; the
// section is ignored, so bypass stays, while the plug-in's part is read as ever.
TEST_F (HostTests, CraftedStatesLeaveTheSettingsAsTheyWere)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);

    const juce::String document = "<PARAMETERS><PARAM id=\"drive\" value=\"9.0\"/></PARAMETERS>";
    // After a valid parameter, the CDATA holds 200000 '/>' that a count ignoring CDATA would take
    // as closed elements, cancelling the 200000 '<a>' opened after it; read as XML, that is 200000
    // unclosed levels. This case expects Drive 3.50, the value set before restoring, so the whole
    // state is refused.
    std::string hidden = "<PARAMETERS><PARAM id=\"drive\" value=\"9.0\"/><![CDATA[";

    for (int i = 0; i < 200000; ++i)
        hidden += "/>";

    hidden += "]]>";

    for (int i = 0; i < 200000; ++i)
        hidden += "<a>";

    // Built once because 300000 levels make a large block; the same block supplies both the data
    // and its true size.
    const auto deepTree = privateTree (false, 300000);

    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        const char* drive;
        const char* bypass;
    };
    // Drive 9.00 means the plug-in's XML was read. Bypass On means the wrapper section was
    // ignored, and only the sound section, whose tree holds false, turns it Off.
    const Case cases[] = {
        { "nesting hidden in CDATA", pluginBlob (hidden.c_str()), "3.50", "On" },
        { "section size far past the data", withWrapperSection (pluginBlob (document), privateTree (false, 0), 0x7fffffffffffll), "9.00", "On" },
        { "section tree nested 300000 deep", withWrapperSection (pluginBlob (document), deepTree, (juce::int64) deepTree.getSize()), "9.00", "On" },
        { "a sound section", withWrapperSection (pluginBlob (document), privateTree (false, 0), (juce::int64) privateTree (false, 0).getSize()), "9.00", "Off" },
    };

    for (const auto& c : cases)
    {
        // Settings are put back before every case, so each case starts from the same known values
        // and cannot pass on what an earlier case left.
        for (const auto& [name, text] : { std::pair { "Drive", "3.5" }, { "Type", "W" }, { "Mix", "40" }, { "Bypass", "On" } })
            ASSERT_TRUE (setParameterText (*PluginHost::findParameter (*instance, name), text)) << name;

        // Expected texts are the current ones with only Drive and Bypass replaced, so Type W, Mix
        // 40 and every other parameter must survive each restore unchanged.
        auto expected = parameterTexts (*instance);
        expected["Drive"] = c.drive;
        expected["Bypass"] = c.bypass;

        restoreComponentState (*instance, c.state);
        EXPECT_EQ (parameterTexts (*instance), expected) << c.name;
    }
}

namespace
{
constexpr int lateSettingsBlockSize = 512;

void applyLateSettings (juce::AudioPluginInstance& instance)
{
    const std::pair<const char*, const char*> settings[] = {
        { "Channel", "19 | 20" },
        { "Drive", "6" },
        { "Type", "N" },
        { "Output", "-36" },
        { "Oversample", "2x" },
        { "Mix", "80" },
    };

    for (const auto& [name, text] : settings)
        ASSERT_TRUE (setParameterText (*PluginHost::findParameter (instance, name), text)) << name;
}

/** Eight blocks of a sine through the prepared instance, which is released afterwards. */
juce::AudioBuffer<float> renderSine (juce::AudioPluginInstance& instance)
{
    // 8 × 512 = 4096 samples per channel; the second channel's phase is offset by one radian so
    // the two channels differ.
    juce::AudioBuffer<float> output (2, 8 * lateSettingsBlockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            output.setSample (c, i, 0.5f * (float) std::sin (0.05 * i + c));

    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += lateSettingsBlockSize)
    {
        // This buffer refers to output's memory at the block's offset instead of copying it. Each
        // block is therefore processed in place, and output ends as the processed signal.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, lateSettingsBlockSize);
        instance.processBlock (block, midi);
    }

    instance.releaseResources();
    return output;
}
}

// A host that prepares first and then restores a project's state, or sends parameters with
// the first block, hears them from the first sample, exactly as when they came before prepare.
TEST_F (HostTests, SettingsThatArriveAfterPreparePlayFromTheFirstSample)
{
    juce::MemoryBlock state;
    {
        // The donor lives in its own scope, so its state is captured and the donor is destroyed
        // before the instances under test load.
        const auto donor = load();
        ASSERT_NE (donor, nullptr);
        applyLateSettings (*donor);
        donor->getStateInformation (state);
    }

    const auto reference = load();
    ASSERT_NE (reference, nullptr);
    applyLateSettings (*reference);
    reference->prepareToPlay (48000.0, lateSettingsBlockSize);
    const auto expected = renderSine (*reference);

    const std::pair<const char*, std::function<void (juce::AudioPluginInstance&)>> cases[] = {
        { "parameters sent with the first block", applyLateSettings },
        { "state restored", [&] (auto& instance) { instance.setStateInformation (state.getData(), (int) state.getSize()); } },
    };

    for (const auto& [name, afterPrepare] : cases)
    {
        const auto instance = load();
        ASSERT_NE (instance, nullptr);
        // Here prepare comes first and the settings follow, which is the reverse of the
        // reference's order.
        instance->prepareToPlay (48000.0, lateSettingsBlockSize);
        afterPrepare (*instance);
        EXPECT_EQ (PluginHost::findParameter (*instance, "Output")->getCurrentValueAsText(), "-36.00") << name;

        const auto output = renderSine (*instance);

        // Samples must match exactly from the first one on, so any ramp or delay before the
        // settings take effect shows as a difference.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i)) << name << ": channel " << c << ", sample " << i;
    }
}
