#pragma once

#include "Chart.h"
#include "FrequencyResponse.h"
#include "MeasuringInstance.h"
#include "Outcome.h"
#include "ProgressDisplay.h"
#include "RunOptions.h"
#include "SaturationMeasurement.h"

/** --response and --saturation: measures one instance of the plug-in at the settings
    given, over every channel pair, type or drive asked for with "all", and writes each
    measurement as a picture or a table, as its file's extension says. Nothing is
    written until every setting and output has been checked. */
class MeasurementTool
{
public:
    MeasurementTool (const MeasurementOptions& optionsToUse, const juce::File& bundleToLoad,
                     const std::atomic<int>& stopSignal);

    Outcome run();

    /** The drive settings "--drive all" stands for. */
    static const juce::StringArray allDrives;

private:
    /** The texts a swept parameter takes in turn; one empty text when it is not swept. */
    struct Sweep
    {
        juce::StringArray channels, types, drives;
    };

    juce::Result checkOutputs() const;

    /** Measures each chart asked for into charts, by the path it goes to. */
    juce::Result measure (MeasuringInstance& instance, const Sweep& sweep, std::vector<std::pair<juce::String, Chart>>& charts) const;
    Outcome writeCharts (const std::vector<std::pair<juce::String, Chart>>& charts) const;
    juce::Result measureResponse (MeasuringInstance& instance, const Sweep& sweep, FrequencyResponse& response,
                                  ProgressDisplay& progress, Chart& chart) const;
    juce::Result measureSaturation (MeasuringInstance& instance, const Sweep& sweep, SaturationMeasurement& curve,
                                    ProgressDisplay& progress, Chart& chart) const;
    juce::Result configure (MeasuringInstance& instance, const juce::String& channel, const juce::String& type, const juce::String& drive) const;
    juce::Result write (const Chart& chart, const juce::String& path) const;

    const MeasurementOptions& options;
    const juce::File bundle;
    const std::atomic<int>& stopSignal;
    PluginSettings settings;
};
