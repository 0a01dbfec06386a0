/*
 * Reads or builds a session, has SessionPlanner check it in three steps, then either prints the
 * plan or renders it and prints a table of levels. run fixes the order: a session is obtained, the
 * mix options are applied, tracks are planned, their settings are checked, then the mix is
 * planned. render then drives a ConsoleMixer and a FileRenderer for the bus through a chain of
 * juce::Result steps. A stop signal or the first failure ends that chain. The helpers in the
 * anonymous namespace derive lengths, sizes and progress totals from the SessionPlan.
 */
#include "SessionTool.h"
#include "Quoted.h"
#include "ConsoleMixer.h"
#include "LoudnessMeter.h"
#include "SessionFile.h"
#include "SessionPlanner.h"
#include "UserPath.h"

#include <algorithm>
#include <iostream>

namespace
{
constexpr int labelWidth = 32;
constexpr int pairWidth = 9;
constexpr int levelWidth = 13;

juce::String describeSeconds (juce::int64 samples, double sampleRate)
{
    return juce::String ((double) samples / sampleRate, 3) + " s";
}

// A mix mostly of silence, as from time references far apart, is said before it is written.
constexpr double mostlySilentShare = 0.9;
constexpr double longestUnremarkedSilenceSeconds = 60.0;

/** The samples of the mix that some track covers, however they overlap. */
juce::int64 coveredLength (const SessionPlan& plan)
{
    // Each span is [offset, offset + length) in mix samples.
    std::vector<std::pair<juce::int64, juce::int64>> spans;

    for (const auto& track : plan.tracks)
        spans.emplace_back (track.offset, track.offset + track.job.lengthInSamples);

    // Sorting by start lets one pass merge overlaps. For example, spans (0,100), (50,120) and
    // (200,250) add 100, then 120 - 100 = 20, then 50, for 170 in all.
    std::sort (spans.begin(), spans.end());
    juce::int64 covered = 0, reached = 0;

    for (const auto& [start, end] : spans)
    {
        // The inner jmax starts counting at whatever earlier spans already reached. The outer jmax
        // gives 0 for a span that lies wholly inside covered ground.
        covered += juce::jmax ((juce::int64) 0, end - juce::jmax (start, reached));
        reached = juce::jmax (reached, end);
    }

    return covered;
}

/** The mix's and the stems' audio as written uncompressed, and the scratch room for the tracks. */
std::pair<juce::int64, juce::int64> bytesNeeded (const SessionPlan& plan)
{
    const auto mixLength = plan.getMixLength();
    // The mix is always counted as two channels. For example, 48000 samples at 24 bits make 48000
    // × 2 × 3 = 288000 bytes.
    auto written = plan.mix.writesOutput ? mixLength * 2 * plan.mix.bitDepth / 8 : 0;
    juce::int64 scratch = 0;

    for (const auto& track : plan.tracks)
    {
        // A muted track adds neither scratch room nor a stem file.
        if (track.muted)
            continue;

        // A track is counted from its offset to the end of the mix, tail included, not just for
        // its own length. frames already includes its channel count.
        const auto frames = (mixLength - track.offset) * track.numChannels;
        scratch += frames * (juce::int64) sizeof (float);
        written += track.job.writesOutput ? frames * track.job.bitDepth / 8 : 0;
    }

    return { written, scratch };
}

juce::String describeSize (const SessionPlan& plan)
{
    const auto [written, scratch] = bytesNeeded (plan);
    return "the tracks cover " + describeSeconds (coveredLength (plan), plan.sampleRate) + " of it; writes "
           + juce::File::descriptionOfSizeInBytes (written) + " (up to, for FLAC), with "
           + juce::File::descriptionOfSizeInBytes (scratch) + " of temporary room while it renders";
}

juce::String describeOutput (const RenderJob& job)
{
    return job.output.getFullPathName() + "  " + job.describeFormat();
}

void warnIfMostlySilent (const SessionPlan& plan)
{
    const auto mixLength = plan.getMixLength();
    const auto silence = mixLength - coveredLength (plan);

    // Both limits must be passed. At 48 kHz, a 100 s mix with 5 s covered has 95 s of silence:
    // that is more than 90 s and more than 60 s, so it warns. A 30 s mix that is all silence does
    // not warn.
    if (silence > mostlySilentShare * (double) mixLength && silence > longestUnremarkedSilenceSeconds * plan.sampleRate)
        std::cerr << "morvane-render: " << plan.mix.output.getFullPathName() << ": the mix is " << describeSeconds (mixLength, plan.sampleRate)
                  << " long, mostly silence between its tracks (their time references are far apart); " << describeSize (plan) << std::endl;
}

/** The seconds of audio the mix and the tracks that sound make in all, for the progress. */
double secondsToRender (const SessionPlan& plan)
{
    const auto mixLength = plan.getMixLength();
    // The mix counts once for its full length. Each track that sounds then adds its span from its
    // offset to the mix's end. For example, a 60 s mix with tracks at 0 s and 30 s gives 60 + 60 +
    // 30 = 150 s.
    auto totalSeconds = (double) mixLength / plan.sampleRate;

    for (const auto& track : plan.tracks)
        if (! track.muted)
            totalSeconds += (double) (mixLength - track.offset) / plan.sampleRate;

    return totalSeconds;
}

/** The table of each track's peaks in and out, and the mix's peak and loudness. */
void printLevels (const SessionPlan& plan, const ConsoleMixer& mixer, const FileRenderer::Levels& mixLevels, const LoudnessMeter& loudness)
{
    std::cout << juce::String ("Track").paddedRight (' ', labelWidth) << juce::String ("Pair").paddedRight (' ', pairWidth)
              << juce::String ("Peak in").paddedRight (' ', levelWidth) << "Peak out\n";

    for (size_t i = 0; i < plan.tracks.size(); ++i)
    {
        const auto& track = plan.tracks[i];
        // Padding to one less than the width and then adding a space keeps a separator even when a
        // label fills or overflows its column.
        std::cout << withControlCharactersEscaped (track.label).paddedRight (' ', labelWidth - 1) << " " << track.pairText.paddedRight (' ', pairWidth);

        // A null pointer from the mixer is shown as a muted track; its row has no peaks.
        if (const auto* levels = mixer.getLevels (i))
            std::cout << SignalLevels::format (levels->input.getPeakDecibels()).paddedRight (' ', levelWidth)
                      << SignalLevels::format (levels->output.getPeakDecibels()) << "\n";
        else
            std::cout << "muted\n";
    }

    std::cout << "Mix " << withControlCharactersEscaped (plan.mix.output.getFullPathName()) << ": peak " << SignalLevels::format (mixLevels.output.getPeakDecibels())
              << ", loudness " << LoudnessMeter::format (loudness.getIntegratedLoudness())
              << plan.mix.describeClipping (mixLevels.output.getPeakDecibels()) << std::endl;
}
}

SessionTool::SessionTool (const SessionOptions& optionsToUse, const juce::File& bundleToLoad, const std::atomic<int>& stopSignalToWatch)
    : options (optionsToUse), bundle (bundleToLoad), stopSignal (stopSignalToWatch)
{
}

Outcome SessionTool::run()
{
    Session session;

    // A console session comes from the command-line inputs. Otherwise the session file is read,
    // and a read error is reported as a usage outcome rather than a failure.
    if (options.console)
        session = SessionFile::fromCommandLine (options);
    else if (const auto result = SessionFile::read (resolveUserPath (options.sessionPath), session); result.failed())
        return Outcome::usage (result.getErrorMessage());

    // This runs after either source, so the mix options reach both console and file sessions.
    SessionFile::applyMixOptions (options, session);
    const SessionPlanner planner (options, bundle);
    SessionPlan plan;

    if (const auto result = planner.planTracks (session, plan); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // A value the plug-in does not take is a session that cannot be used.
    if (const auto result = planner.checkSettings (session, plan); result.failed())
        return Outcome::usage (result.getErrorMessage());

    if (const auto result = planner.planMix (session, plan); result.failed())
        return Outcome::failure (result.getErrorMessage());

    // Both flags stop after every check has passed, so a dry run refuses the same sessions a
    // render would.
    if (options.printSession || options.dryRun)
    {
        describe (plan);
        return Outcome::done();
    }

    return render (plan);
}

void SessionTool::describe (const SessionPlan& plan) const
{
    std::cout << "Session: " << plan.tracks.size() << " tracks at " << juce::String (plan.sampleRate, 0) << " Hz, mix "
              << describeSeconds (plan.length, plan.sampleRate) << " plus a tail of " << options.tailSeconds << " s"
              << (plan.timeReference ? ", starting at time reference " + juce::String (*plan.timeReference) : juce::String()) << "\n"
              << "Mix length " << describeSeconds (plan.getMixLength(), plan.sampleRate) << ": " << describeSize (plan) << "\n";

    for (const auto& track : plan.tracks)
    {
        std::cout << withControlCharactersEscaped (track.label + ": " + track.job.input.getFullPathName()) << ", "
                  << (track.numChannels == 1 ? "mono" : "stereo") << ", " << describeSeconds (track.job.lengthInSamples, plan.sampleRate)
                  << "\n  pair " << track.pairText << ", gain " << juce::String (track.gainDecibels, 1) << " dB, pan "
                  << juce::String (track.pan, 0) << ", starts at " << describeSeconds (track.offset, plan.sampleRate)
                  << (track.muted ? ", muted" : "") << "\n  " << track.settingsText << "\n";
    }

    std::cout << "Bus: " << (plan.mix.usesPlugin ? plan.busSettingsText : juce::String ("the plain sum, no plug-in")) << "\n";

    if (plan.mix.writesOutput)
        std::cout << "Mix -> " << withControlCharactersEscaped (describeOutput (plan.mix))
                  << (plan.mix.formatMetadata.size() > 0 ? ", bext time reference " + juce::String (*plan.timeReference) : juce::String()) << "\n";

    std::cout << std::flush;
}

Outcome SessionTool::render (const SessionPlan& plan) const
{
    warnIfMostlySilent (plan);
    // The display draws only when not quiet, but it still gets start and finish calls.
    ProgressDisplay progress (! options.shared.quiet);
    progress.start (plan.mix.output.getFileName(), secondsToRender (plan));

    ConsoleMixer mixer (plan, bundle, options, progress, stopSignal);
    FileRenderer bus (bundle, options.shared.blockSize, 0.0, progress, stopSignal);
    FileRenderer::Levels mixLevels;
    LoudnessMeter loudness (2, plan.sampleRate);
    // Each block the bus renders is also fed to the two-channel meter, which gives the integrated
    // loudness in the final table.
    const FileRenderer::BlockSink measureLoudness = [&loudness] (const juce::AudioBuffer<float>& block, int numSamples) { loudness.add (block, numSamples); };

    // Each later step runs only if every earlier one succeeded. The first failure's Result is
    // carried on to the end unchanged.
    auto result = mixer.renderTracks();

    if (result.wasOk())
        result = bus.prepare (plan.mix, plan.sampleRate, 2);

    if (result.wasOk())
        result = bus.start (plan.mix);

    if (result.wasOk())
        result = mixer.sumTracks ([&] (const juce::AudioBuffer<double>& stretch, int numSamples) {
            return bus.renderNext (plan.mix, stretch, numSamples, mixLevels, measureLoudness);
        });

    // The stems, then the mix, take their names only once all of it is rendered.
    if (result.wasOk())
        result = mixer.finishStems();

    if (result.wasOk())
        result = bus.finish (plan.mix);

    // This runs whether or not a step failed, so the progress display is always closed.
    progress.finish();

    // A stop is checked before the result, so it is reported as a stop even when a step failed
    // because of it.
    if (const auto signal = stopSignal.load(); signal != 0)
        return Outcome::failure ("stopped by " + signalName (signal) + "; nothing written");

    if (result.failed())
        return Outcome::failure (result.getErrorMessage());

    if (options.shared.quiet)
        return Outcome::done();

    printLevels (plan, mixer, mixLevels, loudness);
    return Outcome::done();
}
