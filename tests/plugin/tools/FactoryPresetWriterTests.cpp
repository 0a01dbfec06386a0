/*
 * Loads each factory preset file that the build wrote into the built VST3 bundle and checks that
 * its parameters come out as the factoryPresets table gives them. The bundle's factory must list
 * an audio module class with the presets' class ID. Each preset is then read, its name and
 * description compared, a fresh instance loaded and given its state, and every parameter's
 * normalised value mapped back to plain units.
 */
#include "BundleState.h"
#include "FactoryPresets.h"
#include "PluginHost.h"
#include "PresetFile.h"
#include "Vst3Factory.h"
#include <gtest/gtest.h>

// The factory presets the build writes, as a VST3 host loads them into the built bundle.
namespace
{
const juce::File bundle { MORVANE_TEST_BUNDLE };
const juce::File factoryPresetFolder { MORVANE_TEST_FACTORY_PRESETS };
}

TEST (FactoryPresetFiles, EachRestoresTheTablesSettingsThroughTheBuiltBundle)
{
    const juce::ScopedJuceInitialiser_GUI framework;

    // The class the bundle's factory names is the one every preset's header carries.
    Vst3FactoryInfo info;
    ASSERT_TRUE (Vst3FactoryInfo::read (bundle, info).wasOk());
    EXPECT_TRUE (std::any_of (info.classes.begin(), info.classes.end(), [] (const auto& c) {
        return c.category == "Audio Module Class" && c.classId == PresetFile::classId;
    }));

    // The folder must hold exactly as many presets as the table lists, so an extra file is caught
    // here.
    EXPECT_EQ (factoryPresetFolder.getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"), (int) factoryPresets.size());

    for (const auto& factoryPreset : factoryPresets)
    {
        SCOPED_TRACE (factoryPreset.name);
        PresetFile preset;
        const auto read = PresetFile::read (factoryPresetFolder.getChildFile (juce::String (factoryPreset.name) + ".vstpreset"), preset);
        ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();
        EXPECT_EQ (preset.name, factoryPreset.name);
        EXPECT_EQ (preset.description, factoryPreset.description);

        std::unique_ptr<juce::AudioPluginInstance> instance;
        // Each preset gets a fresh instance, so one preset's values cannot carry over into the
        // next.
        ASSERT_TRUE (PluginHost::load (bundle, 48000.0, 512, instance).wasOk());
        restoreComponentState (*instance, preset.state);

        for (size_t i = 0; i < parameterTable.size(); ++i)
        {
            const auto& row = parameterTable[i];
            const auto* parameter = PluginHost::findParameter (*instance, row.name);
            ASSERT_NE (parameter, nullptr);
            // getValue is normalised, and the row's linear range maps it back: a row from -36 to 0
            // at 0.5 gives -18.
            const auto plain = row.start + parameter->getValue() * (row.end - row.start);
            // The tolerance scales with the range; for example, a row spanning 12 allows 0.0012.
            EXPECT_NEAR (plain, factoryPreset.values[i], 1.0e-4f * (row.end - row.start)) << row.name;
        }
    }
}
