/*
 * Reads session files from memory and from disk against a temporary folder holding kick.wav,
 * bass.wav and a subfolder "sub". The tests check what each key becomes on a track or the bus.
 * They also check each refusal word for word, and that a refused parse leaves the Session as it
 * was. describe turns a settings list into "key = text" lines so whole lists can be compared at
 * once.
 */
#include "SessionFile.h"

#include <gtest/gtest.h>

// Session files read in-process: what each key becomes, and each refusal word for word.

namespace
{
/** The settings as "key = text", in the order they apply. */
juce::StringArray describe (const Session::Settings& settings)
{
    // Pairs the i-th key label with the i-th assignment's text, so the two lists are read as
    // parallel and in the order they apply.
    juce::StringArray lines;
    const auto& assignments = settings.settings.getAssignments();

    for (size_t i = 0; i < assignments.size(); ++i)
        lines.add (settings.keys[(int) i] + " = " + assignments[i].text);

    return lines;
}
}

// Fixture whose folder is the base that relative file names in a session are resolved against.
class SessionFileTests : public ::testing::Test
{
protected:
    const juce::File folder = juce::File::createTempFile ("session-file-tests");

    void SetUp() override
    {
        // The subfolder exists only for the case where a track names a folder.
        ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());

        // Reading the session only asks that the tracks' files exist.
        for (const auto* name : { "kick.wav", "bass.wav" })
            ASSERT_TRUE (folder.getChildFile (name).create());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Parses text as given, without a file on disk, and resolves file names against the fixture's
    // folder.
    juce::Result parse (const std::string& json, Session& session) const
    {
        return SessionFile::parse (json.data(), json.size(), folder, session);
    }
};

TEST_F (SessionFileTests, EveryKeyTakesItsValueAndTheDefaultsGoFirst)
{
    Session session;
    // The defaults come before each track's own keys, so track 1's drive is 4 dB, then 8. Gain,
    // pan and mute become track fields, not plug-in settings. A track without gain takes the
    // default's -1. Strings such as "-2 dB" and "-15" are read as numbers. " AUTO", with a leading
    // space and in capitals, still asks for an automatic channel pair.
    const auto result = parse (R"({
        "first_channel": 35,
        "defaults": { "type": "N", "drive": "4 dB", "gain": -1 },
        "tracks": [
            { "file": "kick.wav", "drive": 8 },
            { "file": "bass.wav", "gain": "-2 dB", "pan": "-15", "mute": true, "channel": "5 | 6" },
            { "file": "kick.wav", "channel": " AUTO", "pan": 100 }
        ],
        "bus": { "file": "mix.flac", "format": "wav", "bits": 24, "dither": "none", "drive": 2 }
    })",
                               session);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // first_channel is stored as firstPair.
    EXPECT_EQ (session.firstPair, 35);
    ASSERT_EQ (session.tracks.size(), 3u);

    const struct
    {
        const char* label;
        const char* file;
        double gainDecibels, pan;
        bool muted;
        juce::StringArray settings;
    } expected[] {
        { "track 1 'kick.wav'", "kick.wav", -1.0, 0.0, false, { "key 'type' (from the defaults) = N", "key 'drive' (from the defaults) = 4 dB", "key 'drive' = 8", "key 'channel' (auto) = 35" } },
        { "track 2 'bass.wav'", "bass.wav", -2.0, -15.0, true, { "key 'type' (from the defaults) = N", "key 'drive' (from the defaults) = 4 dB", "key 'channel' = 5 | 6" } },
        // The third track's pair wraps after the last.
        { "track 3 'kick.wav'", "kick.wav", -1.0, 100.0, false, { "key 'type' (from the defaults) = N", "key 'drive' (from the defaults) = 4 dB", "key 'channel' (auto) = 1" } },
    };

    for (size_t i = 0; i < session.tracks.size(); ++i)
    {
        const auto& track = session.tracks[i];
        EXPECT_EQ (track.label, expected[i].label);
        EXPECT_EQ (track.file, folder.getChildFile (expected[i].file)) << track.label;
        EXPECT_DOUBLE_EQ (track.gainDecibels, expected[i].gainDecibels) << track.label;
        EXPECT_DOUBLE_EQ (track.pan, expected[i].pan) << track.label;
        EXPECT_EQ (track.muted, expected[i].muted) << track.label;
        EXPECT_EQ (describe (track.plugin), expected[i].settings) << track.label;
    }

    // The bus takes no defaults: its only setting is its own drive. Its file is resolved in the
    // folder like a track's.
    const auto& bus = session.bus;
    EXPECT_EQ (bus.file, folder.getChildFile ("mix.flac"));
    ASSERT_TRUE (bus.format.type.has_value());
    EXPECT_EQ (bus.format.type->getName(), AudioFileType (AudioFileType::Kind::wav).getName());
    EXPECT_EQ (bus.format.bitDepth, 24);
    EXPECT_EQ (bus.format.dither, OutputFormat::Dither::none);
    EXPECT_EQ (describe (bus.plugin), juce::StringArray { "key 'drive' = 2" });
}

TEST_F (SessionFileTests, AByteOrderMarkAndTheLeastSessionAreTaken)
{
    Session session;
    // A leading UTF-8 byte order mark is skipped before the JSON is read.
    const auto result = parse ("\xef\xbb\xbf"
                               R"({ "tracks": [ { "file": "kick.wav" } ] })",
                               session);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    ASSERT_EQ (session.tracks.size(), 1u);
    // With no first_channel, the first automatic pair is 1.
    EXPECT_EQ (describe (session.tracks[0].plugin), juce::StringArray { "key 'channel' (auto) = 1" });
    // Without a bus key, the bus has no file, no plug-in settings and no format.
    EXPECT_EQ (session.bus.file, juce::File());
    EXPECT_FALSE (session.bus.hasPlugin());
    EXPECT_FALSE (session.bus.format.type.has_value());
}

TEST_F (SessionFileTests, RefusalsNameTheSectionAndTheKeyAndLeaveTheSessionAsItWas)
{
    // The list of keys a track takes, which the messages for unknown keys in tracks and in
    // defaults both end with.
    const juce::String trackKeys = "(a track takes file, channel, type, drive, noise, output, oversample, mix, gain, pan and mute)";
    const struct
    {
        std::string json;
        juce::String message;
    } cases[] {
        { "\xff", "not UTF-8 text" },
        { R"({ "tracks": [ { "file": "kick.wav" } ] } x)", "text after the end of the session at line 1, column 42" },
        { "{ \"tracks\": [],\n  \"tracks\": [] }", "key 'tracks' repeated within one object at line 2, column 3" },
        { "{ \"tracks\": " + std::string (40, '['), "nested deeper than a session file goes (32 levels) at line 1, column 44" },
        { R"([ "kick.wav" ])", "the session is not an object ({ ... }) but [\"kick.wav\"]" },
        { R"({ "tempo": 120, "tracks": [ { "file": "kick.wav" } ] })", "unknown key 'tempo' (a session takes tracks, defaults, bus and first_channel)" },
        { R"({ "first_channel": 0, "tracks": [ { "file": "kick.wav" } ] })", "key 'first_channel': takes a whole number from 1 to 36, not 0" },
        { R"({ "first_channel": true, "tracks": [ { "file": "kick.wav" } ] })", "key 'first_channel': takes a whole number from 1 to 36, not true" },
        { R"({ "tracks": [] })", "key 'tracks': takes a list of one or more tracks, not []" },
        { R"({ "tracks": { "file": "kick.wav" } })", "key 'tracks': takes a list of one or more tracks, not {\"file\": \"kick.wav\"}" },
        { R"({ "tracks": [ 3 ] })", "track 1 is not an object ({ ... }) but 3" },
        { R"({ "defaults": [], "tracks": [ { "file": "kick.wav" } ] })", "defaults is not an object ({ ... }) but []" },
        { R"({ "defaults": { "file": "kick.wav" }, "tracks": [ { "file": "kick.wav" } ] })", "defaults: unknown key 'file' " + trackKeys },
        { R"({ "defaults": { "pan": 101 }, "tracks": [ { "file": "kick.wav" } ] })",
          "defaults, key 'pan': takes a number from -100 (left) to 100 (right), not 101" },
        { R"({ "tracks": [ { "file": "kick.wav", "driv": 3 } ] })", "track 1 'kick.wav': unknown key 'driv' " + trackKeys },
        { R"({ "tracks": [ { "file": "kick.wav" }, { "drive": 3 } ] })", "track 2, key 'file': missing (each track names its file)" },
        { R"({ "tracks": [ { "file": "" } ] })", "track 1 '', key 'file': takes a file name, not \"\"" },
        { R"({ "tracks": [ { "file": "nope.wav" } ] })", "track 1 'nope.wav', key 'file': " + folder.getChildFile ("nope.wav").getFullPathName() + ": no such file" },
        { R"({ "tracks": [ { "file": "sub" } ] })", "track 1 'sub', key 'file': " + folder.getChildFile ("sub").getFullPathName() + ": is a folder" },
        { R"({ "tracks": [ { "file": "kick.wav", "gain": "loud" } ] })", "track 1 'kick.wav', key 'gain': takes a number of dB from -144 to 24, not \"loud\"" },
        { R"({ "tracks": [ { "file": "kick.wav", "gain": "25 dB" } ] })", "track 1 'kick.wav', key 'gain': takes a number of dB from -144 to 24, not \"25 dB\"" },
        { R"({ "tracks": [ { "file": "kick.wav", "pan": -150 } ] })", "track 1 'kick.wav', key 'pan': takes a number from -100 (left) to 100 (right), not -150" },
        { R"({ "tracks": [ { "file": "kick.wav", "mute": "yes" } ] })", "track 1 'kick.wav', key 'mute': takes true or false, not \"yes\"" },
        { R"({ "tracks": [ { "file": "kick.wav", "drive": true } ] })", "track 1 'kick.wav', key 'drive': takes a number or a short text on one line, not true" },
        { R"({ "tracks": [ { "file": "kick.wav", "type": "S\nN" } ] })", "track 1 'kick.wav', key 'type': takes a number or a short text on one line, not \"S\\nN\"" },
        { R"({ "tracks": [ { "file": "kick.wav", "channel": [ 1 ] } ] })", "track 1 'kick.wav', key 'channel': takes a number or a short text on one line, not [1]" },
        { R"({ "tracks": [ { "file": "kick.wav" } ], "bus": 3 })", "bus is not an object ({ ... }) but 3" },
        { R"({ "tracks": [ { "file": "kick.wav" } ], "bus": { "volume": 3 } })", "bus: unknown key 'volume' (the bus takes file, format, bits, dither and the plug-in's settings)" },
        { R"({ "tracks": [ { "file": "kick.wav" } ], "bus": { "file": false } })", "bus, key 'file': takes a file name, not false" },
        { R"({ "tracks": [ { "file": "kick.wav" } ], "bus": { "format": true } })", "bus, key 'format': takes a text or a number, not true" },
        { R"({ "tracks": [ { "file": "kick.wav" } ], "bus": { "bits": 20 } })", "bus, key 'bits': --bits takes 16, 24 or 32, not '20'" },
        { R"({ "tracks": [ { "file": "kick.wav" } ], "bus": { "drive": {} } })", "bus, key 'drive': takes a number or a short text on one line, not {}" },
    };

    // firstPair is set to 7 beforehand, and the checks below require it and the empty track list
    // to come back unchanged. So no refused session fills in part of what it read.
    for (const auto& c : cases)
    {
        Session session;
        session.firstPair = 7;
        const auto result = parse (c.json, session);
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.json;
        EXPECT_TRUE (session.tracks.empty()) << c.json;
        EXPECT_EQ (session.firstPair, 7) << c.json;
    }
}

// SessionFile::read reports a missing file or one over 4 MB from its path alone, before parsing.
// Parse errors are prefixed with the file's path.
TEST_F (SessionFileTests, AFileIsRefusedByItsPathBeforeItsContents)
{
    const auto file = folder.getChildFile ("session.json");
    const struct
    {
        juce::File file;
        juce::String contents, message;
    } cases[] {
        { folder.getChildFile ("missing.json"), {}, folder.getChildFile ("missing.json").getFullPathName() + ": no such session file" },
        { file, R"({ "tracks": [ 3 ] })", file.getFullPathName() + ": track 1 is not an object ({ ... }) but 3" },
        { file, juce::String::repeatedString (" ", 4 * 1024 * 1024 + 1), file.getFullPathName() + ": larger than a session file can be (4 MB)" },
    };

    for (const auto& c : cases)
    {
        // Missing file cases have no contents, so nothing is written and the file stays absent.
        if (c.contents.isNotEmpty())
        {
            ASSERT_TRUE (c.file.replaceWithText (c.contents));
        }

        Session session;
        EXPECT_EQ (SessionFile::read (c.file, session).getErrorMessage(), c.message);
    }

    // session.json sits in the fixture's folder, so its "kick.wav" resolves to the folder's
    // kick.wav, the folder the session file is in.
    ASSERT_TRUE (file.replaceWithText (R"({ "tracks": [ { "file": "kick.wav" } ] })"));
    Session session;
    EXPECT_TRUE (SessionFile::read (file, session).wasOk());
    ASSERT_EQ (session.tracks.size(), 1u);
    EXPECT_EQ (session.tracks[0].file, folder.getChildFile ("kick.wav"));
}
