/*
 * Turns the command line's inputs into render jobs and checks them before anything is written.
 * planInput opens each input, checks its channel count and rate, then chooses the output format,
 * names the output and notes what becomes of the metadata. The check functions then look across
 * all the jobs for outputs that collide with one another or with an input, or that already exist.
 * Files are compared through identityOf: an existing file by its device and inode, a file still to
 * be written by its resolved path.
 */
#include "RenderPlanner.h"
#include "AudioFileOpener.h"
#include "OutputName.h"
#include "UserPath.h"

#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

namespace
{
// The rates the plug-in is made for.
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;
}

RenderPlanner::RenderPlanner (const OutputOptions& outputToUse, juce::StringPairArray fields)
    : output (outputToUse), settingFields (std::move (fields))
{
}

juce::Result RenderPlanner::planInputs (const juce::StringArray& inputs, const PluginSettings& settings, std::vector<RenderJob>& jobs,
                                        bool acceptTruncated, const juce::File& standardInputCopy) const
{
    for (const auto& path : inputs)
    {
        const auto isStandardInput = path == "-";
        // The output, WAV type and bit depth 0 only fill the job until chooseFormat and nameOutput
        // set them.
        RenderJob job { isStandardInput ? standardInputCopy : resolveUserPath (path), {}, AudioFileType (AudioFileType::Kind::wav), 0, settings };
        job.acceptTruncated = acceptTruncated;

        if (isStandardInput)
            job.inputName = "standard input";

        // Planning stops at the first input that fails, and jobs already added stay in the vector.
        if (const auto result = planInput (job); result.failed())
            return result;

        jobs.push_back (job);
    }

    return juce::Result::ok();
}

bool RenderPlanner::writesFiles() const
{
    // Outputs that go to standard output or nowhere have no file names to check.
    return output.kind != OutputOptions::Kind::none && output.kind != OutputOptions::Kind::standardOutput;
}

juce::Result RenderPlanner::checkOutputNames (const std::vector<RenderJob>& jobs) const
{
    return writesFiles() ? checkShared (jobs) : juce::Result::ok();
}

juce::Result RenderPlanner::checkOutputFiles (std::vector<RenderJob>& jobs) const
{
    if (! writesFiles())
        return juce::Result::ok();

    if (const auto result = checkDistinct (jobs); result.failed())
        return result;

    for (auto& job : jobs)
    {
        // skipExisting only applies without force; a skipped job is not checked by checkOutput,
        // though checkDistinct still counted its output.
        job.skipped = output.skipExisting && ! output.force && job.output.existsAsFile();

        if (! job.skipped)
            if (const auto result = checkOutput (job.output); result.failed())
                return result;
    }

    return juce::Result::ok();
}

juce::Result RenderPlanner::planInput (RenderJob& job) const
{
    const auto& input = job.input;
    const auto path = job.describeInput();

    // The folder check comes first so that a folder gets its own message rather than "no such
    // file".
    if (input.isDirectory())
        return juce::Result::fail (path + ": is a folder, not an audio file");

    if (! input.existsAsFile())
        return juce::Result::fail (path + ": no such file");

    AudioFileOpener::Opened opened;

    if (const auto result = AudioFileOpener::open (input, opened, job.acceptTruncated); result.failed())
        return juce::Result::fail (path + ": " + result.getErrorMessage());

    job.lengthNote = opened.layout.describeLength();
    job.inputTruncated = opened.layout.lengthSource == AudioFileLayout::Length::truncated;

    const auto& reader = *opened.reader;

    // Only mono and stereo files pass, which covers both bus layouts loadInstance can set.
    if (reader.numChannels != 1 && reader.numChannels != 2)
        return juce::Result::fail (path + ": has " + juce::String (reader.numChannels) + " channels; only mono and stereo files can be rendered");

    if (reader.sampleRate < lowestSampleRate || reader.sampleRate > highestSampleRate)
        return juce::Result::fail (path + ": its rate of " + juce::String (reader.sampleRate) + " Hz is outside the "
                                   + juce::String (lowestSampleRate) + " to " + juce::String (highestSampleRate) + " Hz the plug-in takes");

    const auto kind = output.kind;
    const auto target = resolveUserPath (output.path);
    // A single output file's extension names the type; for other kinds the --name pattern may name
    // one.
    const auto namedType = kind == OutputOptions::Kind::file ? AudioFileType::fromFile (target)
                                                             : OutputName::namedType (output.namePattern);

    // Standard output takes WAV unless --format names another type.
    job.toStandardOutput = kind == OutputOptions::Kind::standardOutput;
    // For standard output the source type is taken to be WAV, so unless a type is named the output
    // is WAV whatever the input's type.
    const auto sourceType = job.toStandardOutput ? AudioFileType (AudioFileType::Kind::wav) : *opened.layout.type;

    if (const auto result = chooseFormat (sourceType, (int) reader.bitsPerSample, namedType, job); result.failed())
        return result;

    if (const auto result = nameOutput (job, target); result.failed())
        return result;

    // The output is still named and formatted when nothing is written, but writesOutput is then
    // false.
    job.writesOutput = kind != OutputOptions::Kind::none;
    job.lengthInSamples = reader.lengthInSamples;
    job.sampleRate = reader.sampleRate;

    planMetadata (job, opened.layout);
    return juce::Result::ok();
}

juce::Result RenderPlanner::nameOutput (RenderJob& job, const juce::File& target) const
{
    const auto& input = job.input;
    const auto kind = output.kind;

    // An output in the input's own format keeps the input's spelling of the extension.
    const auto extension = AudioFileType::fromFile (input) == job.type ? input.getFileExtension() : job.type.getExtension();
    // Without a pattern, a folder output keeps the input's name, while an output beside the input
    // gets a suffix so it does not take the input's own name.
    const auto pattern = output.namePattern.isNotEmpty()       ? output.namePattern
                         : kind == OutputOptions::Kind::folder ? juce::String ("{name}.{ext}")
                                                               : juce::String ("{name}-morvane.{ext}");
    auto fields = settingFields;
    fields.set ("name", input.getFileNameWithoutExtension());
    fields.set ("ext", extension.substring (1));
    const auto name = OutputName::expand (pattern, fields);

    // A single output file is used as given, and the expanded name is ignored.
    if (kind == OutputOptions::Kind::file)
        job.output = target;
    else if (job.toStandardOutput)
        job.output = juce::File ("/dev/stdout");
    else if (name == "." || name == "..")
        return juce::Result::fail (job.describeInput() + ": --name gives it the output name " + name.quoted() + ", which is no file name");
    else
        job.output = (kind == OutputOptions::Kind::folder ? target : input.getParentDirectory()).getChildFile (name);

    return juce::Result::ok();
}

void RenderPlanner::planMetadata (RenderJob& job, const AudioFileLayout& layout) const
{
    const auto metadata = MetadataCopy::find (job.input, layout);

    // A note is only made when the job writes output and the input has metadata or a reason it was
    // dropped; the metadata itself is only kept for copying into a file output of the input's own
    // type.
    if ((! metadata.isEmpty() || metadata.getDropReason().isNotEmpty()) && job.writesOutput)
    {
        job.metadataNote = describeMetadata (*layout.type, job, metadata);

        if (output.keepMetadata && *layout.type == job.type && ! job.toStandardOutput)
            job.metadata = metadata;
    }
}

juce::String RenderPlanner::describeMetadata (const AudioFileType& inputType, const RenderJob& job, const MetadataCopy& metadata) const
{
    // The first reason that applies, in this order, is the one reported.
    if (! output.keepMetadata)
        return "metadata dropped (--no-metadata)";

    // The metadata is spliced into a finished file, and standard output's has gone by then.
    if (job.toStandardOutput)
        return "metadata dropped (standard output)";

    if (inputType != job.type)
        return "metadata dropped (" + job.type.getName() + " output from " + inputType.getName() + " input)";

    if (metadata.getDropReason().isNotEmpty())
        return "metadata dropped (" + metadata.getDropReason() + ")";

    return "metadata kept";
}

juce::Result RenderPlanner::chooseFormat (AudioFileType sourceType, int sourceBitDepth,
                                          std::optional<AudioFileType> outputNamedType, RenderJob& job) const
{
    const auto& format = output.format;

    // A conflict is only possible when both --format and the output name give a type.
    if (format.type && outputNamedType && *format.type != *outputNamedType)
        return juce::Result::fail ("the output name says " + outputNamedType->getName()
                                   + " but --format asks for " + format.type->getName());

    // The type comes from --format first, then from the output name, then from the source.
    job.type = format.type.value_or (outputNamedType.value_or (sourceType));

    if (const auto result = format.checkBitDepth (job.type); result.failed())
        return result;

    // An explicit bit depth wins; otherwise the type picks one from the source's depth.
    job.bitDepth = format.bitDepth.value_or (job.type.chooseBitDepth (sourceBitDepth));
    job.dither = format.dithers (job.bitDepth);
    return juce::Result::ok();
}

juce::Result RenderPlanner::checkOutput (const juce::File& file) const
{
    const auto path = file.getFullPathName();
    const auto folder = file.getParentDirectory();

    if (folder.existsAsFile())
        return juce::Result::fail (folder.getFullPathName() + ": is a file, not a folder for the output");

    if (file.isDirectory())
        return juce::Result::fail (path + ": is a folder");

    if (file.existsAsFile() && ! output.force)
        return juce::Result::fail (path + ": exists (--force replaces it)");

    return juce::Result::ok();
}

juce::Result RenderPlanner::checkShared (const std::vector<RenderJob>& jobs)
{
    // Each name is looked up once: sessions and batches may have thousands.
    std::map<std::string, std::vector<size_t>> users;

    // Each job index goes into its identity's list, so each list is in ascending order.
    for (size_t i = 0; i < jobs.size(); ++i)
        users[identityOf (jobs[i].output)].push_back (i);

    std::optional<std::pair<size_t, size_t>> first;

    // The map is ordered by identity, not by job, so the loop keeps the collision whose first job
    // comes earliest and the message names that pair.
    for (const auto& [identity, indices] : users)
        if (indices.size() > 1 && (! first || indices[0] < first->first))
            first = std::make_pair (indices[0], indices[1]);

    if (first)
        return juce::Result::fail (jobs[first->first].output.getFullPathName() + ": two inputs would both be rendered to it ("
                                   + jobs[first->first].input.getFullPathName() + " and " + jobs[first->second].input.getFullPathName() + ")");

    return juce::Result::ok();
}

juce::Result RenderPlanner::checkDistinct (const std::vector<RenderJob>& jobs)
{
    // An output that matches any job's input fails, not only its own job's.
    std::set<std::string> inputs;

    for (const auto& job : jobs)
        inputs.insert (identityOf (job.input));

    for (const auto& job : jobs)
        if (inputs.count (identityOf (job.output)) > 0)
            return juce::Result::fail (job.output.getFullPathName() + ": is an input; the output needs another name or folder");

    return checkShared (jobs);
}

bool RenderPlanner::isSameFile (const juce::File& a, const juce::File& b)
{
    return identityOf (a) == identityOf (b);
}

std::string RenderPlanner::identityOf (const juce::File& file)
{
    // An existing file is known by its device and inode, so links and other names for it
    // meet; a file still to be written by its resolved path.
    const std::filesystem::path path (file.getFullPathName().toStdString());
    struct stat status = {};

    // stat succeeds only for a path that exists.
    if (::stat (path.c_str(), &status) == 0)
        return "node " + std::to_string (status.st_dev) + " " + std::to_string (status.st_ino);

    std::error_code error;
    // weakly_canonical resolves as much of the path as exists and appends the rest; if it fails,
    // the lexically normalised path is used instead.
    const auto resolved = std::filesystem::weakly_canonical (path, error);
    return "path " + (error ? path.lexically_normal() : resolved).string();
}
