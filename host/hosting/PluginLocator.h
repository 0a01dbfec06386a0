#pragma once

#include <juce_core/juce_core.h>

/** Finds the plug-in's VST3 bundle: a path the user gave, else the one installed beside
    the tool (../lib/vst3 from its folder, as a package or an unpacked archive lays them
    out), else the one this build made, else the places a DAW on Linux looks in. */
class PluginLocator
{
public:
    PluginLocator (const juce::File& tool, const juce::File& builtBundle, juce::Array<juce::File> installFolders);

    /** The running tool's own file, however it was called: by name through PATH, through
        a link or by a relative path. */
    static juce::File runningTool();

    /** The folders a DAW on Linux searches, for this user and system-wide. */
    static juce::Array<juce::File> standardInstallFolders();

    /** Finds the bundle to use; fails with the reason, naming the places searched. */
    juce::Result locate (const juce::String& userPath, juce::File& bundle) const;

private:
    juce::File bundleBesideTool, builtBundle;
    juce::Array<juce::File> installFolders;
};
