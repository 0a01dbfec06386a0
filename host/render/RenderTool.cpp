/*
 * Turns the command-line options into rendered files. run loads one plug-in instance at a common
 * rate and applies the state and parameters to it. It then lists presets, prints the version or
 * information, or plans every job. Planning resolves the inputs, copying standard input to a
 * temporary file when "-" is named, checks output names and files, adds the demo jobs when a demo
 * folder is given, and checks the --save-state target, all before anything is written. A dry run
 * prints that plan; otherwise the checking instance is released, the demo input is written and
 * BatchRun renders the jobs through JobPool, each with a FileRenderer of its own, while
 * BatchSummary keeps lines and the final error in input order.
 */
#include "RenderTool.h"
#include "AudioFileReport.h"
#include "AudioFileWriter.h"
#include "DemoSignal.h"
#include "FileRenderer.h"
#include "FileReplacement.h"
#include "JobPool.h"
#include "OutputName.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "PresetFile.h"
#include "PluginReport.h"
#include "RenderPlanner.h"
#include "StandardStreams.h"
#include "StateFile.h"
#include "UserPath.h"
#include "Quoted.h"

#include <iostream>

namespace
{
// The settings are checked on an instance at a common rate; each file then gets its own.
constexpr double checkingSampleRate = 48000.0;

// The demo input is four seconds at 48 kHz, 192000 sample frames, written as 24-bit WAV; each demo
// output is asked for at the same depth.
constexpr double demoSampleRate = 48000.0;
constexpr double demoSeconds = 4.0;
constexpr int demoBitDepth = 24;

struct DemoVariation
{
    const char* type;
    const char* drive;
};

// One demo job per entry: each adds the type and drive settings and names its output from them, so
// { "N", "6" } becomes demo-N-drive6 plus the chosen format's extension, beside the demo input.
constexpr DemoVariation demoVariations[] { { "S", "0" }, { "N", "6" }, { "A", "12" } };

/** Each job's state and summary line, printed in the inputs' order whatever order the
    jobs end in. */
class BatchSummary
{
public:
    // waiting and running hold back printing; a failed job is given no line, so printing passes it
    // over and its error reaches the user only through result.
    enum class State
    {
        waiting,
        running,
        finished,
        failed,
        skipped
    };

    BatchSummary (size_t numJobs, bool quietToUse, ProgressDisplay& progressToUse)
        : states (numJobs, State::waiting), lines (numJobs), quiet (quietToUse), progress (progressToUse)
    {
    }

    // A state set without a line, as for running or failed, clears any line set before, so nothing
    // is printed for that job.
    void set (size_t index, State state, const juce::String& line = {})
    {
        states[index] = state;
        lines[index] = line;
    }

    /** Prints the lines of the jobs that have ended, up to the first still to end. */
    void printReady()
    {
        // printed only moves forward, so each line is printed at most once; a job still waiting or
        // running holds back every line after it, even lines of jobs that have already ended.
        for (; printed < states.size() && states[printed] != State::waiting && states[printed] != State::running; ++printed)
            print (printed);
    }

    /** What ended after a job failed is still shown, in order. */
    void printRest()
    {
        // Called once the pool is done; jobs that never started or that failed are stepped over
        // without a line.
        for (; printed < states.size(); ++printed)
            if (states[printed] == State::finished || states[printed] == State::skipped)
                print (printed);
    }

    /** Fails with why the batch stopped, with what it wrote and what not. */
    juce::Result result (const std::vector<RenderJob>& jobs, const juce::String& firstError, int signal) const
    {
        // A stop signal is reported ahead of any job's error, and finish records no error once the
        // signal is seen.
        if (signal != 0)
            return juce::Result::fail ("stopped by " + signalName (signal) + "; " + describe (jobs));

        if (firstError.isNotEmpty())
            return juce::Result::fail (firstError + (jobs.size() > 1 ? "; " + describe (jobs) : juce::String()));

        return juce::Result::ok();
    }

private:
    /** "written: a, b; not written: c", for a batch that stopped. */
    juce::String describe (const std::vector<RenderJob>& jobs) const
    {
        juce::StringArray written, notWritten, skipped;

        // Jobs that write no output are left out; any state but finished or skipped counts as not
        // written. For jobs a, b, c where a finished, b failed and c never started, this gives
        // "written: a; not written: b, c".
        for (size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i].writesOutput)
                (states[i] == State::finished ? written : states[i] == State::skipped ? skipped
                                                                                      : notWritten)
                    .add (jobs[i].describeOutput());

        const auto list = [] (const juce::StringArray& paths) { return paths.isEmpty() ? juce::String ("none") : paths.joinIntoString (", "); };
        return "written: " + list (written) + "; not written: " + list (notWritten)
               + (skipped.isEmpty() ? juce::String() : "; skipped: " + list (skipped));
    }

    void print (size_t index)
    {
        if (! quiet && lines[index].isNotEmpty())
            progress.printAbove (lines[index]);
    }

    std::vector<State> states;
    std::vector<juce::String> lines;
    // Index of the next job to print; every job before it has been printed or passed over.
    size_t printed = 0;
    const bool quiet;
    ProgressDisplay& progress;
};

// One line per finished job, from its input and output peak and RMS; the clipping note comes from
// the output peak, and the metadata and input-length notes are appended only when the job has
// them.
juce::String describeLevels (const RenderJob& job, const FileRenderer::Levels& levels)
{
    return (job.writesOutput ? job.describeOutput() : job.describeInput() + " (not written)")
           + "  in: peak " + SignalLevels::format (levels.input.getPeakDecibels())
           + ", RMS " + SignalLevels::format (levels.input.getRmsDecibels())
           + "  out: peak " + SignalLevels::format (levels.output.getPeakDecibels())
           + ", RMS " + SignalLevels::format (levels.output.getRmsDecibels())
           + job.describeClipping (levels.output.getPeakDecibels())
           + (job.metadataNote.isNotEmpty() ? "  " + job.metadataNote : juce::String())
           + (job.lengthNote.isNotEmpty() ? "  (input " + job.lengthNote + ")" : juce::String());
}

/** A batch as it renders, -j jobs at a time, each through an instance of its own: their
    renderers, levels and results, the first error, and the progress and summary shown. */
class BatchRun
{
public:
    BatchRun (const std::vector<RenderJob>& jobsToRun, const FileRenderOptions& optionsToUse, const juce::File& bundleToLoad,
              const std::atomic<int>& stopSignalToWatch)
        : jobs (jobsToRun),
          options (optionsToUse),
          bundle (bundleToLoad),
          stopSignal (stopSignalToWatch),
          renderers (jobs.size()),
          levels (jobs.size()),
          results (jobs.size(), juce::Result::ok()),
          toRender (jobsNotSkipped (jobs)),
          progress (! options.shared.quiet, options.output.kind == OutputOptions::Kind::standardOutput),
          summary (jobs.size(), options.shared.quiet, progress)
    {
    }

    /** Renders every job not skipped; fails with why the batch stopped. */
    juce::Result run()
    {
        // Progress starts with no label and the summed seconds of every job to render; label()
        // fills the label in as jobs start and end.
        progress.start ({}, secondsToRender());

        // Each running job has its own instance, loaded and destroyed on the message thread.
        JobPool::Steps steps;
        steps.start = [this] (size_t index) { return start (index); };
        // run touches only its own index's renderer, levels and result; the summary and firstError
        // change only in start and finish.
        steps.run = [this] (size_t index) { results[index] = renderers[index]->render (jobs[index], levels[index]); };
        // finish always lets the pool go on; a failure stops the batch through firstError instead,
        // which the next start checks.
        steps.finish = [this] (size_t index) {
            finish (index);
            return true;
        };

        JobPool::runAll (jobs.size(), options.getJobCount(), steps);
        summary.printRest();
        progress.finish();

        return summary.result (jobs, firstError, stopSignal.load());
    }

private:
    using State = BatchSummary::State;

    // Pointers into jobs, which this object only reads, so they stay valid for the whole run.
    static std::vector<const RenderJob*> jobsNotSkipped (const std::vector<RenderJob>& jobs)
    {
        std::vector<const RenderJob*> found;

        for (const auto& job : jobs)
            if (! job.skipped)
                found.push_back (&job);

        return found;
    }

    double secondsToRender() const
    {
        auto totalSeconds = 0.0;

        for (const auto* job : toRender)
            totalSeconds += (double) job->lengthInSamples / juce::jmax (1.0, job->sampleRate) + options.tailSeconds;

        return totalSeconds;
    }

    /** The input's name for a single file, or how many of the files have ended. */
    juce::String label() const
    {
        // With several files, say 2 of 5 ended, the label reads "2/5 files".
        if (toRender.size() != 1)
            return juce::String (numEnded) + "/" + juce::String (toRender.size()) + " files";

        return toRender.front()->inputName.isNotEmpty() ? toRender.front()->inputName : toRender.front()->input.getFileName();
    }

    JobPool::Start start (size_t index)
    {
        const auto& job = jobs[index];

        // Once any job has failed or a stop signal has arrived, no further job starts.
        if (firstError.isNotEmpty() || stopSignal.load() != 0)
            return JobPool::Start::stop;

        // A skipped job gets its line and is passed to the pool as skipped, without a renderer.
        if (job.skipped)
        {
            summary.set (index, State::skipped, job.output.getFullPathName() + "  skipped (exists)");
            summary.printReady();
            return JobPool::Start::skip;
        }

        // The renderer is made only when its job starts, and finish releases it, so renderers do
        // not all exist for the whole batch.
        renderers[index] = std::make_unique<FileRenderer> (bundle, options.shared.blockSize, options.tailSeconds, progress, stopSignal);
        progress.setLabel (label());

        // A failed prepare becomes the batch's first error; from then on every later start returns
        // stop.
        if (const auto result = renderers[index]->prepare (job); result.failed())
        {
            summary.set (index, State::failed);
            firstError = result.getErrorMessage();
            return JobPool::Start::stop;
        }

        summary.set (index, State::running);
        return JobPool::Start::run;
    }

    void finish (size_t index)
    {
        // Counted before the label is redrawn, so a batch of 3 reads "1/3 files" after the first
        // job ends.
        ++numEnded;
        // The renderer goes as soon as its job ends, not with the batch.
        renderers[index].reset();

        if (results[index].wasOk())
            summary.set (index, State::finished, describeLevels (jobs[index], levels[index]));
        else
            summary.set (index, State::failed);

        // Only the first failure is kept, and none once a stop signal is seen, so a job cut short
        // by the signal does not replace the stop reason in result.
        if (results[index].failed() && firstError.isEmpty() && stopSignal.load() == 0)
            firstError = results[index].getErrorMessage();

        progress.setLabel (label());
        summary.printReady();
    }

    // BatchRun is used as a temporary within renderFiles, so everything these references point to
    // outlives it.
    const std::vector<RenderJob>& jobs;
    const FileRenderOptions& options;
    const juce::File& bundle;
    const std::atomic<int>& stopSignal;

    std::vector<std::unique_ptr<FileRenderer>> renderers;
    std::vector<FileRenderer::Levels> levels;
    std::vector<juce::Result> results;
    juce::String firstError;
    size_t numEnded = 0;

    // Built from jobs, declared before it. summary holds a reference to progress, so progress must
    // be declared, and so built, first.
    const std::vector<const RenderJob*> toRender;
    ProgressDisplay progress;
    BatchSummary summary;
};
}

RenderTool::RenderTool (const FileRenderOptions& optionsToUse, const juce::File& bundleToLoad,
                        const std::atomic<int>& stopSignalToWatch)
    : options (optionsToUse), bundle (bundleToLoad), stopSignal (stopSignalToWatch)
{
}

Outcome RenderTool::run()
{
    // Listing presets needs no plug-in, so it returns before anything is loaded.
    if (options.listPresets)
        return listPresets();

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;

    // Loading also fills description, whose name and version the --version output prints.
    if (const auto loaded = PluginHost::load (bundle, checkingSampleRate, options.shared.blockSize, instance, description); loaded.failed())
        return Outcome::failure (loaded.getErrorMessage());

    // This instance is the one --save-state saves, so it keeps the state's console group.
    if (const auto result = options.shared.settings.loadState (*instance, true); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // A value the plug-in's parameter does not take is a command line that cannot be used.
    if (const auto result = options.shared.settings.applyParameters (*instance); result.failed())
        return Outcome::usage (result.getErrorMessage());

    // The version is printed only after the state and parameters were accepted, so a bad setting
    // still fails here.
    if (options.shared.showVersion)
    {
        std::cout << description.name << " VST3 " << description.version << " (" << bundle.getFullPathName() << ")" << std::endl;
        return Outcome::done();
    }

    if (options.showInfo || options.listParameters)
        return showInformation (*instance, description);

    return renderFiles (std::move (instance));
}

Outcome RenderTool::listPresets() const
{
    const auto presets = PresetFolders::list();

    // With no presets found, the folders searched are named instead, joined by commas.
    if (presets.empty())
    {
        juce::StringArray folders;

        for (const auto& folder : PresetFolders::all())
            folders.add (folder.getFullPathName());

        std::cout << "No presets in " << folders.joinIntoString (", ") << std::endl;
        return Outcome::done();
    }

    for (const auto& preset : presets)
        std::cout << preset.name << (preset.description.isNotEmpty() ? ": " + preset.description : juce::String()) << "\n    "
                  << preset.file.getFullPathName() << "\n";

    std::cout << std::flush;
    return Outcome::done();
}

Outcome RenderTool::showInformation (juce::AudioProcessor& instance, const juce::PluginDescription& description) const
{
    // Inputs are checked only when information is shown; a parameter list alone reads no input.
    if (options.showInfo)
        if (const auto result = checkInputsToDescribe(); result.failed())
            return Outcome::failure (result.getErrorMessage());

    // No jobs are planned here, so the state target is checked with an empty job list and no
    // render outputs to clash with.
    if (const auto result = saveStateIfAsked (instance, {}); result.failed())
        return Outcome::failure (result.getErrorMessage());

    if (options.showInfo)
    {
        std::cout << PluginReport::describePlugin (bundle, description, instance);

        for (const auto& path : options.inputs)
            std::cout << "Input " << AudioFileReport::describe (resolveUserPath (path));

        std::cout << std::flush;
    }

    if (options.listParameters)
        std::cout << PluginReport::describeParameters (instance) << std::flush;

    return Outcome::done();
}

Outcome RenderTool::renderFiles (std::unique_ptr<juce::AudioPluginInstance> instance) const
{
    // Output names may include the settings, described from the instance after its state and
    // parameters were applied.
    const RenderPlanner planner (options.output, describeSettingsForNames (*instance));
    std::vector<RenderJob> jobs;
    StandardInputCopy standardInput;

    // Standard input is copied to a temporary file only when "-" is among the inputs, and that
    // file is handed to planInputs for it.
    if (options.inputs.contains ("-"))
        if (const auto result = standardInput.make (juce::File::getSpecialLocation (juce::File::tempDirectory), stopSignal); result.failed())
            return Outcome::failure (result.getErrorMessage());

    if (const auto result = planner.planInputs (options.inputs, options.shared.settings, jobs, options.acceptTruncated, standardInput.getFile()); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // Two inputs named to one output is a command line that cannot be used.
    if (const auto result = planner.checkOutputNames (jobs); result.failed())
        return Outcome::usage (result.getErrorMessage());

    // Existing outputs are checked only once the names are known to be distinct.
    if (const auto result = planner.checkOutputFiles (jobs); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // Warnings are printed before the later steps can fail, and on a dry run too.
    warnOfTruncatedInputs (jobs);

    // Demo jobs are appended after the input checks, and planDemo checks them against every job
    // already planned.
    if (const auto result = planDemo (jobs); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // The state target is checked against every planned input and output, demo jobs included.
    if (const auto result = saveStateIfAsked (*instance, jobs); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // A dry run returns before the demo input or any audio is written, though the state target has
    // already been checked.
    if (options.dryRun)
    {
        describePlan (jobs, PluginReport::describeSettings (*instance));
        return Outcome::done();
    }

    // Each file is rendered by an instance of its own.
    instance.reset();

    // The demo input is written only now, after every check has passed, since the demo jobs render
    // from it.
    if (const auto result = writeDemoInput(); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // The batch loads its own instances, one per started job.
    if (const auto result = BatchRun (jobs, options, bundle, stopSignal).run(); result.failed())
        return Outcome::failure (result.getErrorMessage());

    return Outcome::done();
}

void RenderTool::warnOfTruncatedInputs (const std::vector<RenderJob>& jobs)
{
    // Names are escaped before printing, since file names may contain control characters.
    for (const auto& job : jobs)
        if (job.inputTruncated)
            std::cerr << "morvane-render: warning: " << withControlCharactersEscaped (job.describeInput() + ": " + job.lengthNote) << std::endl;
}

juce::File RenderTool::getDemoInput() const
{
    // The demo input goes in the --demo folder; planDemo places the demo outputs beside it.
    return options.demoFolder.isNotEmpty() ? resolveUserPath (options.demoFolder).getChildFile ("demo-input.wav") : juce::File();
}

juce::File RenderTool::getSavedStateTarget() const
{
    return options.saveStatePath.isNotEmpty() ? resolveUserPath (options.saveStatePath) : juce::File();
}

juce::Result RenderTool::saveStateIfAsked (juce::AudioProcessor& processor, const std::vector<RenderJob>& jobs) const
{
    const auto target = getSavedStateTarget();

    // An empty File means --save-state was not given.
    if (target == juce::File())
        return juce::Result::ok();

    if (const auto result = checkSavedStateTarget (target, jobs); result.failed())
        return result;

    // On a dry run the target is still checked, so the plan fails where the real run would.
    return options.dryRun ? juce::Result::ok() : saveState (processor, target);
}

juce::Result RenderTool::checkInputsToDescribe() const
{
    // Every input is checked before anything is shown, so a bad one leaves only its error.
    for (const auto& path : options.inputs)
    {
        const auto file = resolveUserPath (path);

        if (file.isDirectory())
            return juce::Result::fail (file.getFullPathName() + ": is a folder, not an audio file");

        if (! file.existsAsFile())
            return juce::Result::fail (file.getFullPathName() + ": no such file");

        AudioFileOpener::Opened opened;

        // The file is opened as audio only to learn whether it reads; what was opened is dropped.
        if (const auto result = AudioFileOpener::open (file, opened); result.failed())
            return juce::Result::fail (file.getFullPathName() + ": " + result.getErrorMessage());
    }

    return juce::Result::ok();
}

juce::Result RenderTool::planDemo (std::vector<RenderJob>& jobs) const
{
    const auto demoInput = getDemoInput();

    if (demoInput == juce::File())
        return juce::Result::ok();

    const RenderPlanner planner (options.output);

    // The demo input is checked like an output, since writeDemoInput writes it.
    if (const auto result = planner.checkOutput (demoInput); result.failed())
        return result;

    for (const auto& variation : demoVariations)
    {
        // Each demo job starts from the command line's settings; the type and drive are appended
        // after them.
        RenderJob job { demoInput, {}, AudioFileType (AudioFileType::Kind::wav), 0, options.shared.settings };
        job.settings.add ({ typeName, variation.type, false, {} });
        job.settings.add ({ driveName, variation.drive, false, {} });

        // WAV at 24 bits is chosen first, so job.type holds the extension used in the output name
        // below.
        if (const auto result = planner.chooseFormat (AudioFileType (AudioFileType::Kind::wav), demoBitDepth, std::nullopt, job); result.failed())
            return result;

        job.output = demoInput.getSiblingFile (juce::String ("demo-") + variation.type + "-drive" + variation.drive + job.type.getExtension());

        if (const auto result = planner.checkOutput (job.output); result.failed())
            return result;

        // Pushed as a copy, so the three jobs share only their input file.
        jobs.push_back (job);
    }

    return RenderPlanner::checkDistinct (jobs);
}

juce::Result RenderTool::checkSavedStateTarget (const juce::File& target, const std::vector<RenderJob>& jobs) const
{
    // The state file may not be any job's input or output.
    for (const auto& job : jobs)
        if (RenderPlanner::isSameFile (target, job.input) || RenderPlanner::isSameFile (target, job.output))
            return juce::Result::fail (target.getFullPathName() + ": is also an audio file of this render; the state needs another name");

    // Even --force replaces only an earlier state: any other file there is not the user's to lose.
    if (target.exists() && ! StateFile::holdsState (target))
        return juce::Result::fail (target.getFullPathName() + ": exists and is not a saved state; --save-state replaces only a saved state, even with --force");

    // Past those checks, the target follows the same rules as an audio output, through the output
    // options.
    return RenderPlanner (options.output).checkOutput (target);
}

juce::Result RenderTool::saveState (juce::AudioProcessor& processor, const juce::File& target) const
{
    juce::MemoryBlock state;
    // The state comes from the checking instance, after --state and the parameters were applied to
    // it.
    processor.getStateInformation (state);
    return FileReplacement::replaceWithData (target, state.getData(), state.getSize());
}

juce::Result RenderTool::writeDemoInput() const
{
    const auto target = getDemoInput();

    if (target == juce::File())
        return juce::Result::ok();

    const auto signal = DemoSignal::create (demoSampleRate, demoSeconds);
    AudioFileWriter writer (target);

    if (const auto result = writer.open (AudioFileType (AudioFileType::Kind::wav), demoSampleRate, signal.getNumChannels(), demoBitDepth, false); result.failed())
        return result;

    if (const auto result = writer.write (signal, signal.getNumSamples()); result.failed())
        return result;

    // commit is reached only when open and write both succeeded.
    return writer.commit();
}

void RenderTool::describePlan (const std::vector<RenderJob>& jobs, const juce::String& settings) const
{
    const auto savedState = getSavedStateTarget();
    auto& out = summaryStream();
    out << "Dry run: nothing is written.\nSettings: " << settings << "\n";

    for (const auto& job : jobs)
    {
        juce::String line = job.describeInput() + " -> ";

        // A job not written shows only its input; a skipped one shows its existing output; any
        // other shows its output and format and, under --force, whether a file there is replaced.
        if (! job.writesOutput)
            line << "(not written)";
        else if (job.skipped)
            line << job.output.getFullPathName() << "  skipped (exists)";
        else
            line << job.describeOutput() << "  " << job.describeFormat()
                 << (options.output.force && ! job.toStandardOutput && job.output.existsAsFile() ? ", replaces the file there" : "");

        // A skipped job keeps its old file, so its metadata note is left out.
        if (job.metadataNote.isNotEmpty() && ! job.skipped)
            line << ", " << job.metadataNote;

        if (job.lengthNote.isNotEmpty())
            line << ", " << job.lengthNote;

        out << withControlCharactersEscaped (line) << "\n";
    }

    if (savedState != juce::File())
        out << withControlCharactersEscaped ("State -> " + savedState.getFullPathName()) << "\n";

    out << std::flush;
}

std::ostream& RenderTool::summaryStream() const
{
    // When the audio goes to standard output, the summary goes to standard error so it stays out
    // of the audio stream.
    return options.output.kind == OutputOptions::Kind::standardOutput ? std::cerr : std::cout;
}
