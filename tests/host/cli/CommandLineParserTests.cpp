/*
 * Runs CommandLineParser on argument lists in-process and checks three things: which alternative
 * of RunOptions each list fills, the exact message each refused list gets, and the fields filled
 * for file renders, consoles, sessions and measurements. The helpers in the anonymous namespace
 * each parse into a fresh RunOptions and report the arguments, joined with spaces, alongside any
 * failure.
 */
#include "CommandLineParser.h"

#include <gtest/gtest.h>

// The command line read in-process: which kind of run it asks for, what it refuses and
// with which words, and the values each run is given.

namespace
{
// Records a failed parse as a test failure but still returns the options, so the caller's own
// checks run and report too.
RunOptions parseOrFail (const juce::StringArray& arguments)
{
    RunOptions options;
    const auto result = CommandLineParser::parse (arguments, options);
    EXPECT_TRUE (result.wasOk()) << arguments.joinIntoString (" ") << ": " << result.getErrorMessage();
    return options;
}

template <typename Options>
Options parseAs (const juce::StringArray& arguments)
{
    const auto options = parseOrFail (arguments);
    EXPECT_TRUE (std::holds_alternative<Options> (options)) << arguments.joinIntoString (" ");
    // Falls back to a default Options when another alternative was filled, so callers can read
    // fields without std::get throwing; the EXPECT above has already marked the failure.
    return std::holds_alternative<Options> (options) ? std::get<Options> (options) : Options {};
}

// Returns only the parse's error message; the options it filled are discarded.
juce::String refusal (const juce::StringArray& arguments)
{
    RunOptions options;
    return CommandLineParser::parse (arguments, options).getErrorMessage();
}
} // namespace

TEST (CommandLineParser, EachKindOfRunIsChosenByItsOptions)
{
    // Each pair is an argument list and the index of the RunOptions alternative it should fill;
    // index 0 is what --help gives.
    const std::pair<juce::StringArray, size_t> cases[] {
        { { "a.wav" }, 1 },
        { { "--info" }, 1 },
        { { "--save-state", "s.state" }, 1 },
        { { "--version" }, 1 },
        { { "--session", "s.json" }, 2 },
        { { "--console", "a.wav", "--sum", "mix.wav" }, 2 },
        { { "--response", "r.png" }, 3 },
        { { "--saturation", "s.csv" }, 3 },
        // --help wins over anything else, even a command line that could not be used.
        { { "--help" }, 0 },
        { { "--session", "s.json", "--console", "-h" }, 0 },
        // --version is answered whatever else is given.
        { { "--version", "--console" }, 2 },
    };

    for (const auto& [arguments, kind] : cases)
        EXPECT_EQ (parseOrFail (arguments).index(), kind) << arguments.joinIntoString (" ");
}

TEST (CommandLineParser, RefusesWhatCannotBeUsedWithItsReason)
{
    // Each message is compared whole, so any change of wording fails here. A value that looks like
    // an option is refused rather than taken, with the --out= form offered for a value that really
    // begins with dashes.
    const std::pair<juce::StringArray, juce::String> cases[] {
        { {}, "nothing to do: give one or more audio files (see --help)" },
        { { "--frobnicate", "a.wav" }, "unknown option '--frobnicate' (see --help)" },
        { { "--null=yes", "a.wav" }, "--null takes no value" },
        { { "a.wav", "-o" }, "-o needs a value" },
        { { "-o", "--force", "a.wav" }, "-o needs a value, not the option '--force' (write --out=--force if that is the value)" },
        { { "-j", "0", "a.wav" }, "-j takes a whole number from 1 to 256, not '0'" },
        { { "--tail", "61s", "a.wav" }, "--tail takes a number from 0 to 60 s, not '61s'" },
        { { "--format", "mp3", "a.wav" }, "--format takes wav, aiff or flac, not 'mp3'" },
        { { "--param", "Drive", "a.wav" }, "--param takes NAME=VALUE, not 'Drive'" },
        { { "--sum", "mix.wav", "a.wav" }, "--sum is for --session or --console" },
        { { "--rate", "96000", "a.wav" }, "--rate is for --response or --saturation" },
        { { "--null", "-o", "out.wav", "a.wav" }, "--null and -o 'out.wav' contradict each other" },
        { { "-o", "out.mp3", "a.wav" }, "-o 'out.mp3': unknown extension '.mp3'; an output file ends in .wav, .wave, .aif, .aiff or .flac (add a / to mean a folder)" },
        { { "-o", "out.wav", "a.wav", "b.wav" }, "-o 'out.wav' names one file but 2 inputs are given (name a folder, or end the path with /)" },
        { { "-o", "out.flac", "--format", "wav", "a.wav" }, "the output name says FLAC but --format asks for WAV" },
        { { "--name", "{name}.wav", "-o", "-", "a.wav" }, "--name and -o - both name the output" },
        { { "--info", "-" }, "--info describes files, not standard input (-)" },
        { { "--session", "s.json", "--console" }, "--session and --console contradict each other" },
        { { "--session", "s.json", "--drive", "6" }, "--drive does not go with --session (the session file holds the settings)" },
        { { "--session", "s.json", "a.wav" }, "--session takes no input files: the session file lists the tracks (not 'a.wav')" },
        { { "--console", "--sum", "mix.wav" }, "--console needs the tracks' files" },
        { { "--console", "a.wav" }, "--console needs --sum FILE for the mix" },
        { { "--console", "a.wav", "--sum", "-" }, "standard input and output (-) do not go with --console; name the files" },
        { { "--response", "r.png", "-o", "x" }, "--out does not go with --response" },
        { { "--saturation", "s.txt" }, "--saturation 's.txt': unknown extension '.txt'; the picture ends in .png, the numbers in .csv" },
        { { "--response", "m.png", "--saturation", "m.png" }, "--response and --saturation name the same file" },
        { { "--saturation", "s.csv", "--channel", "all" }, "--channel all is for --response; --saturation measures one pair" },
        { { "--response", "r.csv", "--drive", "all" }, "--drive all is for --saturation; --response measures one drive" },
    };

    for (const auto& [arguments, message] : cases)
        EXPECT_EQ (refusal (arguments), message) << arguments.joinIntoString (" ");
}

TEST (CommandLineParser, ArgumentsThatAreNotUtf8AreRefusedAsTheyWereGiven)
{
    // The third argument is not valid UTF-8; the expected message quotes it with that byte escaped
    // rather than converted, so the name appears as it was given.
    const char* argv[] { "morvane-render", "ok.wav", "bad\xff.wav" };
    juce::StringArray arguments;
    const auto result = CommandLineParser::readArguments (3, argv, arguments);

    EXPECT_EQ (result.getErrorMessage(),
               "'bad\\xff.wav': not valid UTF-8, so the file it names could not be read or written exactly (rename it)");
}

TEST (CommandLineParser, AFileRenderTakesItsValues)
{
    // -j4 and --block=256 join the value to the option, --tail and --drive take the next argument,
    // and -- ends the options, so -o and b.wav after it are input files.
    const auto options = parseAs<FileRenderOptions> ({ "-j4", "--block=256", "--tail", "1.5s", "--drive", "6 dB", "--param", "Bypass=On",
                                                       "--skip-existing", "--no-metadata", "-q", "--", "-o", "b.wav" });

    EXPECT_EQ (options.inputs, juce::StringArray ({ "-o", "b.wav" }));
    EXPECT_EQ (options.parallelJobs, 4);
    EXPECT_EQ (options.getJobCount(), 4u);
    EXPECT_EQ (options.shared.blockSize, 256);
    EXPECT_DOUBLE_EQ (options.tailSeconds, 1.5);
    EXPECT_TRUE (options.shared.quiet);
    EXPECT_TRUE (options.output.skipExisting);
    EXPECT_FALSE (options.output.keepMetadata);
    // With no -o, outputs go beside their inputs.
    EXPECT_EQ (options.output.kind, OutputOptions::Kind::besideInputs);

    // --drive and --param both become assignments, kept in the order given: --drive's text keeps
    // its unit and reports dB, while --param's NAME=VALUE is split at the =.
    const auto& assignments = options.shared.settings.getAssignments();
    ASSERT_EQ (assignments.size(), 2u);
    EXPECT_EQ (assignments[0].parameterName, "Drive");
    EXPECT_EQ (assignments[0].text, "6 dB");
    EXPECT_EQ (assignments[0].unit, "dB");
    EXPECT_EQ (assignments[1].parameterName, "Bypass");
    EXPECT_EQ (assignments[1].text, "On");
}

TEST (CommandLineParser, TheOutputPathSaysWhereOutputsGo)
{
    using Kind = OutputOptions::Kind;
    // 'renders' without a slash, with one input, is still taken as a folder, while 'out.flac'
    // names a file; both /dev/null and --null write nothing.
    const std::pair<juce::StringArray, Kind> cases[] {
        { { "a.wav" }, Kind::besideInputs },
        { { "-o", "renders/", "a.wav", "b.wav" }, Kind::folder },
        { { "-o", "renders", "a.wav" }, Kind::folder },
        { { "-o", "out.flac", "a.wav" }, Kind::file },
        { { "-o", "-", "a.wav" }, Kind::standardOutput },
        { { "-o", "/dev/null", "a.wav" }, Kind::none },
        { { "--null", "a.wav" }, Kind::none },
    };

    for (const auto& [arguments, kind] : cases)
        EXPECT_EQ (parseAs<FileRenderOptions> (arguments).output.kind, kind) << arguments.joinIntoString (" ");
}

TEST (CommandLineParser, AConsoleTakesItsTracksAndTheMixsOptions)
{
    // Options after --console's inputs still apply: --bus fills the bus's own settings, --type
    // lands in the shared settings, and -j 2 sets the job count.
    const auto options = parseAs<SessionOptions> ({ "--console", "a.wav", "b.wav", "--sum", "mix.flac", "--first-channel", "5",
                                                    "--bus", "Drive=3", "--type", "A", "--format", "flac", "--bits", "24",
                                                    "--dither", "none", "--stems", "stems", "--force", "-j", "2" });

    ASSERT_TRUE (options.console.has_value());
    EXPECT_EQ (options.console->inputs, juce::StringArray ({ "a.wav", "b.wav" }));
    EXPECT_EQ (options.console->firstChannel, 5);
    ASSERT_EQ (options.console->busSettings.getAssignments().size(), 1u);
    EXPECT_EQ (options.console->busSettings.getAssignments()[0].parameterName, "Drive");
    ASSERT_EQ (options.shared.settings.getAssignments().size(), 1u);
    EXPECT_EQ (options.shared.settings.getAssignments()[0].parameterName, "Type");
    EXPECT_EQ (options.sumPath, "mix.flac");
    EXPECT_EQ (options.stemsFolder, "stems");
    EXPECT_EQ (options.format.type, AudioFileType::fromName ("flac"));
    EXPECT_EQ (options.format.bitDepth, 24);
    EXPECT_EQ (options.format.dither, OutputFormat::Dither::none);
    EXPECT_TRUE (options.force);
    EXPECT_EQ (options.getJobCount(), 2u);

    // --session leaves console empty, since its tracks come from the session file.
    const auto session = parseAs<SessionOptions> ({ "--session", "s.json", "--print" });
    EXPECT_FALSE (session.console.has_value());
    EXPECT_EQ (session.sessionPath, "s.json");
    EXPECT_TRUE (session.printSession);
}

TEST (CommandLineParser, AMeasurementTakesItsValues)
{
    // --rate accepts a unit suffix, so 96000Hz reads as 96000; --type all is kept as the text
    // 'all'.
    const auto options = parseAs<MeasurementOptions> ({ "--response", "r.png", "--saturation", "s.csv", "--rate", "96000Hz",
                                                        "--type", "all", "--force", "--block", "64" });

    EXPECT_EQ (options.responsePath, "r.png");
    EXPECT_EQ (options.saturationPath, "s.csv");
    EXPECT_EQ (options.measuringRate, 96000);
    EXPECT_TRUE (options.force);
    EXPECT_EQ (options.shared.blockSize, 64);
    ASSERT_EQ (options.shared.settings.getAssignments().size(), 1u);
    EXPECT_EQ (options.shared.settings.getAssignments()[0].text, "all");
}
