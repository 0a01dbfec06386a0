/*
 * Lays out the places a plug-in bundle can be found under one temporary folder, and checks how
 * PluginLocator chooses among them. It takes the first place in its order that holds the bundle as
 * a folder, puts a path given by the user ahead of every place, and names every place searched
 * when none holds the bundle. Places owns the folder for one test or case: it makes the folder on
 * construction and deletes it, with everything under it, on destruction. makeLocator builds a
 * locator over those paths.
 */
#include "PluginLocator.h"

#include <gtest/gtest.h>

namespace
{
const juce::String bundleName ("Console.vst3");

/** The places a bundle can be found, laid out under one temporary folder as an installed
    tool, a build tree and a DAW's folders would lie. */
class Places
{
public:
    // root is already initialized from createTempFile, which gives an unused name without making
    // it; the folder is made here.
    Places()
    {
        root.createDirectory();
    }

    ~Places()
    {
        root.deleteRecursively();
    }

    juce::File beside() const { return root.getChildFile ("usr/lib/vst3").getChildFile (bundleName); }
    juce::File built() const { return root.getChildFile ("build").getChildFile (bundleName); }
    juce::File userFolder() const { return root.getChildFile ("home/.vst3"); }
    juce::File systemFolder() const { return root.getChildFile ("lib/vst3"); }

    // The user folder is passed before the system folder, the order the tests expect them
    // searched.
    PluginLocator makeLocator() const
    {
        return PluginLocator (root.getChildFile ("usr/bin/morvane-render"), built(), { userFolder(), systemFolder() });
    }

    const juce::File root = juce::File::createTempFile ("locator");
};
}

TEST (PluginLocatorTests, TakesTheFirstPlaceThatHoldsTheBundle)
{
    struct Case
    {
        const char* name;
        // Captureless lambdas convert to these function pointers, so each case lists places as
        // functions of the Places it runs against.
        std::vector<juce::File (*) (const Places&)> present;
        juce::File (*expected) (const Places&);
    };

    const auto beside = [] (const Places& p) { return p.beside(); };
    const auto built = [] (const Places& p) { return p.built(); };
    const auto inUserFolder = [] (const Places& p) { return p.userFolder().getChildFile (bundleName); };
    const auto inSystemFolder = [] (const Places& p) { return p.systemFolder().getChildFile (bundleName); };

    // Each case drops the place that won the case before, which fixes the search order: beside the
    // tool, the build tree, the user folder, then the system folder.
    const Case cases[] = {
        { "everywhere: the one installed with the tool", { beside, built, inUserFolder, inSystemFolder }, beside },
        { "a build tree and the DAW's folders: the build's", { built, inUserFolder, inSystemFolder }, built },
        { "both DAW folders: the user's", { inUserFolder, inSystemFolder }, inUserFolder },
        { "the system's folder only", { inSystemFolder }, inSystemFolder },
    };

    for (const auto& c : cases)
    {
        // A fresh Places for each case, so bundles made by one case are gone before the next.
        const Places places;

        for (const auto& place : c.present)
            ASSERT_TRUE (place (places).createDirectory().wasOk()) << c.name;

        juce::File located;
        // An empty user path makes locate search the fixed places.
        const auto result = places.makeLocator().locate ({}, located);
        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        EXPECT_EQ (located, c.expected (places)) << c.name;
    }
}

TEST (PluginLocatorTests, AFileWithTheBundlesNameIsNoBundle)
{
    const Places places;
    // beside is made as a plain file here, so the locator passes over it and takes the system
    // folder's directory.
    ASSERT_TRUE (places.beside().create().wasOk());
    ASSERT_TRUE (places.systemFolder().getChildFile (bundleName).createDirectory().wasOk());

    juce::File located;
    ASSERT_TRUE (places.makeLocator().locate ({}, located).wasOk());
    EXPECT_EQ (located, places.systemFolder().getChildFile (bundleName));
}

TEST (PluginLocatorTests, NowhereNamesEveryPlaceSearchedInOrder)
{
    const Places places;
    juce::File located;
    const auto result = places.makeLocator().locate ({}, located);

    ASSERT_TRUE (result.failed());
    // The expected message gives, in search order, the folder of the beside place, the build tree
    // in words only, and each DAW folder by its path.
    EXPECT_EQ (result.getErrorMessage(), bundleName + " is not in " + places.beside().getParentDirectory().getFullPathName()
                                             + ", the build tree, " + places.userFolder().getFullPathName() + ", "
                                             + places.systemFolder().getFullPathName() + "; give its path with --plugin");
}

TEST (PluginLocatorTests, AUserPathIsReadFromTheWorkingDirectoryAndWinsOverEveryPlace)
{
    const Places places;
    ASSERT_TRUE (places.beside().createDirectory().wasOk());
    ASSERT_TRUE (places.root.getChildFile ("mine").getChildFile (bundleName).createDirectory().wasOk());

    const auto previous = juce::File::getCurrentWorkingDirectory();
    places.root.setAsCurrentWorkingDirectory();
    // The locator is built and used while root is the working directory, so the relative paths
    // given to locate resolve under root.
    const auto locator = places.makeLocator();

    juce::File located, notLocated;
    const auto found = locator.locate ("mine/" + bundleName, located);
    const auto missing = locator.locate ("elsewhere/" + bundleName, notLocated);
    // Restored before any ASSERT can end the test early, so the process is not left inside root,
    // which the Places destructor deletes.
    previous.setAsCurrentWorkingDirectory();

    ASSERT_TRUE (found.wasOk()) << found.getErrorMessage();
    EXPECT_EQ (located, places.root.getChildFile ("mine").getChildFile (bundleName));
    // A user path that holds no bundle is refused with its absolute path, even though beside holds
    // one.
    EXPECT_EQ (missing.getErrorMessage(), "no plug-in bundle at " + places.root.getChildFile ("elsewhere").getChildFile (bundleName).getFullPathName());
}
