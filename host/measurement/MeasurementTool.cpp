/*
 * Carries out a measurement run: reads from the settings which channel pairs, types and drives to
 * sweep, loads one instance and applies the plug-in state and parameters. It then checks every
 * output path, measures each chart asked for into memory and only then writes them. A failure or
 * stop signal during measuring returns before any file is written. Response charts draw one panel
 * per type. Saturation charts draw a level panel and a distortion panel per type, measured on the
 * first channel text only.
 */
#include "MeasurementTool.h"
#include "ChartPicture.h"
#include "ChartTable.h"
#include "FileReplacement.h"
#include "FrequencyResponse.h"
#include "Parameters.h"
#include "RenderPlanner.h"
#include "SaturationMeasurement.h"
#include "UserPath.h"

#include <iostream>

namespace
{
/** A muted sweep of hues from blue to rose, none glaring; the brightness ripples along
    it so that neighbouring curves stay apart. */
juce::Colour scaleColour (size_t index, size_t count)
{
    // A single curve sits at the start of the sweep. Brightness varies by 0.12 either way around
    // 0.74 as the sine of nine times the position.
    const auto position = count > 1 ? (float) index / (float) (count - 1) : 0.0f;
    return juce::Colour::fromHSV (0.62f - 0.72f * position, 0.62f, 0.74f - 0.12f * std::sin (position * 9.0f), 1.0f);
}

// The colours of the two sides when only one pair or drive is drawn.
const juce::Colour leftColour { 0xff2f5d8a }, rightColour { 0xffc0612b };

/** "Drive 0.00 dB, Output 0.00 dB, ..." for the parameters a chart does not sweep. */
juce::String describeFixedSettings (const MeasuringInstance& instance, const juce::StringArray& swept)
{
    juce::StringArray texts;

    // Noise is left out because configure always sets it to 0, and the chart note says so instead.
    for (const auto& info : parameterTable)
        if (! swept.contains (info.name) && info.name != noiseName)
            texts.add (info.name + " " + instance.getText (info.name) + (juce::String (info.unit).isEmpty() ? "" : " " + juce::String (info.unit)));

    return texts.joinIntoString (", ");
}

/** "all 36 pairs", or the one pair measured. */
juce::String describePairs (bool allPairs, const juce::String& pairName)
{
    return allPairs ? "all " + juce::String (channelChoices.size()) + " pairs" : "pair " + pairName;
}

/** "types S N A W T", or the one type measured. */
juce::String describeTypes (bool allTypes, const juce::String& typeText)
{
    return allTypes ? "types " + typeNames.joinIntoString (" ") : "type " + typeText;
}

juce::String pairText (int index)
{
    return channelChoices[index].trim();
}

juce::String sideText (const juce::String& pair, int side)
{
    // The pair text is split at its "|": the part before names the left channel, the part after
    // the right.
    return side == 0 ? "left (channel " + pair.upToFirstOccurrenceOf ("|", false, false).trim() + ")"
                     : "right (channel " + pair.fromFirstOccurrenceOf ("|", false, false).trim() + ")";
}
}

const juce::StringArray MeasurementTool::allDrives { "0", "3", "6", "9", "12" };

MeasurementTool::MeasurementTool (const MeasurementOptions& optionsToUse, const juce::File& bundleToLoad,
                                  const std::atomic<int>& stopSignalToWatch)
    : options (optionsToUse), bundle (bundleToLoad), stopSignal (stopSignalToWatch), settings (optionsToUse.shared.settings)
{
}

Outcome MeasurementTool::run()
{
    Sweep sweep;
    // A parameter given as "all" becomes its full list; otherwise one empty text, which configure
    // treats as leaving that parameter as the settings have it.
    sweep.channels = settings.takeOut (channelName, "all") ? juce::StringArray (channelChoices) : juce::StringArray { juce::String() };
    sweep.types = settings.takeOut (typeName, "all") ? typeNames : juce::StringArray { juce::String() };
    sweep.drives = settings.takeOut (driveName, "all") ? allDrives : juce::StringArray { juce::String() };

    std::unique_ptr<MeasuringInstance> instance;

    if (const auto result = MeasuringInstance::load (bundle, options.measuringRate, options.shared.blockSize, instance); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // The state is loaded before the parameters are applied, so a parameter given on the command
    // line takes precedence over the saved state.
    if (const auto result = settings.loadState (instance->getProcessor()); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // A value the plug-in's parameter does not take is a command line that cannot be used.
    if (const auto result = settings.applyParameters (instance->getProcessor()); result.failed())
        return Outcome::usage (result.getErrorMessage());

    // Outputs are checked before the measuring starts, so an unusable path fails at once instead
    // of after minutes of audio.
    if (const auto result = checkOutputs(); result.failed())
        return Outcome::failure (result.getErrorMessage());

    std::vector<std::pair<juce::String, Chart>> charts;

    // All charts are measured before any is written, so a failure or a stop leaves no file behind.
    if (const auto measured = measure (*instance, sweep, charts); measured.failed())
        return Outcome::failure (measured.getErrorMessage());

    return writeCharts (charts);
}

juce::Result MeasurementTool::measure (MeasuringInstance& instance, const Sweep& sweep, std::vector<std::pair<juce::String, Chart>>& charts) const
{
    FrequencyResponse response (options.measuringRate);
    SaturationMeasurement saturation (options.measuringRate);
    const auto numSettings = (double) (sweep.channels.size() * sweep.types.size());
    ProgressDisplay progress (! options.shared.quiet);
    // The progress total is in seconds of audio, the unit each advance() call is given in.
    // Saturation multiplies by the drives as well, as it measures once per drive.
    progress.start ("measuring", (options.responsePath.isNotEmpty() ? numSettings * response.getSecondsPerMeasurement() : 0.0)
                                     + (options.saturationPath.isNotEmpty() ? numSettings * sweep.drives.size() * saturation.getSecondsPerMeasurement() : 0.0));

    // Each chart asked for, in turn; a failure ends the run.
    const auto measureInto = [&] (const juce::String& path, auto&& measureChart) {
        // An empty path means that chart was not asked for.
        if (path.isEmpty())
            return juce::Result::ok();

        Chart chart;
        const auto result = measureChart (chart);

        // Only a chart measured without failure is kept for writing.
        if (result.wasOk())
            charts.push_back ({ path, std::move (chart) });

        return result;
    };

    auto measured = measureInto (options.responsePath, [&] (Chart& chart) { return measureResponse (instance, sweep, response, progress, chart); });

    // Saturation is measured only when the response succeeded, so the first failure is the one
    // reported.
    if (measured.wasOk())
        measured = measureInto (options.saturationPath, [&] (Chart& chart) { return measureSaturation (instance, sweep, saturation, progress, chart); });

    // The progress is finished on failure as well as success.
    progress.finish();
    return measured;
}

Outcome MeasurementTool::writeCharts (const std::vector<std::pair<juce::String, Chart>>& charts) const
{
    // Charts are written in the order measured; a failed write returns at once and leaves the
    // files already written in place.
    for (const auto& [path, chart] : charts)
    {
        if (const auto result = write (chart, path); result.failed())
            return Outcome::failure (result.getErrorMessage());

        if (! options.shared.quiet)
            std::cout << resolveUserPath (path).getFullPathName() << "  " << chart.title << std::endl;
    }

    return Outcome::done();
}

juce::Result MeasurementTool::checkOutputs() const
{
    OutputOptions output;
    output.force = options.force;
    const RenderPlanner planner (output);

    // Each path asked for is checked through the planner, with the force option; the first failure
    // is returned.
    for (const auto& path : { options.responsePath, options.saturationPath })
        if (path.isNotEmpty())
            if (const auto result = planner.checkOutput (resolveUserPath (path)); result.failed())
                return result;

    return juce::Result::ok();
}

juce::Result MeasurementTool::configure (MeasuringInstance& instance, const juce::String& channel, const juce::String& type,
                                         const juce::String& drive) const
{
    // Checked before every setting, so a stop signal ends the run between measurements with
    // nothing written.
    if (stopSignal.load() != 0)
        return juce::Result::fail ("stopped by " + signalName (stopSignal.load()) + "; nothing written");

    // A copy, so each setting adds its swept parameters to the same base without earlier ones
    // accumulating.
    auto swept = settings;

    if (channel.isNotEmpty())
        swept.add ({ channelName, channel, false, {} });

    if (type.isNotEmpty())
        swept.add ({ typeName, type, false, {} });

    // The drive carries the drive parameter's unit; channel and type have none.
    if (drive.isNotEmpty())
        swept.add ({ driveName, drive, false, parameterInfo (driveID).unit });

    return instance.configure (swept);
}

juce::Result MeasurementTool::measureResponse (MeasuringInstance& instance, const Sweep& sweep, FrequencyResponse& response,
                                               ProgressDisplay& progress, Chart& chart) const
{
    // Several channel texts mean the sweep runs over all pairs.
    const auto allPairs = sweep.channels.size() > 1;

    for (const auto& type : sweep.types)
    {
        Chart::Panel panel;

        for (int pair = 0; pair < sweep.channels.size(); ++pair)
        {
            // A failed setting or a stop abandons the whole chart.
            if (const auto result = configure (instance, sweep.channels[pair], type, {}); result.failed())
                return result;

            auto gains = response.measure (instance);
            progress.advance (response.getSecondsPerMeasurement());
            const auto typeText = instance.getText (typeName);
            const auto pairName = instance.getText (channelName);
            // Set on every pair, so the panel takes the texts of the last pair configured for this
            // type.
            panel.title = "Type " + typeText + ", " + describePairs (allPairs, pairName);
            panel.verticalLabel = "gain (dB)";

            for (int side = 0; side < 2; ++side)
                panel.curves.push_back ({ typeText + " " + pairName + (side == 0 ? " left dB" : " right dB"),
                                          allPairs ? scaleColour ((size_t) pair, (size_t) sweep.channels.size()) : (side == 0 ? leftColour : rightColour),
                                          side == 1, std::move (gains[(size_t) side]) });
        }

        chart.panels.push_back (std::move (panel));
    }

    const auto pairName = instance.getText (channelName);
    // Read from the instance after the loop, so the texts are those of the last setting measured.
    chart.title = "Magnitude response, " + describeTypes (sweep.types.size() > 1, instance.getText (typeName)) + ", "
                  + describePairs (allPairs, pairName) + ", " + describeFixedSettings (instance, { channelName, typeName });
    chart.note = "Measured through the VST3 bundle at " + juce::String (options.measuringRate) + " Hz with impulses of "
                 + juce::String (FrequencyResponse::impulseDecibels) + " dBFS, positive and negative, quiet enough that the saturation stays linear; noise 0 %";
    chart.horizontalLabel = "frequency (Hz)";
    chart.horizontalColumn = "frequency_Hz";
    chart.logarithmic = true;
    chart.horizontal = response.getFrequencies();
    // Two columns only when several types give several panels, each panel then drawn smaller.
    chart.columns = chart.panels.size() > 1 ? 2 : 1;
    chart.panelWidth = chart.columns > 1 ? 760 : 1000;
    chart.panelHeight = chart.columns > 1 ? 440 : 600;
    chart.maximumSpan = 60.0;

    if (allPairs)
    {
        chart.legendTitle = "Channel pairs\nsolid: left, dashed: right";

        for (int pair = 0; pair < sweep.channels.size(); ++pair)
            chart.legend.push_back ({ pairText (pair), scaleColour ((size_t) pair, (size_t) sweep.channels.size()), false });
    }
    else
    {
        chart.legendTitle = "Pair " + pairName;
        chart.legend.push_back ({ sideText (pairName, 0), leftColour, false });
        chart.legend.push_back ({ sideText (pairName, 1), rightColour, true });
    }

    return juce::Result::ok();
}

juce::Result MeasurementTool::measureSaturation (MeasuringInstance& instance, const Sweep& sweep, SaturationMeasurement& curve,
                                                 ProgressDisplay& progress, Chart& chart) const
{
    for (const auto& type : sweep.types)
    {
        Chart::Panel transfer, distortion;

        for (int drive = 0; drive < sweep.drives.size(); ++drive)
        {
            // Only the first channel text is used, so a saturation chart always covers a single
            // pair.
            if (const auto result = configure (instance, sweep.channels[0], type, sweep.drives[drive]); result.failed())
                return result;

            auto sides = curve.measure (instance);
            progress.advance (curve.getSecondsPerMeasurement());
            const auto typeText = instance.getText (typeName);
            const auto driveText = instance.getText (driveName);
            // With one drive, every curve uses the left colour and the dash alone tells the sides
            // apart.
            const auto colour = sweep.drives.size() > 1 ? scaleColour ((size_t) drive, (size_t) sweep.drives.size()) : leftColour;
            transfer.title = "Type " + typeText + ": level out";
            transfer.verticalLabel = "fundamental out (dBFS peak)";
            distortion.title = "Type " + typeText + ": total harmonic distortion";
            distortion.verticalLabel = "THD (dB)";
            distortion.rangeGroup = 1;

            for (int side = 0; side < 2; ++side)
            {
                const auto name = typeText + " drive " + driveText + " dB " + (side == 0 ? "left" : "right");
                // The transfer and distortion vectors are moved out of the result, one curve each
                // per side.
                transfer.curves.push_back ({ name + " output dBFS", colour, side == 1, std::move (sides[(size_t) side].outputDecibels) });
                distortion.curves.push_back ({ name + " THD dB", colour, side == 1, std::move (sides[(size_t) side].distortionDecibels) });
            }

            // Legend entries are added during the first type only, so each drive appears once
            // while every type shares the drive colours.
            if (type == sweep.types[0])
                chart.legend.push_back ({ "Drive " + driveText + " dB", colour, false });
        }

        // Each type adds its level panel and then its distortion panel, so in two columns they sit
        // side by side.
        chart.panels.push_back (std::move (transfer));
        chart.panels.push_back (std::move (distortion));
    }

    const auto pairName = instance.getText (channelName);
    chart.title = "Saturation at 1 kHz, " + describeTypes (sweep.types.size() > 1, instance.getText (typeName))
                  + ", pair " + pairName + ", " + describeFixedSettings (instance, { typeName, channelName, sweep.drives.size() > 1 ? driveName : juce::String() });
    chart.note = "Measured through the VST3 bundle at " + juce::String (options.measuringRate)
                 + " Hz with a 1 kHz sine, each level a render of its own, and every harmonic below the Nyquist frequency; noise 0 %";
    chart.legendTitle = "Drive\nsolid: left, dashed: right";
    chart.horizontalLabel = "sine in (dBFS peak)";
    chart.horizontalColumn = "input_dBFS";
    chart.horizontal = curve.getLevels();
    chart.columns = 2;
    chart.panelWidth = 640;
    chart.panelHeight = 380;
    return juce::Result::ok();
}

juce::Result MeasurementTool::write (const Chart& chart, const juce::String& path) const
{
    const auto target = resolveUserPath (path);

    // A .csv extension gets the table; any other extension gets a PNG picture.
    if (target.hasFileExtension ("csv"))
    {
        const auto text = ChartTable::format (chart);
        return FileReplacement::replaceWithData (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    const auto picture = ChartPicture::encodePng (chart);
    return FileReplacement::replaceWithData (target, picture.getData(), picture.getSize());
}
