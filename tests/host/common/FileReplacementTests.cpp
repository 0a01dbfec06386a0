#include "FileReplacement.h"

#include <gtest/gtest.h>
#include <thread>

// Parallel jobs write into one output folder that none of them found there: each makes it
// (and the folders above it) as it opens its file, and none may lose that race.
TEST (FileReplacementTests, JobsOpeningAtOnceInANewFolderAllSucceed)
{
    const auto work = juce::File::createTempFile ("file-replacement-tests");
    ASSERT_TRUE (work.createDirectory());
    constexpr int jobs = 6;

    for (int round = 0; round < 300; ++round)
    {
        const auto folder = work.getChildFile (juce::String (round)).getChildFile ("renders").getChildFile ("take");
        std::atomic<int> waiting { jobs };
        std::vector<juce::Result> results (jobs, juce::Result::ok());
        std::vector<std::thread> threads;

        for (int job = 0; job < jobs; ++job)
            threads.emplace_back ([&, job] {
                --waiting;

                while (waiting.load() > 0)
                    std::this_thread::yield();

                const auto text = juce::String (job);
                results[(size_t) job] = FileReplacement::replaceWithData (folder.getChildFile (text + ".txt"), text.toRawUTF8(), (size_t) text.length());
            });

        for (auto& thread : threads)
            thread.join();

        for (int job = 0; job < jobs; ++job)
        {
            ASSERT_TRUE (results[(size_t) job].wasOk()) << "round " << round << ": " << results[(size_t) job].getErrorMessage();
            EXPECT_EQ (folder.getChildFile (juce::String (job) + ".txt").loadFileAsString(), juce::String (job));
        }
    }

    work.deleteRecursively();
}

// The message stays what it has been: the folder named, and the reason the first folder
// missing on the way could not be made (a file has its name).
TEST (FileReplacementTests, AFolderThatCannotBeMadeIsNamedWithTheReason)
{
    const auto work = juce::File::createTempFile ("file-replacement-tests");
    ASSERT_TRUE (work.replaceWithText ("a file, not a folder"));

    const auto result = FileReplacement::replaceWithData (work.getChildFile ("below/out.wav"), "x", 1);
    EXPECT_EQ (result.getErrorMessage(), work.getChildFile ("below").getFullPathName() + ": cannot create it (File exists)");
    work.deleteFile();
}
