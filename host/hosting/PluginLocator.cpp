#include "PluginLocator.h"
#include "UserPath.h"

PluginLocator::PluginLocator (const juce::File& tool, const juce::File& builtBundleToUse, juce::Array<juce::File> installFoldersToSearch)
    : bundleBesideTool (tool.getParentDirectory().getSiblingFile ("lib/vst3").getChildFile (builtBundleToUse.getFileName())),
      builtBundle (builtBundleToUse),
      installFolders (std::move (installFoldersToSearch))
{
}

juce::Array<juce::File> PluginLocator::standardInstallFolders()
{
    return { juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3"),
             juce::File ("/usr/lib/vst3"),
             juce::File ("/usr/local/lib/vst3") };
}

std::optional<juce::File> PluginLocator::locate (const juce::String& userPath, juce::String& error) const
{
    if (userPath.isNotEmpty())
    {
        const auto bundle = resolveUserPath (userPath);

        if (bundle.exists())
            return bundle;

        error = "no plug-in bundle at " + bundle.getFullPathName();
        return {};
    }

    // An installed tool takes its own package's bundle, even where a build tree is at hand.
    if (bundleBesideTool.isDirectory())
        return bundleBesideTool;

    if (builtBundle.isDirectory())
        return builtBundle;

    juce::StringArray searched { bundleBesideTool.getParentDirectory().getFullPathName(), "the build tree" };

    for (const auto& folder : installFolders)
    {
        const auto bundle = folder.getChildFile (builtBundle.getFileName());

        if (bundle.isDirectory())
            return bundle;

        searched.add (folder.getFullPathName());
    }

    error = builtBundle.getFileName() + " is not in " + searched.joinIntoString (", ") + "; give its path with --plugin";
    return {};
}
