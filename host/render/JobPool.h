#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Runs numbered jobs a few at a time. Each starts on the calling thread (the message
    thread, which loads plug-in instances), runs on a thread of its own, and finishes on
    the calling thread again once it has run; the next starts as soon as one finishes. */
class JobPool
{
public:
    enum class Start
    {
        run,
        skip,
        stop
    };

    struct Steps
    {
        /** On the calling thread: run the job, skip it, or start no more. */
        std::function<Start (size_t index)> start;

        /** On a thread of its own. */
        std::function<void (size_t index)> run;

        /** On the calling thread once run has returned; false starts no more. */
        std::function<bool (size_t index)> finish;
    };

    /** Returns once every job started has finished. */
    static void runAll (size_t numJobs, size_t maxRunning, const Steps& steps);
};
