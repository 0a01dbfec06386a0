/*
 * Turns a session's JSON bytes, or the --console command line, into a Session. parse first checks
 * that the bytes are UTF-8 and pass JsonTextCheck, then has JUCE parse them. It then reads the
 * top-level keys, the defaults, each track laid over those defaults, and the bus. All of this goes
 * into a local Session that replaces the caller's only when everything succeeds. Each plug-in
 * setting is stored with a key that says where it came from, so that a later refusal can name it.
 * applyMixOptions fills the bus's file and format from the command line only where the session
 * left them unset.
 */
#include "SessionFile.h"
#include "CommandLineParser.h"
#include "JsonTextCheck.h"
#include "Parameters.h"
#include "ProgressDisplay.h"
#include "Quoted.h"
#include "RegularFile.h"
#include "TextNumbers.h"
#include "UserPath.h"
#include "Utf8Check.h"

namespace
{
// Limits on a track's gain in dB and on its pan either way; readTrackKey accepts values equal to
// these limits and refuses anything beyond them.
constexpr double lowestGain = -144.0;
constexpr double highestGain = 24.0;
constexpr double widestPan = 100.0;

// JUCE's JSON parser descends once per level, so a crafted file could exhaust the stack;
// a session needs four levels, and a few thousand tracks fit well within the size.
constexpr int deepestNesting = 32;
// Compared with the file's size before the file is loaded, so an oversized file is never read into
// memory.
constexpr juce::int64 largestSessionFile = 4 * 1024 * 1024;

// Messages quote what the file says at most this long, so that they stay one short line.
constexpr int longestQuote = 60;

/** A name from the file as one line of bounded length. */
juce::String printable (const juce::String& text)
{
    // Tabs and line breaks become spaces so that a quoted name stays on one line; shortenMiddle
    // then bounds it by longestQuote.
    return ProgressDisplay::shortenMiddle (text.replaceCharacters ("\r\n\t", "   "), longestQuote);
}

juce::String describeKey (const juce::String& key)
{
    return "key " + quoted (printable (key));
}

/** Where a key was found, for messages: "track 2 'kick.wav', key 'drive'". */
juce::String at (const juce::String& section, const juce::String& key)
{
    return section + ", " + describeKey (key);
}

juce::String describe (const juce::var& value)
{
    // The true keeps the JSON on one line before it is shortened, so an array or object is quoted
    // compactly.
    return ProgressDisplay::shortenMiddle (juce::JSON::toString (value, true), longestQuote);
}

juce::String describe (const JsonTextCheck::Problem& problem)
{
    using Kind = JsonTextCheck::Problem::Kind;
    const auto where = "line " + juce::String (problem.line) + ", column " + juce::String (problem.column);

    if (problem.kind == Kind::tooDeep)
        return "nested deeper than a session file goes (" + juce::String (deepestNesting) + " levels) at " + where;

    if (problem.kind == Kind::repeatedKey)
        return describeKey (problem.key) + " repeated within one object at " + where;

    if (problem.kind == Kind::longNumber)
        return "a number of more than " + juce::String (JsonTextCheck::longestDigitRun) + " digits at " + where;

    if (problem.kind == Kind::longExponent)
        return "an exponent of more than " + juce::String (JsonTextCheck::longestExponentRun) + " digits at " + where;

    // Any kind not matched above is worded as text after the end of the session.
    return "text after the end of the session at " + where;
}

/** A number, or a text holding one with or without the unit. */
std::optional<double> readNumber (const juce::var& value, const juce::String& unit = {})
{
    // A JSON number is taken as it is. A text goes through withoutUnit with the given unit and is
    // then parsed. Anything else, a boolean included, gives nothing.
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double) value;

    if (! value.isString())
        return std::nullopt;

    return TextNumbers::parseNumber (TextNumbers::withoutUnit (value.toString(), unit));
}

bool isAuto (const juce::var& value)
{
    // Case and surrounding spaces are ignored, so " Auto " counts; a value that is not text never
    // does.
    return value.isString() && value.toString().trim().equalsIgnoreCase ("auto");
}

/** A section of the file as an object. */
juce::Result readObject (const juce::var& value, const juce::String& what, const juce::NamedValueSet*& object)
{
    // Only a JSON object has a DynamicObject, so arrays, numbers and texts fail here with their
    // value quoted.
    if (auto* dynamicObject = value.getDynamicObject())
    {
        object = &dynamicObject->getProperties();
        return juce::Result::ok();
    }

    return juce::Result::fail (what + " is not an object ({ ... }) but " + describe (value));
}

/** Whether the key is one of the plug-in's settings, under its command-line name. */
bool isSetting (const juce::String& key)
{
    // The lookup is given an empty value only to learn whether the name is known.
    return CommandLineParser::settingFor (key, {}).has_value();
}

/** A plug-in setting under its command-line name. */
juce::Result readSetting (const juce::String& key, const juce::var& value, const juce::String& where, Session::Settings& settings)
{
    // Only a number or a text is taken, and only if making it printable would leave it unchanged.
    // A text with a line break or tab, or one longer than longestQuote, therefore fails rather
    // than being cut short.
    if ((! value.isString() && ! value.isInt() && ! value.isInt64() && ! value.isDouble()) || value.toString() != printable (value.toString()))
        return juce::Result::fail (where + ": takes a number or a short text on one line, not " + describe (value));

    // Callers pass only a key that settingFor knows: either one that isSetting accepted, or
    // "channel". The stored key reads like "key 'drive'" for later messages.
    settings.add (describeKey (key), *CommandLineParser::settingFor (key, value.toString()));
    return juce::Result::ok();
}

/** What a track, or the defaults, set besides the plug-in settings. */
struct TrackValues
{
    // Each field stays empty when neither the track nor the defaults set it, so readTrack can tell
    // an absent key from one set to zero or false.
    std::optional<juce::String> file;
    std::optional<juce::var> channel;
    std::optional<double> gain, pan;
    std::optional<bool> mute;
};

juce::Result readTrackKey (const juce::String& key, const juce::var& value, const juce::String& where, TrackValues& values)
{
    if (key == "file")
    {
        if (! value.isString() || value.toString().isEmpty())
            return juce::Result::fail (where + ": takes a file name, not " + describe (value));

        values.file = value.toString();
    }
    else if (key == "channel")
    {
        // Kept as given; readTrack decides later whether it means auto or a pair the plug-in must
        // accept.
        values.channel = value;
    }
    else if (key == "gain")
    {
        // Accepts 6 or "-6 dB"; -144 and 24 pass, and 30 fails.
        values.gain = readNumber (value, "dB");

        if (! values.gain || *values.gain < lowestGain || *values.gain > highestGain)
            return juce::Result::fail (where + ": takes a number of dB from " + juce::String (lowestGain) + " to " + juce::String (highestGain)
                                       + ", not " + describe (value));
    }
    else if (key == "pan")
    {
        values.pan = readNumber (value);

        // The absolute value covers both sides: -100 and 100 pass, and 100.5 fails.
        if (! values.pan || std::abs (*values.pan) > widestPan)
            return juce::Result::fail (where + ": takes a number from -100 (left) to 100 (right), not " + describe (value));
    }
    else if (key == "mute")
    {
        // Only a JSON boolean is accepted; 0, 1 and "true" are refused.
        if (! value.isBool())
            return juce::Result::fail (where + ": takes true or false, not " + describe (value));

        values.mute = (bool) value;
    }

    return juce::Result::ok();
}

// The keys a track reads itself; any other key must be a plug-in setting.
const juce::StringArray trackKeys { "file", "channel", "gain", "pan", "mute" };

/** Reads a track's or the defaults' keys: the plug-in settings into settings, in the
    order given, the rest into values. */
juce::Result readTrackSection (const juce::NamedValueSet& properties, const juce::String& section, bool allowsFile,
                               TrackValues& values, Session::Settings& settings)
{
    // Properties are visited in the set's order, so settings are stored in that order, and the
    // first key that fails stops the read.
    for (const auto& property : properties)
    {
        const auto key = property.name.toString();
        const auto where = at (section, key);
        auto result = juce::Result::ok();

        // The defaults pass allowsFile as false, so a "file" there is not read as a file name and
        // must pass the setting check instead.
        if (trackKeys.contains (key) && (key != "file" || allowsFile))
            result = readTrackKey (key, property.value, where, values);
        else if (isSetting (key))
            result = readSetting (key, property.value, where, settings);
        else
            result = juce::Result::fail (section + ": unknown " + describeKey (key)
                                         + " (a track takes file, channel, type, drive, noise, output, oversample, mix, gain, pan and mute)");

        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::Result readBus (const juce::NamedValueSet& properties, const juce::File& folder, Session::Bus& bus)
{
    for (const auto& property : properties)
    {
        const auto key = property.name.toString();
        const auto& value = property.value;
        const auto where = at ("bus", key);

        if (key == "file")
        {
            if (! value.isString() || value.toString().isEmpty())
                return juce::Result::fail (where + ": takes a file name, not " + describe (value));

            // A relative name resolves against the session file's folder; getChildFile keeps an
            // absolute path as it is.
            bus.file = folder.getChildFile (value.toString());
        }
        else if (key == "format" || key == "bits" || key == "dither")
        {
            // As the command line's options take them.
            CommandLineOptions::OptionValues parsed;

            if (value.isBool() || value.isObject() || value.isArray())
                return juce::Result::fail (where + ": takes a text or a number, not " + describe (value));

            // The value goes through the same parser as --format, --bits and --dither, so a number
            // such as 24 and the text "24" behave alike and the errors read the same.
            if (const auto result = CommandLineParser::applyOption (parsed, "--" + key, value.toString()); result.failed())
                return juce::Result::fail (where + ": " + result.getErrorMessage());

            // Only the field this key sets is copied out, so format, bits and dither given
            // together each keep their own value.
            const auto& format = parsed.output.format;

            if (key == "format")
                bus.format.type = format.type;
            else if (key == "bits")
                bus.format.bitDepth = format.bitDepth;
            else
                bus.format.dither = format.dither;
        }
        else if (! isSetting (key))
        {
            return juce::Result::fail ("bus: unknown " + describeKey (key) + " (the bus takes file, format, bits, dither and the plug-in's settings)");
        }
        else if (const auto result = readSetting (key, value, where, bus.plugin); result.failed())
        {
            return result;
        }
    }

    return juce::Result::ok();
}

/** What the defaults give every track, under the track's own keys. */
struct TrackDefaults
{
    TrackValues values;
    Session::Settings settings;
};

/** Reads the track at index of the list into track. */
juce::Result readTrack (const juce::var& entry, int index, const TrackDefaults& defaults, const juce::File& folder, int firstPair,
                        Session::Track& track)
{
    // Numbered from 1 for messages, so the entry at index 0 is "track 1".
    const auto number = "track " + juce::String (index + 1);
    const juce::NamedValueSet* properties = nullptr;

    if (const auto result = readObject (entry, number, properties); result.failed())
        return result;

    // Named by its file from here on, where it has one.
    const auto fileName = (*properties)["file"];
    // A "file" that is not text leaves the label as the bare number; the key itself is checked
    // later, in readTrackKey.
    track.label = number + (fileName.isString() ? " " + quoted (printable (fileName.toString())) : juce::String());

    // The defaults go first, so that the track's own settings apply over them.
    auto values = defaults.values;
    // The defaults' settings come first in the list, so a key set both in the defaults and on the
    // track ends with the track's value once the assignments are applied in order.
    track.plugin = defaults.settings;

    // Marks each copied key so that a refusal of one names the defaults as its source.
    for (auto& key : track.plugin.keys)
        key << " (from the defaults)";

    if (const auto result = readTrackSection (*properties, track.label, true, values, track.plugin); result.failed())
        return result;

    if (! values.file)
        return juce::Result::fail (at (track.label, "file") + ": missing (each track names its file)");

    track.file = folder.getChildFile (*values.file);

    // A missing path and a folder at that path get different messages.
    if (! track.file.existsAsFile())
        return juce::Result::fail (at (track.label, "file") + ": " + track.file.getFullPathName()
                                   + (track.file.isDirectory() ? ": is a folder" : ": no such file"));

    // When neither the track nor the defaults give a channel, the track takes the next pair
    // automatically.
    const auto channel = values.channel.value_or (juce::var ("auto"));

    if (isAuto (channel))
    {
        // With firstPair 3, the track at index 2 takes pair 5; after the last pair the count wraps
        // to 1.
        const auto pair = Session::autoPair (firstPair, index);
        track.plugin.add (describeKey ("channel") + " (auto)", *CommandLineParser::settingFor ("channel", juce::String (pair)));
    }
    else if (const auto result = readSetting ("channel", channel, at (track.label, "channel"), track.plugin); result.failed())
    {
        return result;
    }

    track.gainDecibels = values.gain.value_or (0.0);
    track.pan = values.pan.value_or (0.0);
    track.muted = values.mute.value_or (false);
    return juce::Result::ok();
}

juce::Result readTracks (const juce::var& list, const juce::NamedValueSet* defaults, const juce::File& folder, Session& session)
{
    // An empty list fails as well, because a session needs at least one track.
    if (! list.isArray() || list.size() == 0)
        return juce::Result::fail ("key " + quoted ("tracks") + ": takes a list of one or more tracks, not " + describe (list));

    TrackDefaults trackDefaults;

    // The defaults are read once, before any track, so an error in them is reported first; with no
    // defaults section they stay empty.
    if (defaults != nullptr)
        if (const auto result = readTrackSection (*defaults, "defaults", false, trackDefaults.values, trackDefaults.settings); result.failed())
            return result;

    for (int index = 0; index < list.size(); ++index)
    {
        Session::Track track;

        // The first track that fails stops the read; the tracks already added are in the local
        // Session, which parse then discards.
        if (const auto result = readTrack (list[index], index, trackDefaults, folder, session.firstPair, track); result.failed())
            return result;

        session.tracks.push_back (std::move (track));
    }

    return juce::Result::ok();
}

/** The text of a session file's bytes, checked for what JUCE's parser would take without a
    word, and parsed. */
juce::Result readDocument (const void* data, size_t size, juce::var& document)
{
    // Track names come from here; one that is not UTF-8 could not be read exactly.
    const auto* bytes = static_cast<const char*> (data);
    // A leading byte order mark is skipped before the UTF-8 check and the parse.
    const auto hasByteOrderMark = size >= 3 && std::string_view (bytes, 3) == "\xef\xbb\xbf";
    const auto start = hasByteOrderMark ? bytes + 3 : bytes;
    const auto length = size - (size_t) (start - bytes);

    if (! isExactUtf8 (start, length))
        return juce::Result::fail ("not UTF-8 text");

    const auto text = juce::String::fromUTF8 (start, (int) length);

    // The text is checked before JUCE parses it, so excess depth, repeated keys, overlong numbers
    // and trailing text fail with a line and column instead of being taken silently.
    if (const auto problem = JsonTextCheck::findProblem (text, deepestNesting); problem.kind != JsonTextCheck::Problem::Kind::none)
        return juce::Result::fail (describe (problem));

    if (const auto parsed = juce::JSON::parse (text, document); parsed.failed())
        return juce::Result::fail ("not a JSON file (" + parsed.getErrorMessage() + ")");

    return juce::Result::ok();
}

/** Fails on a key a session does not take, and reads first_channel. */
juce::Result readSessionKeys (const juce::NamedValueSet& top, Session& session)
{
    for (const auto& property : top)
    {
        // Every top-level key must be known, so a misspelt key fails instead of being ignored.
        static const juce::StringArray known { "tracks", "defaults", "bus", "first_channel" };

        if (! known.contains (property.name.toString()))
            return juce::Result::fail ("unknown " + describeKey (property.name.toString()) + " (a session takes tracks, defaults, bus and first_channel)");
    }

    if (! top.contains ("first_channel"))
        return juce::Result::ok();

    const auto& value = top["first_channel"];
    // Parsed from the value's text, so 3 and "3" both count; a boolean is refused outright by the
    // check below.
    const auto first = TextNumbers::parseInteger (value.toString());

    if (value.isBool() || ! first || *first < 1 || *first > Session::numPairs)
        return juce::Result::fail ("key " + quoted ("first_channel") + ": takes a whole number from 1 to 36, not " + describe (value));

    session.firstPair = *first;
    return juce::Result::ok();
}
}

juce::Result SessionFile::read (const juce::File& file, Session& session)
{
    const auto name = file.getFullPathName();

    if (! file.existsAsFile())
        return juce::Result::fail (name + ": no such session file");

    if (const auto checked = RegularFile::check (file); checked.failed())
        return checked;

    // The size is checked before the file is read: a file of exactly 4 MB passes, and a 5 MB file
    // fails.
    if (file.getSize() > largestSessionFile)
        return juce::Result::fail (name + ": larger than a session file can be (" + juce::String (largestSessionFile / (1024 * 1024)) + " MB)");

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return juce::Result::fail (name + ": cannot read it");

    // The parent folder lets relative track and bus names resolve next to the session file.
    if (const auto result = parse (data.getData(), data.getSize(), file.getParentDirectory(), session); result.failed())
        return juce::Result::fail (name + ": " + result.getErrorMessage());

    return juce::Result::ok();
}

juce::Result SessionFile::parse (const void* data, size_t size, const juce::File& folder, Session& session)
{
    juce::var document;

    if (const auto result = readDocument (data, size, document); result.failed())
        return result;

    const juce::NamedValueSet* top = nullptr;

    if (const auto result = readObject (document, "the session", top); result.failed())
        return result;

    // Everything is read into this local Session and moved into the caller's only at the end, so a
    // failure leaves the caller's session untouched.
    Session read;

    // first_channel is read before the tracks because their automatic pairs are counted from it.
    if (const auto result = readSessionKeys (*top, read); result.failed())
        return result;

    const juce::NamedValueSet* defaults = nullptr;

    if (top->contains ("defaults"))
        if (const auto result = readObject ((*top)["defaults"], "defaults", defaults); result.failed())
            return result;

    // A missing "tracks" key gives a void var, which readTracks refuses as not a list.
    if (const auto result = readTracks ((*top)["tracks"], defaults, folder, read); result.failed())
        return result;

    if (top->contains ("bus"))
    {
        const juce::NamedValueSet* bus = nullptr;

        if (const auto result = readObject ((*top)["bus"], "bus", bus); result.failed())
            return result;

        if (const auto result = readBus (*bus, folder, read.bus); result.failed())
            return result;
    }

    session = std::move (read);
    return juce::Result::ok();
}

Session SessionFile::fromCommandLine (const SessionOptions& options)
{
    const auto& console = *options.console;
    Session session;
    session.firstPair = console.firstChannel.value_or (1);

    Session::Settings defaults;
    // The shared plug-in options become every track's settings. Each is keyed by its command-line
    // option for messages; a parameter with no option of its own is named as --param followed by
    // the parameter.
    defaults.settings = options.shared.settings;
    auto setsChannel = false;

    for (const auto& assignment : options.shared.settings.getAssignments())
    {
        const auto option = CommandLineParser::optionFor (assignment.parameterName);
        defaults.keys.add ("option " + (option.isNotEmpty() ? option : "--param " + assignment.parameterName));
        // A shared setting of the channel parameter turns automatic pairing off for every track.
        setsChannel = setsChannel || assignment.parameterName == channelName;
    }

    for (int index = 0; index < console.inputs.size(); ++index)
    {
        Session::Track track;
        track.file = resolveUserPath (console.inputs[index]);
        track.label = "track " + juce::String (index + 1) + " " + quoted (console.inputs[index]);
        track.plugin = defaults;

        if (! setsChannel)
        {
            // Counted as in a session file: with --first-channel 3, the third input (index 2)
            // takes pair 5.
            const auto pair = Session::autoPair (session.firstPair, index);
            track.plugin.add ("pair from --first-channel", *CommandLineParser::settingFor ("channel", juce::String (pair)));
        }

        session.tracks.push_back (std::move (track));
    }

    // Each bus assignment is keyed as "option --bus" followed by the parameter, so a refusal names
    // it as typed.
    for (const auto& assignment : console.busSettings.getAssignments())
        session.bus.plugin.add ("option --bus " + assignment.parameterName, assignment);

    return session;
}

void SessionFile::applyMixOptions (const SessionOptions& options, Session& session)
{
    // --sum replaces any bus file the session names.
    if (options.sumPath.isNotEmpty())
        session.bus.file = resolveUserPath (options.sumPath);

    auto& format = session.bus.format;
    const auto& given = options.format;

    // The session's own format, bits and dither win; the command line fills only the ones it left
    // unset, and dither counts as unset while it is automatic.
    if (! format.type)
        format.type = given.type;

    if (! format.bitDepth)
        format.bitDepth = given.bitDepth;

    if (format.dither == OutputFormat::Dither::automatic)
        format.dither = given.dither;
}
