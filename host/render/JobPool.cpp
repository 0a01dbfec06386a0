/*
 * Keeps up to maxRunning jobs going, each on its own thread. Jobs start in index order on the
 * calling thread, and each one is finished there after its thread has ended and been joined. The
 * caller wakes on each signal, or every 100 ms, to collect ended jobs and to start new ones.
 */
#include "JobPool.h"

#include <list>
#include <thread>

void JobPool::runAll (size_t numJobs, size_t maxRunning, const Steps& steps)
{
    struct Running
    {
        size_t index = 0;
        std::atomic<bool> ended { false };
        std::thread thread;
    };

    // A list keeps each slot at a fixed address while other slots are erased, because every thread
    // holds a reference to its own slot.
    std::list<Running> running;
    juce::WaitableEvent jobEnded;
    size_t next = 0;
    auto starting = true;

    for (;;)
    {
        while (starting && running.size() < maxRunning && next < numJobs)
        {
            const auto index = next++;
            const auto start = steps.start (index);

            // A stopped index is still used up, and no later index is started.
            if (start == Start::stop)
                starting = false;

            if (start != Start::run)
                continue;

            auto& slot = running.emplace_back();
            slot.index = index;
            slot.thread = std::thread ([&steps, &slot, &jobEnded] {
                steps.run (slot.index);
                slot.ended = true;
                jobEnded.signal();
            });
        }

        if (running.empty())
            return;

        // The timed wait lets a signal that arrives before waiting is reached cost at most 100 ms,
        // since every ended flag is checked afterwards anyway.
        jobEnded.wait (100);

        for (auto it = running.begin(); it != running.end();)
        {
            if (! it->ended)
            {
                ++it;
                continue;
            }

            it->thread.join();
            // Once finish returns false nothing more is started, but jobs already running are
            // still collected and finished.
            starting = steps.finish (it->index) && starting;
            it = running.erase (it);
        }
    }
}
