/*
 * Writes data to a hidden temporary file beside the target, then moves it over the target,
 * creating the parent folder first.
 */
#include "FileReplacement.h"

namespace FileReplacement
{
juce::Result replaceWithData (const juce::File& target, const void* data, size_t size)
{
    if (const auto created = target.getParentDirectory().createDirectory(); created.failed())
        return juce::Result::fail (target.getParentDirectory().getFullPathName() + ": cannot create it (" + created.getErrorMessage() + ")");

    // If either step fails, the TemporaryFile's destructor deletes whatever is left of the hidden
    // file.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (! temporary.getFile().replaceWithData (data, size) || ! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (target.getFullPathName() + ": cannot write it");

    return juce::Result::ok();
}
}
