/*
 * Turns the command line's inputs into render jobs, and refuses the whole batch before anything is
 * written if any job cannot be done. planInputs opens and checks each input through planInput,
 * which picks the output path and, through chooseFormat, the output type, bit depth and dither.
 * Only after every input has passed does it compare all jobs with checkDistinct and then check
 * each output with checkOutput. A run with no output kind stops after the inputs. The planner
 * keeps only a reference to the options, so they must outlive it.
 */
#include "RenderPlanner.h"
#include "AudioFileOpener.h"

#include <filesystem>

namespace
{
// The rates the plug-in is made for.
constexpr double lowestSampleRate = 8000.0;
// planInput refuses inputs at rates outside this range; both ends are allowed.
constexpr double highestSampleRate = 384000.0;

// Relative paths are taken from the current working directory at the time of the call.
juce::File resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String describeDepths (const juce::Array<int>& depths)
{
    juce::StringArray texts;

    // Depths below 16 are left out of the message, so writable depths of 8, 16 and 24 are
    // described as "16 or 24".
    for (const auto depth : depths)
        if (depth >= 16)
            texts.add (juce::String (depth));

    return texts.joinIntoString (" or ");
}
}

RenderPlanner::RenderPlanner (const RenderOptions& optionsToUse)
    : options (optionsToUse)
{
}

juce::Result RenderPlanner::planInputs (std::vector<RenderJob>& jobs) const
{
    for (const auto& path : options.inputs)
    {
        // Starts as WAV with depth 0 and no output. planInput overwrites all three, and each job
        // gets its own copy of the command line's settings.
        RenderJob job { resolve (path), {}, AudioFileType (AudioFileType::Kind::wav), 0, options.settings };

        if (const auto result = planInput (job); result.failed())
            return result;

        jobs.push_back (job);
    }

    // With no output kind nothing is written, so neither clashes between files nor existing
    // outputs matter.
    if (options.outputKind == RenderOptions::OutputKind::none)
        return juce::Result::ok();

    // Runs before checkOutput, so an output that is also an input is refused even with --force,
    // which would let checkOutput pass an existing file.
    if (const auto result = checkDistinct (jobs); result.failed())
        return result;

    for (const auto& job : jobs)
        if (const auto result = checkOutput (job.output); result.failed())
            return result;

    return juce::Result::ok();
}

juce::Result RenderPlanner::planInput (RenderJob& job) const
{
    const auto& input = job.input;
    const auto path = input.getFullPathName();

    if (input.isDirectory())
        return juce::Result::fail (path + ": is a folder, not an audio file");

    if (! input.existsAsFile())
        return juce::Result::fail (path + ": no such file");

    const auto opened = AudioFileOpener::open (input);

    if (opened.reader == nullptr)
        return juce::Result::fail (path + ": " + opened.problem);

    const auto& reader = *opened.reader;

    if (reader.numChannels != 1 && reader.numChannels != 2)
        return juce::Result::fail (path + ": has " + juce::String (reader.numChannels) + " channels; only mono and stereo files can be rendered");

    if (reader.sampleRate < lowestSampleRate || reader.sampleRate > highestSampleRate)
        return juce::Result::fail (path + ": its rate of " + juce::String (reader.sampleRate) + " Hz is outside the "
                                   + juce::String (lowestSampleRate) + " to " + juce::String (highestSampleRate) + " Hz the plug-in takes");

    const auto kind = options.outputKind;
    const auto target = resolve (options.outputPath);
    // Only a named output file can carry a type in its name. Folder outputs and outputs beside the
    // input take their type from --format or from the input.
    const auto namedType = kind == RenderOptions::OutputKind::file ? AudioFileType::fromFile (target) : std::nullopt;

    if (const auto result = chooseFormat (*opened.layout.type, (int) reader.bitsPerSample, namedType, job); result.failed())
        return result;

    // An output in the input's own format keeps the input's spelling of the extension.
    const auto extension = AudioFileType::fromFile (input) == job.type ? input.getFileExtension() : job.type.getExtension();

    // A file output takes the named path as it is. A folder output keeps the input's base name
    // inside that folder. Otherwise the output sits beside the input, so "take.WAV" rendered as
    // WAV becomes "take-morvane.WAV".
    if (kind == RenderOptions::OutputKind::file)
        job.output = target;
    else if (kind == RenderOptions::OutputKind::folder)
        job.output = target.getChildFile (input.getFileNameWithoutExtension() + extension);
    else
        job.output = input.getSiblingFile (input.getFileNameWithoutExtension() + "-morvane" + extension);

    // With no output kind the sibling path above is still set, but the job is only processed and
    // measured.
    job.writesOutput = kind != RenderOptions::OutputKind::none;
    return juce::Result::ok();
}

juce::Result RenderPlanner::chooseFormat (AudioFileType sourceType, int sourceBitDepth,
                                          std::optional<AudioFileType> outputNamedType, RenderJob& job) const
{
    // --format and the output name's extension may both be given only if they agree.
    if (options.outputType && outputNamedType && *options.outputType != *outputNamedType)
        return juce::Result::fail ("the output name says " + outputNamedType->getName()
                                   + " but --format asks for " + options.outputType->getName());

    // The type comes from --format first, then from the type the output name asks for, then from
    // the source's own type.
    job.type = options.outputType.value_or (outputNamedType.value_or (sourceType));

    const auto depths = job.type.getWritableBitDepths();

    // An explicit --bits must be a depth the chosen type can write.
    if (options.bitDepth && ! depths.contains (*options.bitDepth))
        return juce::Result::fail ("--bits " + juce::String (*options.bitDepth) + ": " + job.type.getName()
                                   + " output takes " + describeDepths (depths) + " bits");

    // Without --bits, the type picks a depth from the source's depth. Dither then follows that
    // depth: tpdf dithers at any depth but 32, and automatic dithers only below 24, so a 16-bit
    // output is dithered and a 24-bit one is not.
    job.bitDepth = options.bitDepth.value_or (job.type.chooseBitDepth (sourceBitDepth));

    // Floating-point output keeps every value, so it is never dithered.
    job.dither = job.bitDepth != 32 && (options.dither == RenderOptions::Dither::tpdf
                                        || (options.dither == RenderOptions::Dither::automatic && job.bitDepth < 24));
    return juce::Result::ok();
}

juce::Result RenderPlanner::checkOutput (const juce::File& output) const
{
    const auto path = output.getFullPathName();
    const auto folder = output.getParentDirectory();

    // A parent that is a plain file means the output's folder could never be created.
    if (folder.existsAsFile())
        return juce::Result::fail (folder.getFullPathName() + ": is a file, not a folder for the output");

    if (output.isDirectory())
        return juce::Result::fail (path + ": is a folder");

    // Replacing an existing file needs --force; a missing file or a missing folder passes here.
    if (output.existsAsFile() && ! options.force)
        return juce::Result::fail (path + ": exists (--force replaces it)");

    return juce::Result::ok();
}

juce::Result RenderPlanner::checkDistinct (const std::vector<RenderJob>& jobs)
{
    // Every output is compared with every input, its own included, so rendering in place is
    // refused. Through j > i, each pair of outputs is compared only once, and the first clash
    // found is the one reported.
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        for (size_t j = 0; j < jobs.size(); ++j)
        {
            if (isSameFile (jobs[i].output, jobs[j].input))
                return juce::Result::fail (jobs[i].output.getFullPathName() + ": is an input; the output needs another name or folder");

            if (j > i && isSameFile (jobs[i].output, jobs[j].output))
                return juce::Result::fail (jobs[i].output.getFullPathName() + ": two inputs would both be rendered to it");
        }
    }

    return juce::Result::ok();
}

bool RenderPlanner::isSameFile (const juce::File& a, const juce::File& b)
{
    // weakly_canonical resolves links through the part of the path that exists; if it fails, the
    // path is only normalised lexically.
    const auto canonical = [] (const juce::File& file)
    {
        const std::filesystem::path path (file.getFullPathName().toStdString());
        std::error_code error;
        const auto resolved = std::filesystem::weakly_canonical (path, error);
        return error ? path.lexically_normal() : resolved;
    };

    std::error_code error;

    // equivalent sees the same file through hard or symbolic links. It reports an error, taken as
    // false, when either path is missing, as a planned output usually is, so the canonical paths
    // are then compared as text.
    if (std::filesystem::equivalent (canonical (a), canonical (b), error))
        return true;

    return canonical (a) == canonical (b);
}
