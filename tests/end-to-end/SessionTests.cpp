/*
 * Renders sessions of generated stems through the tool and checks the mix against a sum built in
 * this test. Each track is rendered alone with the same settings, then gained, panned with PanLaw
 * and placed at its time-reference offset in a double buffer. The tracks table drives writeTracks,
 * describeSession and addTrackRenderedAlone alike, so its order fixes each track's pair. Other
 * tests check byte-identical output across job counts, a bus plug-in matching a plain render of
 * the sum, automatic pair numbering, refusals with nothing written, cleanup after a signal, and a
 * warning for mostly silent mixes.
 */
#include "LoudnessMeter.h"
#include "PanLaw.h"
#include "RenderToolFixture.h"

// The console as a mix engineer uses it: a session of stems, mono and stereo, some placed
// by their time references, each through its own channel pair and summed on the mix bus.

namespace
{
constexpr double rate = 48000.0;
constexpr double tailSeconds = 0.05;

// Longer than one stretch of the mixer, and blocks that do not divide it, so that the
// tracks' blocks cross the stretches' edges.
constexpr double trackSeconds = 1.5;
constexpr const char* blockSize = "300";

// One hour at 48000 Hz is 172800000 samples, which fits in an int before widening. The tracks'
// references lie just past it.
constexpr juce::int64 hourInSamples = 3600 * 48000;

/** A 32-bit float WAV file with a broadcast-wave time reference. */
void writeWithTimeReference (const juce::File& file, const juce::AudioBuffer<float>& signal, juce::int64 timeReference)
{
    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::bwavDescription, "take 3");
    // Every metadata value is stored as text, so the sample count is written as a decimal string.
    metadata.set (juce::WavAudioFormat::bwavTimeReference, juce::String (timeReference));
    writeAudio (file, signal, rate, 32, metadata);
}

juce::String readTimeReference (const juce::File& file)
{
    // The reader owns the released stream once opened. A file that cannot be read gives an empty
    // string.
    const std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    return reader != nullptr ? reader->metadataValues[juce::WavAudioFormat::bwavTimeReference] : juce::String();
}

juce::AudioBuffer<float> makeSine (int numChannels, double frequency, float amplitude, double seconds)
{
    // The length truncates rate × seconds, e.g. 0.01 s gives 480 samples, and every channel holds
    // the same sine.
    juce::AudioBuffer<float> sine (numChannels, (int) (rate * seconds));

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (channel, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    return sine;
}

struct Track
{
    const char* file;
    int numChannels;
    std::optional<juce::int64> timeReference;
    const char* type;
    const char* drive;
    // gain is in decibels and becomes 10^(gain/20) in the expected mix. type and drive are plug-in
    // texts, and drive is sent with a dB unit.
    double gain, pan;
};

// Two tracks carry time references 1000 samples apart; the other starts at 0.
const Track tracks[] {
    { "vocal.wav", 1, std::nullopt, "N", "6", -3.0, -40.0 },
    { "keys.wav", 2, hourInSamples + 500, "S", "3", 0.0, 30.0 },
    { "gtr.wav", 2, hourInSamples + 1500, "A", "9", 2.0, -60.0 },
};
/** The difference between the expected and the rendered mix, sample by sample, at its largest. */
double largestDifference (const juce::AudioBuffer<double>& expected, const juce::AudioBuffer<float>& mix)
{
    // Compares the first two channels over the rendered mix's length. The expected buffer is
    // double, so the tracks are summed without float rounding.
    auto largest = 0.0;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < mix.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (expected.getSample (channel, i) - mix.getSample (channel, i)));

    return largest;
}

/** A session the tool refuses (none where empty), its command line where not the usual one,
    and what the refusal names. */
struct BadSession
{
    juce::String json;
    juce::StringArray arguments;
    juce::StringArray named;
};

// Each refusal line must contain every listed part, such as the 1-based track index with its file
// and the offending key. slow.wav at 44100 Hz, far.wav with a huge reference, and take2/vocal.wav,
// whose name matches vocal.wav, are written by the test. Entries with empty json test command-line
// options instead, and 100000 open brackets test the nesting limit.
const BadSession badSessions[] {
    { R"({ "tracks": [ { "file": "vocal.wav", "driv": 3 } ] })", {}, { "track 1 'vocal.wav'", "'driv'" } },
    { R"({ "tracks": [ { "file": "vocal.wav" }, { "file": "nope.wav" } ] })", {}, { "track 2 'nope.wav'", "key 'file'", "no such file" } },
    { R"({ "tracks": [ { "file": "vocal.wav" }, { "drive": 3 } ] })", {}, { "track 2", "key 'file'", "missing" } },
    { R"({ "tracks": [ { "file": "vocal.wav" }, { "file": "keys.wav", "drive": "99 dB" } ] })", {}, { "track 2 'keys.wav'", "key 'drive'" } },
    { R"({ "tracks": [ { "file": "vocal.wav", "type": "Q" } ] })", {}, { "track 1 'vocal.wav'", "key 'type'" } },
    { R"({ "tracks": [ { "file": "vocal.wav", "channel": 37 } ] })", {}, { "track 1 'vocal.wav'", "key 'channel'" } },
    { R"({ "tracks": [ { "file": "vocal.wav", "pan": 150 } ] })", {}, { "track 1 'vocal.wav'", "key 'pan'" } },
    { R"({ "tracks": [ { "file": "vocal.wav", "gain": "loud" } ] })", {}, { "track 1 'vocal.wav'", "key 'gain'" } },
    { R"({ "tracks": [ { "file": "vocal.wav", "mute": "yes" } ] })", {}, { "track 1 'vocal.wav'", "key 'mute'" } },
    { R"({ "defaults": { "oversample": "3x" }, "tracks": [ { "file": "vocal.wav" } ] })", {}, { "track 1 'vocal.wav'", "key 'oversample'", "defaults" } },
    { R"({ "tracks": [ { "file": "vocal.wav" }, { "file": "keys.wav" }, { "file": "slow.wav" } ] })", {}, { "track 3 'slow.wav'", "44100 Hz", "key 'file'" } },
    { R"({ "tracks": [ { "file": "keys.wav" }, { "file": "far.wav" } ] })", {}, { "track 2 'far.wav'", "key 'file'", "24 hours" } },
    { R"({ "tempo": 120, "tracks": [ { "file": "vocal.wav" } ] })", {}, { "'tempo'" } },
    { R"({ "first_channel": 0, "tracks": [ { "file": "vocal.wav" } ] })", {}, { "'first_channel'" } },
    { R"({ "tracks": [ { "file": "vocal.wav" } ], "bus": { "volume": 3 } })", {}, { "bus", "'volume'" } },
    { R"({ "tracks": [ { "file": "vocal.wav" } ], "bus": { "bits": 20 } })", {}, { "bus", "key 'bits'" } },
    { R"({ "tracks": [ { "file": "vocal.wav" } ], "bus": { "drive": "loud" } })", {}, { "bus", "key 'drive'" } },
    { R"({ "tracks": [ { "file": "vocal.wav" } ], "bus": { "file": "vocal.wav" } })", { "--session", "session.json" }, { "bus", "key 'file'" } },
    { R"({ "tracks": [ )", {}, { "not a JSON file" } },
    { "{ \"tracks\": " + juce::String::repeatedString ("[", 100000), {}, { "nested deeper" } },
    { R"({ "tracks": [ 3 ] })", {}, { "track 1", "not an object" } },
    { R"({ "tracks": { "file": "vocal.wav" } })", {}, { "'tracks'" } },
    { R"({ "defaults": [], "tracks": [ { "file": "vocal.wav" } ] })", {}, { "defaults", "not an object" } },
    { R"({ "tracks": [ { "file": "vocal.wav", "drive": true } ] })", {}, { "track 1 'vocal.wav'", "key 'drive'" } },
    { R"({ "tracks": [ { "file": "vocal.wav" }, { "file": "take2/vocal.wav" } ] })", {}, { "--stems", "vocal.wav" } },
    { R"({ "tracks": [] })", {}, { "'tracks'" } },
    { "", { "--console", "vocal.wav", "keys.wav", "--sum", "mix.wav", "--stems", "stems", "--drive", "40" }, { "track 1 'vocal.wav'", "--drive" } },
    { "", { "--console", "vocal.wav", "--sum", "mix.wav", "--bus", "Type=Q" }, { "bus", "--bus Type" } },
    { "", { "--session", "session.json", "--drive", "3" }, { "--drive", "session file" } },
};
}

class SessionTests : public RenderToolFixture
{
protected:
    // Writes each table track as a 32-bit float file of makeSignal, with a time reference where
    // the table gives one.
    void writeTracks (double seconds = trackSeconds)
    {
        for (const auto& track : tracks)
        {
            auto signal = makeSignal (track.numChannels, rate, seconds);

            if (track.timeReference)
                writeWithTimeReference (work.getChildFile (track.file), signal, *track.timeReference);
            else
                writeAudio (work.getChildFile (track.file), signal, rate, 32);
        }
    }

    // Writes session.json in the work folder, replacing any earlier one.
    juce::File writeSession (const juce::String& json)
    {
        const auto file = work.getChildFile ("session.json");
        EXPECT_TRUE (file.replaceWithText (json));
        return file;
    }

    /** The session of the three tracks, pairs from 1 on. */
    juce::String describeSession (const juce::String& bus)
    {
        // Drive goes in as text with ' dB', gain and pan as numbers. The defaults set noise to 0,
        // matching the --noise 0 of the single renders they are compared with.
        juce::StringArray entries;

        for (const auto& track : tracks)
            entries.add ("{ \"file\": \"" + juce::String (track.file) + "\", \"type\": \"" + track.type + "\", \"drive\": \"" + track.drive
                         + " dB\", \"gain\": " + juce::String (track.gain) + ", \"pan\": " + juce::String (track.pan) + " }");

        return "{ \"defaults\": { \"noise\": 0 }, \"tracks\": [ " + entries.joinIntoString (", ") + " ], \"bus\": " + bus + " }";
    }
    /** Renders track k alone on its pair, checks its stem is that render, and adds the render,
        gained, panned and placed, to the expected mix. */
    void addTrackRenderedAlone (size_t k, int trackLength, int tailLength, juce::AudioBuffer<double>& expected)
    {
        // Each track sounds through its plug-in until the mix ends: alone, with a tail that long.
        const auto& track = tracks[k];
        // keys at hour + 500 gives offset 0 and gtr at hour + 1500 gives 1000; vocal has no
        // reference and starts at 0.
        const auto offset = track.timeReference ? (int) (*track.timeReference - hourInSamples - 500) : 0;
        // Every render then ends where the mix ends: offset + trackLength + trackTail equals 1000
        // + trackLength + tailLength, e.g. keys gets 1000 + 2400 tail samples and gtr gets 0 +
        // 2400.
        const auto trackTail = 1000 - offset + tailLength;
        const auto alone = juce::String ("alone/") + track.file;
        // The pair is the 1-based table index, as in the session. The tail is printed with nine
        // decimals, so 3400 samples go as 0.070833333 s.
        const auto single = run ({ track.file, "-o", alone, "--channel", juce::String (k + 1), "--type", track.type, "--drive", track.drive,
                                   "--noise", "0", "--tail", juce::String (trackTail / rate, 9), "--block", blockSize });
        ASSERT_EQ (single.exitCode, 0) << single.err;

        // A stem is the track as it leaves its plug-in: the single render, byte for byte.
        EXPECT_TRUE (work.getChildFile ("stems").getChildFile (track.file).hasIdenticalContentTo (work.getChildFile (alone))) << track.file;

        const auto rendered = readAudio (work.getChildFile (alone));
        ASSERT_EQ (rendered.samples.getNumSamples(), trackLength + trackTail);
        // Converts decibels to a linear factor: 2 dB is about 1.259 and -3 dB about 0.708.
        const auto gain = std::pow (10.0, track.gain / 20.0);
        // A mono track's only channel feeds both sides, since numChannels - 1 is 0 in the loop
        // below.
        const auto pan = track.numChannels == 1 ? PanLaw::forMono (track.pan) : PanLaw::forStereo (track.pan);

        for (int i = 0; i < rendered.samples.getNumSamples(); ++i)
        {
            // Adds at offset + i. The expected buffer is sized to the mix, and every render ends
            // exactly at the mix's end.
            expected.getWritePointer (0)[offset + i] += gain * pan.left * rendered.samples.getSample (0, i);
            expected.getWritePointer (1)[offset + i] += gain * pan.right * rendered.samples.getSample (track.numChannels - 1, i);
        }
    }
};

// One run writes the stems and a 32-bit mix with two jobs. The mix is checked for its time
// reference and length, rebuilt from the single renders and compared within 1e-6, and then the
// printed table and loudness are checked.
TEST_F (SessionTests, MixIsTheSumOfTheTracksRenderedAlonePannedAndPlaced)
{
    writeTracks();
    writeSession (describeSession ("{ \"file\": \"mix.wav\", \"bits\": 32 }"));

    const auto mixed = run ({ "--session", "session.json", "--stems", "stems", "--tail", juce::String (tailSeconds), "--block", blockSize, "-j", "2" });
    ASSERT_EQ (mixed.exitCode, 0) << mixed.err;

    const auto mix = readAudio (work.getChildFile ("mix.wav"));
    ASSERT_EQ (mix.samples.getNumChannels(), 2);
    EXPECT_TRUE (mix.isFloat);

    // The mix starts at the earliest time reference and ends with the latest track's tail.
    EXPECT_EQ (readTimeReference (work.getChildFile ("mix.wav")), juce::String (hourInSamples + 500));
    const auto tailLength = (int) std::lround (tailSeconds * rate);
    const auto trackLength = (int) (rate * trackSeconds);
    // The span between the earliest and latest placement is 1000 samples, plus 72000 track samples
    // and 2400 of tail, 75400 in all.
    ASSERT_EQ (mix.samples.getNumSamples(), 1000 + trackLength + tailLength);

    juce::AudioBuffer<double> expected (2, mix.samples.getNumSamples());
    expected.clear();

    for (size_t k = 0; k < std::size (tracks); ++k)
        ASSERT_NO_FATAL_FAILURE (addTrackRenderedAlone (k, trackLength, tailLength, expected));

    EXPECT_LT (largestDifference (expected, mix.samples), 1.0e-6);

    // The table: each track's pair and levels, then the mix's peak and loudness, which is
    // libebur128's figure for the file written.
    EXPECT_TRUE (mixed.out.contains ("track 2 'keys.wav'")) << mixed.out;
    EXPECT_TRUE (mixed.out.contains ("3 | 4")) << mixed.out;
    // The reported loudness must match a meter run in this test over the whole file read back.
    LoudnessMeter meter (2, rate);
    meter.add (mix.samples, mix.samples.getNumSamples());
    EXPECT_TRUE (mixed.out.contains ("loudness " + LoudnessMeter::format (meter.getIntegratedLoudness()))) << mixed.out;
}

// Renders the same session with one job and with two. Each mix is moved aside before the next run,
// and both mixes and every stem must be identical byte for byte.
TEST_F (SessionTests, AnyNumberOfJobsWritesTheSameBytes)
{
    writeTracks();
    writeSession (describeSession ("{ \"file\": \"mix.wav\", \"bits\": 16, \"drive\": 2 }"));

    for (const auto* jobs : { "1", "2" })
    {
        const auto result = run ({ "--session", "session.json", "--stems", juce::String ("stems-") + jobs, "--block", blockSize, "-j", jobs });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        ASSERT_TRUE (work.getChildFile ("mix.wav").moveFileTo (work.getChildFile (juce::String ("mix-") + jobs + ".wav")));
    }

    EXPECT_TRUE (work.getChildFile ("mix-1.wav").hasIdenticalContentTo (work.getChildFile ("mix-2.wav")));

    for (const auto& track : tracks)
        EXPECT_TRUE (work.getChildFile ("stems-1").getChildFile (track.file).hasIdenticalContentTo (work.getChildFile ("stems-2").getChildFile (track.file)));
}

// The session first writes the plain sum to sum.wav, then the same session with a bus plug-in
// writes mix.wav. A single render of sum.wav with the bus settings must then equal mix.wav sample
// for sample.
TEST_F (SessionTests, ABusPlugInRendersTheSumAsItWouldTheSumsFile)
{
    // The bus takes the sum a stretch at a time, yet its plug-in sees the blocks that a
    // render of the plain sum's file sees, counted from the start.
    writeTracks();
    const juce::StringArray arguments { "--session", "session.json", "--tail", juce::String (tailSeconds), "--block", blockSize };

    writeSession (describeSession (R"({ "file": "sum.wav", "bits": 32 })"));
    const auto summed = run (arguments);
    ASSERT_EQ (summed.exitCode, 0) << summed.err;

    writeSession (describeSession (R"({ "file": "mix.wav", "bits": 32, "type": "W", "drive": 3, "oversample": "4x" })"));
    const auto mixed = run (arguments);
    ASSERT_EQ (mixed.exitCode, 0) << mixed.err;

    const auto single = run ({ "sum.wav", "-o", "alone.wav", "--type", "W", "--drive", "3", "--oversample", "4x", "--block", blockSize });
    ASSERT_EQ (single.exitCode, 0) << single.err;

    const auto mix = readAudio (work.getChildFile ("mix.wav"));
    const auto alone = readAudio (work.getChildFile ("alone.wav"));
    ASSERT_EQ (mix.samples.getNumChannels(), 2);
    ASSERT_EQ (alone.samples.getNumChannels(), 2);
    ASSERT_EQ (mix.samples.getNumSamples(), alone.samples.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* first = mix.samples.getReadPointer (channel);
        const auto* second = alone.samples.getReadPointer (channel);
        const auto numSamples = mix.samples.getNumSamples();
        // mismatch returns the first differing position; a distance of numSamples means that no
        // sample differs. The equal-length assertion keeps the second range long enough.
        EXPECT_EQ (std::mismatch (first, first + numSamples, second).first - first, numSamples) << "channel " << channel;
    }
}

// Pairs start at first_channel 35, which is 69 | 70, and count every track in order, including
// muted and fixed ones. After 71 | 72 they wrap to 1 | 2, so track 4 gets 3 | 4. --print shows the
// plan without writing the mix.
TEST_F (SessionTests, AutomaticPairsFollowOnAndWrapAfterTheLast)
{
    writeTracks (0.1);
    writeSession ("{ \"first_channel\": 35, \"tracks\": [ { \"file\": \"vocal.wav\" }, { \"file\": \"keys.wav\", \"mute\": true },"
                  " { \"file\": \"gtr.wav\", \"channel\": \"9 | 10\" }, { \"file\": \"vocal.wav\", \"channel\": \"auto\" } ] }");

    const auto printed = run ({ "--session", "session.json", "--sum", "mix.wav", "--print" });
    ASSERT_EQ (printed.exitCode, 0) << printed.err;
    const auto lines = juce::StringArray::fromLines (printed.out);
    // Finds the line starting 'track n ' and reads the next line's text between 'pair ' and the
    // first comma. An absent track gives an empty string.
    const auto pairOf = [&] (int track) {
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].startsWith ("track " + juce::String (track) + " "))
                return lines[i + 1].fromFirstOccurrenceOf ("pair ", false, false).upToFirstOccurrenceOf (",", false, false);

        return juce::String();
    };

    // Muted and explicitly set tracks take their place in the count, as strips on a desk.
    EXPECT_EQ (pairOf (1), "69 | 70");
    EXPECT_EQ (pairOf (2), "71 | 72");
    EXPECT_EQ (pairOf (3), "9 | 10");
    EXPECT_EQ (pairOf (4), "3 | 4");
    EXPECT_FALSE (work.getChildFile ("mix.wav").exists());

    // On the command line: from --first-channel, or one pair for all from --channel.
    const auto console = run ({ "--console", "vocal.wav", "keys.wav", "--first-channel", "36", "--sum", "mix.wav", "--print" });
    EXPECT_TRUE (console.out.contains ("pair 71 | 72") && console.out.contains ("pair 1 | 2")) << console.out;
    const auto fixed = run ({ "--console", "vocal.wav", "keys.wav", "--channel", "4", "--sum", "mix.wav", "--print" });
    auto tracksOnPair4 = 0;

    for (const auto& line : juce::StringArray::fromLines (fixed.out))
        tracksOnPair4 += line.contains ("pair 7 | 8") ? 1 : 0;

    EXPECT_EQ (tracksOnPair4, 2) << fixed.out;
}

// Writes the inputs the bad cases refer to, then runs each case with --sum and --stems unless it
// brings its own arguments. Every refusal must exit nonzero, fit on one line that names each
// expected part, and leave neither mix.wav nor the stems folder.
TEST_F (SessionTests, BadSessionsAreRefusedInOneLineNamingTrackAndKeyWithNothingWritten)
{
    writeTracks (0.1);
    writeAudio (work.getChildFile ("slow.wav"), makeSignal (1, 44100.0, 0.1), 44100.0, 16);
    // 10^12 samples at 48000 Hz is about 5787 hours, beyond the 24 hours the refusal names.
    writeWithTimeReference (work.getChildFile ("far.wav"), makeSignal (1, rate, 0.1), 1000000000000);
    ASSERT_TRUE (work.getChildFile ("take2").createDirectory());
    writeAudio (work.getChildFile ("take2/vocal.wav"), makeSignal (1, rate, 0.1), rate, 24);

    for (const auto& c : badSessions)
    {
        writeSession (c.json);
        const auto arguments = c.arguments.isEmpty() ? juce::StringArray { "--session", "session.json", "--sum", "mix.wav", "--stems", "stems" } : c.arguments;
        const auto result = run (arguments);
        // trimEnd drops the final newline, so any second line shows up as an embedded newline.
        const auto line = result.err.trimEnd();

        EXPECT_NE (result.exitCode, 0) << c.json;
        EXPECT_FALSE (line.containsChar ('\n')) << line;

        for (const auto& name : c.named)
            EXPECT_TRUE (line.contains (name)) << c.json << arguments.joinIntoString (" ") << "\n"
                                               << line << "\n(should name " << name << ")";

        EXPECT_FALSE (work.getChildFile ("mix.wav").exists()) << c.json;
        EXPECT_FALSE (work.getChildFile ("stems").exists()) << c.json;
    }
}

// The third track is replaced by an endless input, and the defaults add 16x oversampling. After
// SIGINT, the tool must exit with status 1 and one message, leaving no stem, no dot-named file in
// work and no mix.
TEST_F (SessionTests, ASignalLeavesNeitherStemsNorMix)
{
    writeTracks();
    ASSERT_TRUE (writeEndlessInput (work.getChildFile (tracks[2].file), rate));
    writeSession (describeSession ("{ \"file\": \"mix.wav\" }").replace ("\"noise\": 0", "\"noise\": 0, \"oversample\": \"16x\""));
    const auto stems = work.getChildFile ("stems");
    const auto anyFileIn = [] (const juce::File& folder) {
        return ! folder.findChildFiles (juce::File::findFiles, false, "*").isEmpty();
    };

    const auto pid = start ({ "--session", "session.json", "--stems", "stems", "-j", "2" });
    ASSERT_GT (pid, 0);

    // The signal comes once the stems are being written.
    ASSERT_TRUE (waitUntilWriting (pid, stems));
    kill (pid, SIGINT);
    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 1);
    EXPECT_EQ (errors.loadFileAsString().trim(), "morvane-render: stopped by SIGINT; nothing written");
    EXPECT_FALSE (anyFileIn (stems));
    // The '.*' pattern lists the dot-named files at the top of work, and none may remain.
    EXPECT_TRUE (work.findChildFiles (juce::File::findFiles, false, ".*").isEmpty());
    EXPECT_FALSE (work.getChildFile ("mix.wav").exists());
}

// Two 10 ms tracks placed 70 s apart make a 70.01 s mix. --print and --dry-run report its size
// without writing, and a real render warns on standard error even with -q, while a single-track
// mix prints nothing there.
TEST_F (SessionTests, AMixMostlyOfSilenceIsSaidBeforeItIsWritten)
{
    const auto signal = makeSine (1, 440.0, 0.5f, 0.01);
    writeWithTimeReference (work.getChildFile ("early.wav"), signal, hourInSamples);
    writeWithTimeReference (work.getChildFile ("late.wav"), signal, hourInSamples + 70 * (juce::int64) rate);
    writeSession (R"({ "tracks": [ { "file": "early.wav" }, { "file": "late.wav" } ], "bus": { "file": "mix.wav", "bits": 16 } })");

    // 70.01 s of mix, 20 ms of audio: 16-bit stereo, and each mono track's float until the end.
    for (const auto* look : { "--print", "--dry-run" })
    {
        const auto printed = run ({ "--session", "session.json", look });
        // 70.01 s at 48000 Hz is 3360480 frames; at 4 bytes a frame for 16-bit stereo, that is
        // 13441920 bytes, or 12.8 units of 1048576 bytes. The early track's float from its start
        // to the mix's end takes about the same room.
        EXPECT_TRUE (printed.out.contains ("Mix length 70.010 s: the tracks cover 0.020 s of it; writes 12.8 MB")) << printed.out;
        EXPECT_TRUE (printed.out.contains ("with 12.8 MB of temporary room")) << printed.out;
        EXPECT_FALSE (work.getChildFile ("mix.wav").exists()) << look;
    }

    const auto rendered = run ({ "--session", "session.json", "-q" });
    EXPECT_EQ (rendered.exitCode, 0) << rendered.err;
    EXPECT_TRUE (rendered.err.contains ("mix.wav: the mix is 70.010 s long, mostly silence between its tracks")) << rendered.err;

    const auto dense = run ({ "--console", "early.wav", "--sum", "dense.wav", "-q" });
    EXPECT_TRUE (dense.err.isEmpty()) << dense.err;
}
