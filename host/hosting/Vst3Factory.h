#pragma once

#include <juce_core/juce_core.h>

/** What a VST3 host reads straight from a module's plug-in factory. */
struct Vst3FactoryInfo
{
    struct ClassInfo
    {
        juce::String classId; // 32 upper-case hex digits
        juce::String category, subCategories, name, vendor, version, sdkVersion;
        int cardinality = 0;
        juce::uint32 classFlags = 0;
    };

    juce::String vendor, url, email;
    int flags = 0;
    std::vector<ClassInfo> classes;

    /** Loads the module inside the bundle and reads its factory into info; fails with the
        reason when the module or its factory cannot be had. */
    static juce::Result read (const juce::File& bundle, Vst3FactoryInfo& info);

    /** The shared library inside a bundle for a processor architecture, as VST3 bundles
        name their folders ("x86_64", "aarch64"...). */
    static juce::File moduleFile (const juce::File& bundle, const juce::String& architecture);

    /** The architecture this tool was built for. */
    static juce::String builtArchitecture();
};
