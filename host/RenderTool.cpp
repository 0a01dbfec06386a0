/*
 * Runs one file-render command from start to end. run finds the plug-in bundle, loads a checking
 * instance, applies the saved state and the parameters, plans every job (the demo's too) and
 * checks any state target, all before writing anything. It then saves the state, prints the
 * reports, drops the checking instance, writes the demo input and hands the jobs to renderAll.
 * renderAll renders the jobs in order with one FileRenderer and reads the shared stop signal after
 * each job, so a stop or a failure names which outputs were written. Information-only runs end
 * before any audio is written.
 */
#include "RenderTool.h"
#include "AudioFileReport.h"
#include "AudioFileWriter.h"
#include "DemoSignal.h"
#include "FileRenderer.h"
#include "PluginHost.h"
#include "PluginReport.h"
#include "RenderPlanner.h"

#include <csignal>
#include <iostream>

namespace
{
// The settings are checked on an instance at a common rate; each file then gets its own.
constexpr double checkingSampleRate = 48000.0;

// The demo input is a 4-second signal written as a 24-bit WAV at 48 kHz, and each demo job plans
// its format as if from a 24-bit WAV source.
constexpr double demoSampleRate = 48000.0;
constexpr double demoSeconds = 4.0;
constexpr int demoBitDepth = 24;

struct DemoVariation
{
    const char* type;
    const char* drive;
};

// Each variation becomes one demo job. Its Type and Drive settings are added to the command
// line's, and its output is named after both, such as demo-N-drive6 with the chosen type's
// extension.
constexpr DemoVariation demoVariations[] { { "S", "0" }, { "N", "6" }, { "A", "12" } };

// A 32-bit output is never counted as clipped, since only it keeps peaks above 0 dBFS; any other
// depth counts as clipped when the output peak is above 0 dB.
bool isClipped (const RenderJob& job, const FileRenderer::Levels& levels)
{
    return job.bitDepth != 32 && levels.output.getPeakDecibels() > 0.0;
}

juce::File resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Names the signals the tool catches; any other signal is shown by its number.
juce::String signalName (int signal)
{
    switch (signal)
    {
        case SIGINT:  return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP:  return "SIGHUP";
        case SIGQUIT: return "SIGQUIT";
        case SIGPIPE: return "SIGPIPE";
        default:      break;
    }

    return "signal " + juce::String (signal);
}

/** "written: a, b; not written: c", for the jobs before and from the one that stopped. */
juce::String describeBatch (const std::vector<RenderJob>& jobs, size_t numFinished)
{
    // Jobs that write nothing are left out. With three writing jobs a, b and c and numFinished 1,
    // the text is "written: a; not written: b, c".
    juce::StringArray written, notWritten;

    for (size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].writesOutput)
            (i < numFinished ? written : notWritten).add (jobs[i].output.getFullPathName());

    // An empty side reads "none".
    const auto list = [] (const juce::StringArray& paths) { return paths.isEmpty() ? juce::String ("none") : paths.joinIntoString (", "); };
    return "written: " + list (written) + "; not written: " + list (notWritten);
}
}

RenderTool::RenderTool (const RenderOptions& optionsToUse, const PluginLocator& locatorToUse,
                        const std::atomic<int>& stopSignalToWatch)
    : options (optionsToUse), locator (locatorToUse), stopSignal (stopSignalToWatch)
{
}

Outcome RenderTool::run()
{
    juce::String error;
    const auto bundle = locator.locate (options.pluginPath, error);

    if (! bundle)
        return Outcome::failure (error);

    // This instance is only for checking settings, for the reports and for the saved state; it is
    // released before rendering, which the renderer does from the bundle.
    auto loaded = PluginHost::load (*bundle, checkingSampleRate, options.blockSize);

    if (loaded.instance == nullptr)
        return Outcome::failure (loaded.error);

    // The state is loaded first, so the command line's parameters, applied next, are set on top of
    // it on this instance.
    if (const auto result = options.settings.loadState (*loaded.instance); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // A value the plug-in's parameter does not take is a command line that cannot be used.
    if (const auto result = options.settings.applyParameters (*loaded.instance); result.failed())
        return Outcome::usage (result.getErrorMessage());

    // Info and parameter-listing runs skip planning, the demo and rendering, though a state file
    // may still be saved.
    const auto onlyInformation = options.showInfo || options.listParameters;
    const RenderPlanner planner (options);
    std::vector<RenderJob> jobs;

    if (! onlyInformation)
        if (const auto result = planner.planInputs (jobs); result.failed())
            return Outcome::failure (result.getErrorMessage());

    // An empty file stands for no demo in the checks below.
    const auto demoInput = options.demoFolder.isNotEmpty() && ! onlyInformation ? resolve (options.demoFolder).getChildFile ("demo-input.wav") : juce::File();

    if (demoInput != juce::File())
        if (const auto result = planDemo (demoInput, jobs); result.failed())
            return Outcome::failure (result.getErrorMessage());

    // Inputs are checked before the state is saved or any report is printed.
    if (options.showInfo)
        if (const auto result = describeInputs(); result.failed())
            return Outcome::failure (result.getErrorMessage());

    const auto savedState = options.saveStatePath.isNotEmpty() ? resolve (options.saveStatePath) : juce::File();

    if (savedState != juce::File())
    {
        // The state target is checked against every planned input and output before it is written,
        // and it is written before any rendering starts.
        if (const auto result = checkSavedStateTarget (savedState, jobs); result.failed())
            return Outcome::failure (result.getErrorMessage());

        if (const auto result = saveState (*loaded.instance, savedState); result.failed())
            return Outcome::failure (result.getErrorMessage());
    }

    if (options.showInfo)
    {
        std::cout << PluginReport::describePlugin (*bundle, loaded.description, *loaded.instance);

        for (const auto& path : options.inputs)
            std::cout << "Input " << AudioFileReport::describe (resolve (path), AudioFileOpener::open (resolve (path)));

        std::cout << std::flush;
    }

    if (options.listParameters)
        std::cout << PluginReport::describeParameters (*loaded.instance) << std::flush;

    if (onlyInformation)
        return Outcome::done();

    // The checking instance is freed before rendering, so it is not held alongside the renderer's.
    loaded.instance.reset();

    // The demo input is written only once every check has passed, just before the jobs that read
    // it.
    if (demoInput != juce::File())
        if (const auto result = writeDemoInput (demoInput); result.failed())
            return Outcome::failure (result.getErrorMessage());

    return renderAll (*bundle, jobs);
}

// Makes the same folder, existence and opening checks as planning, without the channel, rate and
// output checks, since info runs skip planning.
juce::Result RenderTool::describeInputs() const
{
    // Every input is checked before anything is shown, so a bad one leaves only its error.
    for (const auto& path : options.inputs)
    {
        const auto file = resolve (path);

        if (file.isDirectory())
            return juce::Result::fail (file.getFullPathName() + ": is a folder, not an audio file");

        if (! file.existsAsFile())
            return juce::Result::fail (file.getFullPathName() + ": no such file");

        if (const auto opened = AudioFileOpener::open (file); opened.reader == nullptr)
            return juce::Result::fail (file.getFullPathName() + ": " + opened.problem);
    }

    return juce::Result::ok();
}

juce::Result RenderTool::planDemo (const juce::File& demoInput, std::vector<RenderJob>& jobs) const
{
    // The demo input is checked as an output, since this tool writes it.
    const RenderPlanner planner (options);

    if (const auto result = planner.checkOutput (demoInput); result.failed())
        return result;

    for (const auto& variation : demoVariations)
    {
        RenderJob job { demoInput, {}, AudioFileType (AudioFileType::Kind::wav), 0, options.settings };
        // Each demo job gets its own copy of the command line's settings, with Type and Drive
        // added after them.
        job.settings.add ({ "Type", variation.type, false, {} });
        job.settings.add ({ "Drive", variation.drive, false, {} });

        // Formats are chosen as for a 24-bit WAV source, so --format and --bits still apply to the
        // demo.
        if (const auto result = planner.chooseFormat (AudioFileType (AudioFileType::Kind::wav), demoBitDepth, std::nullopt, job); result.failed())
            return result;

        job.output = demoInput.getSiblingFile (juce::String ("demo-") + variation.type + "-drive" + variation.drive + job.type.getExtension());

        if (const auto result = planner.checkOutput (job.output); result.failed())
            return result;

        jobs.push_back (job);
    }

    // Distinctness is checked across the whole list, command-line jobs included, so a demo file
    // cannot share a path with another input or output.
    return RenderPlanner::checkDistinct (jobs);
}

// The state file may not be any job's input or output; beyond that it follows the same rules as an
// audio output, --force included.
juce::Result RenderTool::checkSavedStateTarget (const juce::File& target, const std::vector<RenderJob>& jobs) const
{
    for (const auto& job : jobs)
        if (RenderPlanner::isSameFile (target, job.input) || RenderPlanner::isSameFile (target, job.output))
            return juce::Result::fail (target.getFullPathName() + ": is also an audio file of this render; the state needs another name");

    return RenderPlanner (options).checkOutput (target);
}

juce::Result RenderTool::saveState (juce::AudioProcessor& processor, const juce::File& target) const
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The folder is made first, so a state file can go into a new folder.
    if (const auto created = target.getParentDirectory().createDirectory(); created.failed())
        return juce::Result::fail (target.getParentDirectory().getFullPathName() + ": cannot create it (" + created.getErrorMessage() + ")");

    // The state goes to a hidden temporary file beside the target, which replaces the target only
    // once it is fully written, so a failed write leaves any earlier file in place.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (! temporary.getFile().replaceWithData (state.getData(), state.getSize()) || ! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (target.getFullPathName() + ": cannot write it");

    return juce::Result::ok();
}

juce::Result RenderTool::writeDemoInput (const juce::File& target) const
{
    const auto signal = DemoSignal::create (demoSampleRate, demoSeconds);
    AudioFileWriter writer (target);

    if (const auto result = writer.open (AudioFileType (AudioFileType::Kind::wav), demoSampleRate, signal.getNumChannels(), demoBitDepth, false); result.failed())
        return result;

    if (const auto result = writer.write (signal, signal.getNumSamples()); result.failed())
        return result;

    return writer.commit();
}

Outcome RenderTool::renderAll (const juce::File& bundle, const std::vector<RenderJob>& jobs) const
{
    // Progress is shown unless --quiet is given.
    ProgressDisplay progress (! options.quiet);
    FileRenderer renderer (bundle, options.blockSize, options.tailSeconds, progress, stopSignal);

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto& job = jobs[i];
        FileRenderer::Levels levels;
        const auto result = renderer.render (job, levels);

        // The stop signal is read before the job's own result, so a job cut short reports the
        // stop. A job that still finished counts as written, giving numFinished i + 1 instead of
        // i.
        if (const auto signal = stopSignal.load(); signal != 0)
            return Outcome::failure ("stopped by " + signalName (signal) + "; " + describeBatch (jobs, result.wasOk() ? i + 1 : i));

        // The failure of a single job needs no list of what was written.
        if (result.failed())
            return Outcome::failure (result.getErrorMessage() + (jobs.size() > 1 ? "; " + describeBatch (jobs, i) : juce::String()));

        // Each finished job prints its output path, or its input marked as not written, with the
        // peak and RMS levels in and out.
        if (! options.quiet)
            std::cout << (job.writesOutput ? job.output.getFullPathName() : job.input.getFullPathName() + " (not written)")
                      << "  in: peak " << SignalLevels::format (levels.input.getPeakDecibels())
                      << ", RMS " << SignalLevels::format (levels.input.getRmsDecibels())
                      << "  out: peak " << SignalLevels::format (levels.output.getPeakDecibels())
                      << ", RMS " << SignalLevels::format (levels.output.getRmsDecibels())
                      << (isClipped (job, levels) ? "  (clipped: only a 32-bit file keeps peaks above 0 dBFS)" : "") << std::endl;
    }

    return Outcome::done();
}
