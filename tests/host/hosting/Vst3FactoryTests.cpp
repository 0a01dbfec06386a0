/*
 * Checks where the module inside a VST3 bundle is looked for, then reads the factory of the bundle
 * that the build produces. The first test is about paths only, apart from its last check that the
 * built module exists. The second test reads the vendor, the factory flags and each class through
 * Vst3FactoryInfo::read, and compares them to fixed values in order.
 */
#include "Vst3Factory.h"
#include <gtest/gtest.h>

namespace
{
// The bundle's path comes from the build through MORVANE_TEST_BUNDLE, so these tests need that
// bundle to have been built.
const juce::File bundle { MORVANE_TEST_BUNDLE };
}

TEST (Vst3FactoryTests, TheModuleIsLookedForInTheFolderOfTheToolsArchitecture)
{
    const juce::File someBundle ("/plugins/Some Plug-in.vst3");

    // The module sits at Contents/<architecture>-linux/ and keeps the bundle's name without .vst3.
    // For example, "Some Plug-in.vst3" gives "Some Plug-in.so".
    for (const auto* architecture : { "x86_64", "aarch64", "i386", "armv7l" })
        EXPECT_EQ (Vst3FactoryInfo::moduleFile (someBundle, architecture).getFullPathName(),
                   "/plugins/Some Plug-in.vst3/Contents/" + juce::String (architecture) + "-linux/Some Plug-in.so");

#if defined(__x86_64__)
    // Only x86_64 and aarch64 builds check the name for their own target; other targets skip this
    // check.
    EXPECT_EQ (Vst3FactoryInfo::builtArchitecture(), "x86_64");
#elif defined(__aarch64__)
    EXPECT_EQ (Vst3FactoryInfo::builtArchitecture(), "aarch64");
#endif

    // The build puts the module where the tool looks for it.
    EXPECT_TRUE (Vst3FactoryInfo::moduleFile (bundle, Vst3FactoryInfo::builtArchitecture()).existsAsFile());
}

TEST (Vst3FactoryTests, FactoryAndClassesReadThroughTheVst3Interfaces)
{
    Vst3FactoryInfo info;
    // The returned Result is asserted first, because a failed read leaves nothing in info worth
    // comparing.
    const auto reading = Vst3FactoryInfo::read (bundle, info);
    ASSERT_TRUE (reading.wasOk()) << reading.getErrorMessage();

    EXPECT_EQ (info.vendor, "Tessivo");
    EXPECT_EQ (info.flags, 16);

    struct Expected
    {
        const char* classId;
        const char* category;
        const char* subCategories;
    };
    const Expected expected[] = {
        { "ABCDEF019182FAEB546573734D72766E", "Audio Module Class", "Fx" },
        { "ABCDEF011234ABCD546573734D72766E", "Component Controller Class", "Fx" },
        { "ABCDEF01C0DEF00D546573734D72766E", "Plugin Compatibility Class", "" },
    };

    // This is an assertion, not an expectation, so the loop below never indexes past the classes
    // that were read.
    ASSERT_EQ (info.classes.size(), 3u);

    // The classes are compared in the order the factory reports them, and all three share the same
    // name, vendor, version and SDK.
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& c = info.classes[i];
        EXPECT_EQ (c.classId, expected[i].classId);
        EXPECT_EQ (c.category, expected[i].category);
        EXPECT_EQ (c.subCategories, expected[i].subCategories);
        EXPECT_EQ (c.name, "Morvane Analog Console");
        EXPECT_EQ (c.vendor, "Tessivo");
        EXPECT_EQ (c.version, "1.3.0");
        EXPECT_EQ (c.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (c.cardinality, 2147483647);
        EXPECT_EQ (c.classFlags, 0u);
    }
}
