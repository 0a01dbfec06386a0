/*
 * Checks the render planner against real WAV files in a temporary folder. Each test plans two
 * inputs into jobs, then checks output names and then output files. A case's expected refusal is
 * compared word for word after "@" is replaced with the folder's path. Files a case adds are
 * written before the case and deleted after it, so every case starts from only a.wav and b.wav.
 */
#include "RenderPlanner.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

// The planner on small files in a folder of their own: where each output goes, and the
// outputs it refuses before anything is written.

namespace
{
// One planner case. An empty refusal means that check must pass, and an empty output list means
// the outputs are not compared.
struct PlannerCase
{
    const char* what;
    OutputOptions::Kind kind;
    const char* outputFolder; // within the test's folder
    const char* namePattern;
    bool force, skipExisting;
    // When this flag is set, the plan keeps the job but marks it skipped, so its output drops out
    // of the compared list.
    juce::StringArray existing; // files already there
    juce::StringArray expectedOutputs;
    const char* namesRefusal; // "@" stands for the test's folder
    const char* filesRefusal;
};

class RenderPlannerTests : public ::testing::Test
{
protected:
    // The temporary name is only reserved, so it is made a folder here before the two inputs are
    // written into it.
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());

        for (const auto* name : { "a.wav", "b.wav" })
            writeWav (folder.getChildFile (name));
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Writes 64 frames of stereo silence as a 16-bit, 44.1 kHz WAV, which is enough for the
    // planner to read the file as audio.
    static void writeWav (const juce::File& file)
    {
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());
        const std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Ownership passes to the writer only once createWriterFor has succeeded. If it fails, the
        // assertion returns first and the unique_ptr still deletes the stream.
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples()));
    }

    // Expands "@" so the refusals can be written without knowing the temporary folder's path.
    juce::String inFolder (const juce::String& text) const { return text.replace ("@", folder.getFullPathName()); }

    // createTempFile gives a name that is not yet in use, so each fixture works in a folder of its
    // own.
    const juce::File folder = juce::File::createTempFile ("render-planner");
};
} // namespace

TEST_F (RenderPlannerTests, ChoosesEachOutputAndRefusesTheOnesThatCannotBeWritten)
{
    using Kind = OutputOptions::Kind;
    // Beside the inputs, an output takes a "-morvane" suffix. In a folder without a pattern, it
    // keeps the input's name. In a pattern, {type} becomes "N" from the fields below. An output
    // folder of "" is the test folder itself, so a.wav would replace its own input.
    const PlannerCase cases[] {
        { "beside the inputs", Kind::besideInputs, "", "", false, false, {}, { "a-morvane.wav", "b-morvane.wav" }, "", "" },
        { "into a folder", Kind::folder, "out", "", false, false, {}, { "out/a.wav", "out/b.wav" }, "", "" },
        { "by a pattern", Kind::folder, "out", "{name}-{type}.flac", false, false, {}, { "out/a-N.flac", "out/b-N.flac" }, "", "" },
        { "two inputs to one output", Kind::folder, "out", "{type}.wav", false, false, {}, {}, "@/out/N.wav: two inputs would both be rendered to it (@/a.wav and @/b.wav)", "" },
        { "an output that is an input", Kind::folder, "", "", false, false, {}, {}, "", "@/a.wav: is an input; the output needs another name or folder" },
        { "an output that exists", Kind::besideInputs, "", "", false, false, { "b-morvane.wav" }, {}, "", "@/b-morvane.wav: exists (--force replaces it)" },
        { "an output that exists, with --force", Kind::besideInputs, "", "", true, false, { "b-morvane.wav" }, { "a-morvane.wav", "b-morvane.wav" }, "", "" },
        { "an output that exists, with --skip-existing", Kind::besideInputs, "", "", false, true, { "b-morvane.wav" }, { "a-morvane.wav" }, "", "" },
        { "one name, nothing written", Kind::none, "", "{type}.wav", false, false, {}, {}, "", "" },
    };

    // The cases run one after another on the same folder; only the files listed under "existing"
    // are added and then removed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const auto& name : c.existing)
            writeWav (folder.getChildFile (name));

        OutputOptions output;
        output.kind = c.kind;
        output.path = folder.getChildFile (c.outputFolder).getFullPathName();
        output.namePattern = c.namePattern;
        output.force = c.force;
        output.skipExisting = c.skipExisting;

        juce::StringPairArray fields;
        fields.set ("type", "N");
        // The fields fill the placeholders in a name pattern, such as {type}.
        const RenderPlanner planner (output, fields);
        std::vector<RenderJob> jobs;
        const juce::StringArray inputs { folder.getChildFile ("a.wav").getFullPathName(), folder.getChildFile ("b.wav").getFullPathName() };

        // Planning must succeed and yield one job per input; only the two checks that follow are
        // expected to refuse.
        ASSERT_TRUE (planner.planInputs (inputs, {}, jobs).wasOk());
        ASSERT_EQ (jobs.size(), 2u);
        // An empty refusal matches the empty message of a passing Result.
        EXPECT_EQ (planner.checkOutputNames (jobs).getErrorMessage(), inFolder (c.namesRefusal));

        // Output files are checked only once the names have passed, as the planner is meant to be
        // run.
        if (juce::String (c.namesRefusal).isEmpty())
        {
            EXPECT_EQ (planner.checkOutputFiles (jobs).getErrorMessage(), inFolder (c.filesRefusal));
        }

        if (! c.expectedOutputs.isEmpty())
        {
            juce::StringArray written;

            // Only jobs that will be written are listed, so a case with --skip-existing expects
            // just a-morvane.wav.
            for (const auto& job : jobs)
                if (! job.skipped)
                    written.add (job.output.getRelativePathFrom (folder));

            EXPECT_EQ (written, c.expectedOutputs);
        }

        // Removes this case's existing outputs so they do not carry over to the next case.
        for (const auto& name : c.existing)
            folder.getChildFile (name).deleteFile();
    }
}

// A bad input makes planning fail with that input's path and reason, even when a good input comes
// before it.
TEST_F (RenderPlannerTests, AnInputThatCannotBeRenderedIsNamed)
{
    const OutputOptions output {};
    const RenderPlanner planner (output);
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("text.wav").replaceWithText ("not audio"));

    // Checks two reasons: a path that does not exist, and a path that is a folder.
    for (const auto& [name, reason] : { std::pair { "missing.wav", ": no such file" }, std::pair { "sub", ": is a folder, not an audio file" } })
    {
        std::vector<RenderJob> jobs;
        const auto input = folder.getChildFile (name).getFullPathName();
        EXPECT_EQ (planner.planInputs ({ folder.getChildFile ("a.wav").getFullPathName(), input }, {}, jobs).getErrorMessage(), input + reason);
    }

    std::vector<RenderJob> jobs;
    // A file with a .wav name but text inside fails too; only the failure is checked, not its
    // message.
    EXPECT_TRUE (planner.planInputs ({ folder.getChildFile ("text.wav").getFullPathName() }, {}, jobs).failed());
}
