/*
 * Checks a session against its files and the plug-in, and fills a SessionPlan. planTracks plans
 * each track as a single-file render, checks stem names, open-file needs and sample rates, and
 * places the tracks on the mix by their time references. checkSettings loads one plug-in instance
 * at the plan's sample rate, which planTracks sets, and tries each track's and the bus's settings
 * on it in turn. planMix chooses the mix file's format and makes sure that file is neither a
 * track's source nor one of its stems.
 */
#include "SessionPlanner.h"
#include "AudioFileOpener.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "PluginReport.h"
#include "Quoted.h"
#include "RenderPlanner.h"

#include <algorithm>
#include <map>
#include <sys/resource.h>

namespace
{
// Time references further apart than this are taken for a mistake rather than rendered.
constexpr double longestMixSeconds = 24.0 * 3600.0;

// Prefixes a failure's message with where it arose, giving for example "bus: " followed by the
// reason.
juce::Result failAt (const juce::String& where, const juce::Result& result)
{
    return juce::Result::fail (where + ": " + result.getErrorMessage());
}

juce::String describeRate (double sampleRate)
{
    // Whole hertz, so 44100.0 prints as "44100 Hz".
    return juce::String (sampleRate, 0) + " Hz";
}
}

SessionPlanner::SessionPlanner (const SessionOptions& optionsToUse, const juce::File& bundleToLoad)
    : options (optionsToUse), bundle (bundleToLoad)
{
}

juce::Result SessionPlanner::checkOpenFileLimit (const SessionPlan& plan)
{
    // Each stem holds two files open until all take their names at the end, and the tool
    // wants a few of its own.
    constexpr rlim_t filesPerStem = 2, filesOfItsOwn = 64;
    // Only tracks whose job writes a stem count toward the open files.
    const auto numStems = (rlim_t) std::count_if (plan.tracks.begin(), plan.tracks.end(), [] (const auto& track) { return track.job.writesOutput; });
    struct rlimit limit = {};

    // An unreadable or unlimited limit lets the plan through. 100 stems need 100 * 2 + 64 = 264
    // files, so a limit of 256 fails.
    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || numStems * filesPerStem + filesOfItsOwn <= limit.rlim_cur)
        return juce::Result::ok();

    return juce::Result::fail ("--stems: " + juce::String ((juce::uint64) numStems) + " stems would keep "
                               + juce::String ((juce::uint64) (numStems * filesPerStem)) + " files open at once, more than this system allows ("
                               + juce::String ((juce::uint64) limit.rlim_cur) + ", ulimit -n)");
}

juce::Result SessionPlanner::planTracks (const Session& session, SessionPlan& plan) const
{
    // The jobs are gathered so that stem names can be checked as distinct across all tracks.
    std::vector<RenderJob> stems;

    for (const auto& track : session.tracks)
    {
        SessionPlan::Track planned;

        if (const auto result = planTrack (track, planned); result.failed())
            return result;

        stems.push_back (planned.job);
        plan.tracks.push_back (std::move (planned));
    }

    if (options.stemsFolder.isNotEmpty())
    {
        if (const auto result = RenderPlanner::checkDistinct (stems); result.failed())
            return juce::Result::fail ("--stems: " + result.getErrorMessage());

        if (const auto result = checkOpenFileLimit (plan); result.failed())
            return result;
    }

    // Rates are checked before the offsets, since offsets in samples only line up at one shared
    // rate.
    if (const auto result = checkRates (plan); result.failed())
        return result;

    // Tracks with a time reference keep their distances; the earliest starts the mix.
    for (const auto& track : plan.tracks)
        if (track.timeReference && (! plan.timeReference || *track.timeReference < *plan.timeReference))
            plan.timeReference = track.timeReference;

    for (auto& track : plan.tracks)
    {
        // A track without a time reference starts at 0. At 48 kHz, a track whose reference is
        // 48000 above the earliest starts one second in.
        track.offset = track.timeReference ? *track.timeReference - *plan.timeReference : 0;

        // At 48 kHz, 24 hours is 4,147,200,000 samples; a track ending later than that on the mix
        // fails.
        if ((double) (track.offset + track.job.lengthInSamples) > longestMixSeconds * track.job.sampleRate)
            return juce::Result::fail (track.label + ", key 'file': its bext time reference puts it more than 24 hours after the earliest track's");

        // The mix length is the furthest offset plus length over all tracks.
        plan.length = juce::jmax (plan.length, track.offset + track.job.lengthInSamples);
    }

    // With all rates equal after checkRates, the first track's rate stands for the session.
    plan.sampleRate = plan.tracks.front().job.sampleRate;
    // Rounded to the nearest sample: a 2 s tail at 48 kHz is 96000 samples.
    plan.tailLength = (juce::int64) std::llround (options.tailSeconds * plan.sampleRate);
    return juce::Result::ok();
}

juce::Result SessionPlanner::planTrack (const Session::Track& track, SessionPlan::Track& planned) const
{
    // Each track is planned as a single file would be, its stem the output, in its own format.
    OutputOptions stems;
    // No stems are planned when no folder is given or the session is only printed, so printing
    // checks no stem files.
    stems.kind = options.stemsFolder.isEmpty() || options.printSession ? OutputOptions::Kind::none : OutputOptions::Kind::folder;
    stems.path = options.stemsFolder;
    stems.force = options.force;
    const RenderPlanner planner (stems);
    std::vector<RenderJob> jobs;

    // planInputs is given this one file, and its first planned job becomes the track's job below.
    if (const auto result = planner.planInputs ({ track.file.getFullPathName() }, track.plugin.settings, jobs); result.failed())
        return juce::Result::fail (track.label + ": " + result.getErrorMessage());

    if (const auto result = planner.checkOutputFiles (jobs); result.failed())
        return juce::Result::fail (track.label + ": " + result.getErrorMessage());

    planned.label = track.label;
    planned.job = jobs.front();
    planned.muted = track.muted;
    planned.gainDecibels = track.gainDecibels;
    planned.pan = track.pan;

    AudioFileOpener::Opened opened;

    if (const auto result = AudioFileOpener::open (track.file, opened); result.failed())
        return juce::Result::fail (track.label + ": " + track.file.getFullPathName() + ": " + result.getErrorMessage());

    // The source bit depth is kept so that planMix can make the mix at least as deep as the
    // deepest track.
    planned.numChannels = (int) opened.reader->numChannels;
    planned.sourceBitDepth = (int) opened.reader->bitsPerSample;
    juce::FileInputStream stream (track.file);

    // A file that cannot be opened as a stream has no time reference, and its track starts the mix
    // at 0.
    if (stream.openedOk())
        planned.timeReference = opened.layout.readTimeReference (stream);

    // The field is unsigned; past the top of a signed count it is no clock's.
    if (planned.timeReference && *planned.timeReference < 0)
        return juce::Result::fail (track.label + ", key 'file': its bext time reference " + juce::String ((juce::uint64) *planned.timeReference)
                                   + " is past any day's count of samples");

    return juce::Result::ok();
}

juce::Result SessionPlanner::checkRates (const SessionPlan& plan) const
{
    // The map groups track labels by rate; a single key means every track agrees.
    std::map<double, juce::StringArray> tracksByRate;

    for (const auto& track : plan.tracks)
        tracksByRate[track.job.sampleRate].add (track.label);

    if (tracksByRate.size() <= 1)
        return juce::Result::ok();

    // The rate most tracks have is the session's; the others are the odd ones.
    const auto common = std::max_element (tracksByRate.begin(), tracksByRate.end(),
                                          [] (const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    // On a tie, max_element keeps the first largest group, which is the lowest rate because the
    // map is ordered: two tracks at 44100 and two at 48000 name 44100 as the common rate.
    juce::StringArray odd;

    for (const auto& [rate, labels] : tracksByRate)
        if (rate != common->first)
            odd.add (labels.joinIntoString (", ") + " at " + describeRate (rate));

    return juce::Result::fail ("all tracks must share one sample rate: most are at " + describeRate (common->first)
                               + ", but " + odd.joinIntoString ("; ") + " (key 'file')");
}

juce::Result SessionPlanner::checkSettings (const Session& session, SessionPlan& plan) const
{
    std::unique_ptr<juce::AudioPluginInstance> loaded;

    // One instance, loaded at the plan's rate and block size, serves every check.
    if (const auto result = PluginHost::load (bundle, plan.sampleRate, options.shared.blockSize, loaded); result.failed())
        return result;

    auto& instance = *loaded;
    juce::MemoryBlock initialState;
    // The state right after loading is saved so that each check starts from it.
    instance.getStateInformation (initialState);

    // One instance checks them all, back to its first state before each.
    const auto check = [&] (const Session::Settings& settings, const juce::String& where, juce::String& pairText, juce::String& settingsText) {
        // Restoring first keeps one track's settings from carrying over into the next check.
        instance.setStateInformation (initialState.getData(), (int) initialState.getSize());

        // loadState runs before the single assignments, which then apply on top of it.
        if (const auto result = settings.settings.loadState (instance); result.failed())
            return failAt (where, result);

        const auto& assignments = settings.settings.getAssignments();

        // Settings::add stores assignment i with key i, so the failing assignment is named as the
        // user wrote it, for example "track 2 'kick.wav', key 'drive'".
        for (size_t i = 0; i < assignments.size(); ++i)
            if (const auto result = PluginSettings::apply (instance, assignments[i]); result.failed())
                return failAt (where + ", " + settings.keys[(int) i], result);

        // Read back after the settings are applied, so pairText shows the pair the plug-in settled
        // on, in its own wording.
        if (auto* channel = PluginHost::findParameter (instance, channelName))
            pairText = channel->getCurrentValueAsText();

        settingsText = PluginReport::describeSettings (instance);
        return juce::Result::ok();
    };

    // session.tracks and plan.tracks share indexes, because planTracks adds one plan entry for
    // each session track, in order.
    for (size_t i = 0; i < plan.tracks.size(); ++i)
        if (const auto result = check (session.tracks[i].plugin, plan.tracks[i].label, plan.tracks[i].pairText, plan.tracks[i].settingsText); result.failed())
            return result;

    juce::String busPair;

    // A bus without settings is not checked; its mix is the plain sum.
    if (session.bus.hasPlugin())
        return check (session.bus.plugin, "bus", busPair, plan.busSettingsText);

    return juce::Result::ok();
}

juce::Result SessionPlanner::planMix (const Session& session, SessionPlan& plan) const
{
    const auto& bus = session.bus;
    auto& mix = plan.mix;
    mix.usesPlugin = bus.hasPlugin();
    mix.settings = bus.plugin.settings;
    mix.sampleRate = plan.sampleRate;
    mix.lengthInSamples = plan.length;
    // A default-constructed File means the session gave no name for the mix.
    mix.writesOutput = bus.file != juce::File();

    // Printing a session needs no mix file; rendering one fails without it.
    if (! mix.writesOutput)
        return options.printSession ? juce::Result::ok()
                                    : juce::Result::fail ("the session names no file for the mix: give its bus a 'file', or use --sum");

    const auto where = bus.file.getFullPathName();
    const auto namedType = AudioFileType::fromFile (bus.file);

    // The mix type must come from either a known extension or the bus's format.
    if (! namedType && ! bus.format.type)
        return juce::Result::fail ("bus, key 'file': " + where + ": unknown extension; a mix file ends in "
                                   + AudioFileType::describeExtensions() + " (or give the bus a format)");

    OutputOptions mixOutput;
    mixOutput.format = bus.format;
    mixOutput.force = options.force;
    const RenderPlanner planner (mixOutput);
    mix.input = bus.file;
    mix.output = bus.file;

    // The depth starts at 16 and rises to the deepest source: tracks of 16 and 24 bits give 24 to
    // chooseFormat.
    auto deepest = 16;

    for (const auto& track : plan.tracks)
        deepest = juce::jmax (deepest, track.sourceBitDepth);

    // A type named by the file's extension wins over the bus's format.
    if (const auto result = planner.chooseFormat (namedType.value_or (*bus.format.type), deepest, namedType, mix); result.failed())
        return failAt ("bus", result);

    // The mix may overwrite neither a track's source nor a stem being written.
    for (const auto& track : plan.tracks)
        if (RenderPlanner::isSameFile (bus.file, track.job.input) || (track.job.writesOutput && RenderPlanner::isSameFile (bus.file, track.job.output)))
            return juce::Result::fail ("bus, key 'file': " + where + ": is also the "
                                       + (RenderPlanner::isSameFile (bus.file, track.job.input) ? "file" : "stem") + " of " + track.label);

    // A printed session writes nothing, so its output file is not checked.
    if (! options.printSession)
        if (const auto result = planner.checkOutput (bus.file); result.failed())
            return failAt ("bus, key 'file'", result);

    // For WAV output, the broadcast fields carry the earliest time reference, so the mix lines up
    // where its tracks did.
    if (plan.timeReference && mix.type == AudioFileType (AudioFileType::Kind::wav))
    {
        mix.formatMetadata.set (juce::WavAudioFormat::bwavDescription, "Mix of " + juce::String ((int) plan.tracks.size()) + " tracks");
        mix.formatMetadata.set (juce::WavAudioFormat::bwavOriginator, "morvane-render");
        mix.formatMetadata.set (juce::WavAudioFormat::bwavTimeReference, juce::String (*plan.timeReference));
    }

    return juce::Result::ok();
}
