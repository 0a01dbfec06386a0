/*
 * Finds the plug-in bundle. A path the user gave wins and only has to exist. Otherwise the
 * candidates are tried in order: the bundle in lib/vst3 beside the tool's bin folder, the built
 * bundle, then the same file name in each install folder, and the first that is a directory is
 * taken. A failure lists every place searched.
 */
#include "PluginLocator.h"
#include "UserPath.h"

PluginLocator::PluginLocator (const juce::File& tool, const juce::File& builtBundleToUse, juce::Array<juce::File> installFoldersToSearch)
    : bundleBesideTool (tool.getParentDirectory().getSiblingFile ("lib/vst3").getChildFile (builtBundleToUse.getFileName())),
      builtBundle (builtBundleToUse),
      installFolders (std::move (installFoldersToSearch))
{
}

juce::File PluginLocator::runningTool()
{
    // JUCE's own answer is the name the tool was called by, taken from the working folder.
    const auto running = juce::File ("/proc/self/exe").getLinkedTarget();
    return running.existsAsFile() ? running : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

juce::Array<juce::File> PluginLocator::standardInstallFolders()
{
    return { juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3"),
             juce::File ("/usr/lib/vst3"),
             juce::File ("/usr/local/lib/vst3") };
}

juce::Result PluginLocator::locate (const juce::String& userPath, juce::File& bundle) const
{
    if (userPath.isNotEmpty())
    {
        bundle = resolveUserPath (userPath);
        // A user path may be a file or a folder, unlike the searched candidates.
        return bundle.exists() ? juce::Result::ok() : juce::Result::fail ("no plug-in bundle at " + bundle.getFullPathName());
    }

    // An installed tool takes its own package's bundle, even where a build tree is at hand.
    juce::StringArray searched { bundleBesideTool.getParentDirectory().getFullPathName(), "the build tree" };
    juce::Array<juce::File> candidates { bundleBesideTool, builtBundle };

    for (const auto& folder : installFolders)
    {
        candidates.add (folder.getChildFile (builtBundle.getFileName()));
        searched.add (folder.getFullPathName());
    }

    for (const auto& candidate : candidates)
    {
        // A VST3 bundle is a folder, so a plain file of that name is passed over.
        if (candidate.isDirectory())
        {
            bundle = candidate;
            return juce::Result::ok();
        }
    }

    return juce::Result::fail (builtBundle.getFileName() + " is not in " + searched.joinIntoString (", ") + "; give its path with --plugin");
}
