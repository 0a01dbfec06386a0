/*
 * Builds the text reports about a hosted plug-in from the processor and its bundle. describePlugin
 * gives identity, main buses, the bundle's VST3 factory classes and every parameter's current
 * text. describeParameters gives, for each parameter, the values it accepts and the command-line
 * option that sets it, and describeSettings gives everything on one line. All three walk
 * processor.getParameters() in its order. A factory that cannot be read shows up as an Error line
 * instead of failing the report.
 */
#include "PluginReport.h"
#include "ReportLine.h"
#include "CommandLineParser.h"
#include "HostedParameter.h"
#include "Vst3Factory.h"

namespace
{

juce::String describeMainBuses (const juce::AudioProcessor& processor)
{
    // Bus 0 in each direction is the main one; a missing bus reads "none".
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
         << reportLine ("Bundle", bundle.getFullPathName())
         << reportLine ("Vendor", description.manufacturerName)
         << reportLine ("Version", description.version)
         << reportLine ("Category", description.category)
         << reportLine ("Format", description.pluginFormatName)
         << reportLine ("Buses", describeMainBuses (processor))
         << reportLine ("Instrument", description.isInstrument ? "yes" : "no");

    Vst3FactoryInfo factory;

    // The factory is read from the bundle on disk, apart from the loaded processor.
    if (const auto reading = Vst3FactoryInfo::read (bundle, factory); reading.wasOk())
    {
        text << "Factory\n"
             << reportLine ("Vendor", factory.vendor)
             << reportLine ("URL", factory.url)
             << reportLine ("Email", factory.email)
             << reportLine ("Flags", juce::String (factory.flags));

        for (const auto& info : factory.classes)
            text << reportLine ("Class", info.classId + "  " + info.category + "  " + info.name
                                             + (info.subCategories.isNotEmpty() ? "  (" + info.subCategories + ")" : juce::String())
                                             + "  " + info.version + ", " + info.sdkVersion);
    }
    else
    {
        text << "Factory\n"
             << reportLine ("Error", reading.getErrorMessage());
    }

    text << "Parameters\n";

    // Each name is read with a length limit of 1024 characters.
    for (auto* parameter : processor.getParameters())
        text << reportLine (parameter->getName (1024), parameter->getCurrentValueAsText());

    return text;
}

juce::String PluginReport::describeParameters (juce::AudioProcessor& processor)
{
    juce::String text;

    for (auto* parameter : processor.getParameters())
    {
        const HostedParameter hosted (*parameter);
        const auto option = CommandLineParser::optionFor (hosted.getName());
        // With no dedicated option, the generic form is shown, such as --param "Name=...".
        const auto setBy = option.isNotEmpty() ? option : "--param \"" + hosted.getName() + "=...\"";
        // A choice parameter with 3 texts adds " (or its number 1..3)".
        const auto position = CommandLineParser::takesPosition (hosted.getName())
                                  ? " (or its number 1.." + juce::String (hosted.getTexts().size()) + ")"
                                  : juce::String();
        // Numeric parameters show only their accepted values; the position note goes only with a
        // list of choices.
        const auto values = hosted.isNumeric() ? hosted.describeAcceptedValues()
                                               : "one of " + hosted.describeAcceptedValues() + position;

        // Two lines each: name and values, then an indented line with the current text and the
        // setting option.
        text << hosted.getName().paddedRight (' ', reportLabelWidth) << values << "\n"
             << juce::String().paddedRight (' ', reportLabelWidth) << "now " << hosted.getCurrentText() << "; set with " << setBy << "\n";
    }

    return text;
}

juce::String PluginReport::describeSettings (juce::AudioProcessor& processor)
{
    juce::StringArray settings;

    // Each parameter becomes "name text", for example "Type N".
    for (auto* parameter : processor.getParameters())
        settings.add (parameter->getName (1024) + " " + parameter->getCurrentValueAsText());

    return settings.joinIntoString (", ");
}
