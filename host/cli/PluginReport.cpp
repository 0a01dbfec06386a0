#include "PluginReport.h"
#include "CommandLineParser.h"
#include "HostedParameter.h"
#include "Vst3Factory.h"

namespace
{
constexpr int labelWidth = 12;

juce::String line (const juce::String& label, const juce::String& value)
{
    return "  " + label.paddedRight (' ', labelWidth) + value + "\n";
}

juce::String describeMainBuses (const juce::AudioProcessor& processor)
{
    const auto describe = [&] (bool isInput) {
        const auto* bus = processor.getBus (isInput, 0);
        return bus != nullptr ? bus->getCurrentLayout().getDescription() : juce::String ("none");
    };

    return describe (true) + " in, " + describe (false) + " out";
}
}

juce::String PluginReport::describePlugin (const juce::File& bundle, const juce::PluginDescription& description,
                                           juce::AudioProcessor& processor)
{
    juce::String text;
    text << description.name << "\n"
         << line ("Bundle", bundle.getFullPathName())
         << line ("Vendor", description.manufacturerName)
         << line ("Version", description.version)
         << line ("Category", description.category)
         << line ("Format", description.pluginFormatName)
         << line ("Buses", describeMainBuses (processor))
         << line ("Instrument", description.isInstrument ? "yes" : "no");

    juce::String error;

    if (const auto factory = Vst3FactoryInfo::read (bundle, error))
    {
        text << "Factory\n"
             << line ("Vendor", factory->vendor)
             << line ("URL", factory->url)
             << line ("Email", factory->email)
             << line ("Flags", juce::String (factory->flags));

        for (const auto& info : factory->classes)
            text << line ("Class", info.classId + "  " + info.category + "  " + info.name
                                       + (info.subCategories.isNotEmpty() ? "  (" + info.subCategories + ")" : juce::String())
                                       + "  " + info.version + ", " + info.sdkVersion);
    }
    else
    {
        text << "Factory\n"
             << line ("Error", error);
    }

    text << "Parameters\n";

    for (auto* parameter : processor.getParameters())
        text << line (parameter->getName (1024), parameter->getCurrentValueAsText());

    return text;
}

juce::String PluginReport::describeParameters (juce::AudioProcessor& processor)
{
    juce::String text;

    for (auto* parameter : processor.getParameters())
    {
        const HostedParameter hosted (*parameter);
        const auto option = CommandLineParser::optionFor (hosted.getName());
        const auto setBy = option.isNotEmpty() ? option : "--param \"" + hosted.getName() + "=...\"";
        const auto position = CommandLineParser::takesPosition (hosted.getName())
                                  ? " (or its number 1.." + juce::String (hosted.getTexts().size()) + ")"
                                  : juce::String();
        const auto values = hosted.isNumeric() ? hosted.describeAcceptedValues()
                                               : "one of " + hosted.describeAcceptedValues() + position;

        text << hosted.getName().paddedRight (' ', labelWidth) << values << "\n"
             << juce::String().paddedRight (' ', labelWidth) << "now " << hosted.getCurrentText() << "; set with " << setBy << "\n";
    }

    return text;
}

juce::String PluginReport::describeSettings (juce::AudioProcessor& processor)
{
    juce::StringArray settings;

    for (auto* parameter : processor.getParameters())
        settings.add (parameter->getName (1024) + " " + parameter->getCurrentValueAsText());

    return settings.joinIntoString (", ");
}
