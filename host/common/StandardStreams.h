#pragma once

#include "UnnamedFile.h"

/** Standard input copied whole to an unnamed file, so that a piped WAV, AIFF or FLAC
    stream can be checked and read like a file without being held in memory. The copy
    ends where the stream ends, also when its writer dies. */
class StandardInputCopy
{
public:
    /** Copies standard input into the folder; fails with a line that says why. Stops
        early once the signal is set. */
    juce::Result make (const juce::File& folder, const std::atomic<int>& stopSignal);

    juce::File getFile() const { return copy.getFile(); }

private:
    UnnamedFile copy;
};

/** Standard output as a stream for JUCE's writers. Where it is a file, writers seek back
    to their header as in any file. Where it cannot seek (a pipe), what has been sent
    cannot change: the header goes as a streaming writer leaves it, and a writer's
    rewrite of it at the end goes nowhere. */
class StandardOutputStream final : public juce::OutputStream
{
public:
    /** The flag is set once a write fails, e.g. when the reader of a pipe has gone; it
        outlives the stream, which a JUCE writer destroys when it closes. */
    explicit StandardOutputStream (bool& failedFlag);

    /** True when standard output is a file that can be written at any position. */
    bool canSeek() const noexcept { return seekable; }

    /** Keeps what is written until sendHeld(), so that a header can change before it goes. */
    void hold() { holding = true; }
    juce::MemoryBlock& getHeld() noexcept { return held; }
    bool sendHeld();

    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeWhole (const void* data, size_t numBytes);

    const juce::int64 start;
    const bool seekable;
    juce::int64 position = 0;
    bool holding = false, rewriting = false;
    bool& failed;
    juce::MemoryBlock held;
};
