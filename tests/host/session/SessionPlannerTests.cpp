/*
 * Each test writes silent WAV files into a fresh temporary folder, reads a session from JSON text
 * and runs the planner's three steps in order: planTracks, then checkSettings, then planMix. It
 * stops at the first step that fails. One test traces where tracks land on the mix from their
 * broadcast-wave time references. The other uses a table of bad sessions and checks both the step
 * that refused and the exact error text.
 */
#include "SessionFile.h"
#include "SessionPlanner.h"

#include <gtest/gtest.h>

// The planner in-process on small files and the built bundle: where the tracks land on
// the mix, and which of its three steps refuses what, since the tool's exit status
// depends on the step.

namespace
{
// Path of the built bundle, given to the build as a macro; every planner made in plan() is
// constructed with it.
const juce::File bundle { MORVANE_TEST_BUNDLE };

// Default rate of the written tracks and the rate the first test expects for the plan; the second
// test also uses it to turn 24 hours into samples.
constexpr double rate = 48000.0;
}

class SessionPlannerTests : public ::testing::Test
{
protected:
    // Declared before the other members, so JUCE is set up before they are built and torn down
    // only after they are destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    // createTempFile only picks an unused name; SetUp turns it into a directory, and TearDown
    // removes it with everything written into it.
    const juce::File folder = juce::File::createTempFile ("session-planner-tests");
    SessionOptions options;

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    /** A WAV file of silence, with a broadcast-wave time reference if given one. */
    void writeTrack (const juce::String& name, int numChannels, int numSamples, std::optional<juce::int64> timeReference = {},
                     double sampleRate = rate)
    {
        juce::StringPairArray metadata;

        if (timeReference)
            metadata.set (juce::WavAudioFormat::bwavTimeReference, juce::String (*timeReference));

        // createWriterFor takes ownership of the stream only when it succeeds. The stream is
        // therefore released only after the writer is known to exist; on failure the unique_ptr
        // still deletes it.
        auto stream = folder.getChildFile (name).createOutputStream();
        ASSERT_NE (stream, nullptr);
        const std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 16, metadata, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();

        // The writer finishes the file when it goes out of scope at the end of this function, so
        // the file is complete before plan() reads it.
        juce::AudioBuffer<float> silence (numChannels, numSamples);
        silence.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (silence, 0, numSamples));
    }

    // none means both "parsed and planned" and "refused while parsing", so callers must look at
    // result as well.
    enum class Step
    {
        none,
        tracks,
        settings,
        mix
    };

    /** Reads the session and plans it step by step, as the tool does; the step that
        refused, if one did. */
    Step plan (const std::string& json, SessionPlan& plan, juce::Result& result) const
    {
        Session session;
        // The folder is passed so that relative "file" names resolve inside it; the expected
        // messages quote full paths under it.
        result = SessionFile::parse (json.data(), json.size(), folder, session);

        if (result.failed())
            return Step::none;

        // Built after the test body has set options, so settings such as tailSeconds reach all
        // three steps.
        const SessionPlanner planner (options, bundle);

        // Each step writes into the same plan, so a later step sees what the earlier ones filled
        // in.
        if (result = planner.planTracks (session, plan); result.failed())
            return Step::tracks;

        if (result = planner.checkSettings (session, plan); result.failed())
            return Step::settings;

        if (result = planner.planMix (session, plan); result.failed())
            return Step::mix;

        return Step::none;
    }
};

TEST_F (SessionPlannerTests, TracksKeepTheDistancesOfTheirTimeReferencesAndTheMixEndsAfterTheTail)
{
    writeTrack ("vocal.wav", 1, 1000);
    writeTrack ("keys.wav", 2, 2000, 10500);
    writeTrack ("gtr.wav", 2, 100, 11500);
    // 0.05 s at 48000 Hz gives the 2400-sample tail checked below.
    options.tailSeconds = 0.05;

    SessionPlan plan;
    auto result = juce::Result::ok();
    const auto failedStep = this->plan (R"({ "tracks": [ { "file": "vocal.wav" }, { "file": "keys.wav", "channel": "5 | 6" }, { "file": "gtr.wav" } ],
                                             "bus": { "file": "mix.wav", "drive": 3 } })",
                                        plan, result);
    ASSERT_EQ (failedStep, Step::none) << result.getErrorMessage();

    EXPECT_EQ (plan.sampleRate, rate);
    // The earliest time reference present is 10500, from keys; vocal has none and is expected at
    // offset 0. gtr lands at 11500 - 10500 = 1000. The length is the furthest end of any track:
    // max(0 + 1000, 0 + 2000, 1000 + 100) = 2000. The mix is that length plus the tail: 2000 +
    // 2400 = 4400.
    EXPECT_EQ (plan.timeReference, juce::int64 { 10500 });
    EXPECT_EQ (plan.length, 2000);
    EXPECT_EQ (plan.tailLength, 2400);
    EXPECT_EQ (plan.getMixLength(), 4400);

    const struct
    {
        juce::int64 offset;
        int numChannels;
        const char* pair;
    } expected[] { { 0, 1, "1 | 2" }, { 0, 2, "5 | 6" }, { 1000, 2, "5 | 6" } };

    ASSERT_EQ (plan.tracks.size(), std::size (expected));

    for (size_t i = 0; i < plan.tracks.size(); ++i)
    {
        EXPECT_EQ (plan.tracks[i].offset, expected[i].offset) << plan.tracks[i].label;
        EXPECT_EQ (plan.tracks[i].numChannels, expected[i].numChannels) << plan.tracks[i].label;
        EXPECT_EQ (plan.tracks[i].pairText, expected[i].pair) << plan.tracks[i].label;
    }

    EXPECT_TRUE (plan.mix.usesPlugin);
    EXPECT_TRUE (plan.busSettingsText.isNotEmpty());
    EXPECT_EQ (plan.mix.output, folder.getChildFile ("mix.wav"));
    // The mix carries the earliest track's time reference, so it lines up with the tracks it was
    // made from.
    EXPECT_EQ (plan.mix.formatMetadata[juce::WavAudioFormat::bwavTimeReference], "10500");
}

TEST_F (SessionPlannerTests, EachStepRefusesWhatItChecksNamingTheTrackAndTheKey)
{
    writeTrack ("kick.wav", 1, 480);
    writeTrack ("bass.wav", 2, 480);
    // 441 samples at 44.1 kHz, the same 10 ms as the 480-sample tracks at 48 kHz.
    writeTrack ("slow.wav", 1, 441, {}, 44100.0);
    writeTrack ("early.wav", 1, 480, 1000);
    // 24 hours at 48 kHz is 4,147,200,000 samples, beyond a 32-bit int, hence the int64
    // arithmetic. far starts 479 samples short of that distance from early, so its 480 samples end
    // one sample past it. The case expects a refusal, so the limit applies to where a track ends.
    writeTrack ("far.wav", 1, 480, 1000 + (juce::int64) rate * 24 * 3600 - 479);
    // Messages about files quote the full path, so the expected texts are built with it.
    const auto path = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    const struct
    {
        std::string json;
        Step step;
        juce::String message;
    } cases[] {
        { R"({ "tracks": [ { "file": "kick.wav" }, { "file": "bass.wav" }, { "file": "slow.wav" } ] })", Step::tracks,
          "all tracks must share one sample rate: most are at 48000 Hz, but track 3 'slow.wav' at 44100 Hz (key 'file')" },
        { R"({ "tracks": [ { "file": "early.wav" }, { "file": "far.wav" } ] })", Step::tracks,
          "track 2 'far.wav', key 'file': its bext time reference puts it more than 24 hours after the earliest track's" },
        { R"({ "tracks": [ { "file": "kick.wav" }, { "file": "bass.wav", "drive": "99 dB" } ] })", Step::settings,
          "track 2 'bass.wav', key 'drive': Drive takes a number from 0.00 to 12.00, not '99 dB'" },
        { R"({ "defaults": { "type": "Q" }, "tracks": [ { "file": "kick.wav" } ] })", Step::settings,
          "track 1 'kick.wav', key 'type' (from the defaults): Type takes one of S, N, A, W, T, not 'Q'" },
        { R"({ "tracks": [ { "file": "kick.wav" } ], "bus": { "file": "mix.wav", "oversample": "3x" } })", Step::settings, "bus, key 'oversample': Oversample takes one of OFF, 2x, 4x, 8x, 16x, not '3x'" },
        { R"({ "tracks": [ { "file": "kick.wav" } ] })", Step::mix, "the session names no file for the mix: give its bus a 'file', or use --sum" },
        { R"({ "tracks": [ { "file": "kick.wav" } ], "bus": { "file": "mix.mp3" } })", Step::mix,
          "bus, key 'file': " + path ("mix.mp3") + ": unknown extension; a mix file ends in " + AudioFileType::describeExtensions()
              + " (or give the bus a format)" },
        { R"({ "tracks": [ { "file": "kick.wav" }, { "file": "bass.wav" } ], "bus": { "file": "bass.wav" } })", Step::mix,
          "bus, key 'file': " + path ("bass.wav") + ": is also the file of track 2 'bass.wav'" },
    };

    for (const auto& c : cases)
    {
        SessionPlan plan;
        auto result = juce::Result::ok();
        // On a wrong step the JSON and the message that was produced are both printed.
        EXPECT_EQ (this->plan (c.json, plan, result), c.step) << c.json << "\n"
                                                              << result.getErrorMessage();
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.json;
    }
}
