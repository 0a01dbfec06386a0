// Writes the factory presets as .vstpreset files into the folder it is given, each holding
// the state the plug-in saves after loading that preset.
#include "FactoryPresets.h"
#include "PluginProcessor.h"
#include "PresetFile.h"
#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: morvane-factory-presets FOLDER\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    for (const auto& factoryPreset : factoryPresets)
    {
        KestruneAudioProcessor processor;
        processor.loadPreset (factoryPreset.name, factoryPreset.values);

        PresetFile preset { {}, factoryPreset.name, factoryPreset.description };
        processor.getStateInformation (preset.state);

        if (const auto written = preset.write (folder.getChildFile (preset.name + PresetFile::extension)); written.failed())
        {
            std::cerr << "morvane-factory-presets: " << written.getErrorMessage() << '\n';
            return 1;
        }
    }

    return 0;
}
