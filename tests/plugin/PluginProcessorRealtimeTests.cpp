/*
 * Replaces the C library's malloc, calloc and realloc for the whole test program with versions
 * that count calls on the current thread while an AllocationCounter is alive. The tests then count
 * only around processBlock, a direct parameterChanged call, or automation of grouped processors,
 * and expect zero. The cases drive many layouts, rates, block lengths longer or shorter than
 * prepared, oversampling factors and automation patterns. A last test checks that an ordinary C++
 * allocation is counted at all.
 */
#include "ProcessorTest.h"
#include <dlfcn.h>

// Every heap allocation of this test program passes through here, so a test can count
// what processBlock allocates. Only the thread that switches counting on is counted.
namespace
{
// thread_local, so other threads running at the same time add nothing to a count.
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void noteAllocation() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}

struct AllocationCounter
{
    // Resets the count on construction. A second counter alive on the same thread would therefore
    // reset the first one's count, and its destruction would end counting for both.
    AllocationCounter()
    {
        allocationCount = 0;
        countingAllocations = true;
    }
    ~AllocationCounter() { countingAllocations = false; }
    int count() const { return allocationCount; }
};
}

// Defining these symbols in the program takes precedence over the C library's, and the wrappers
// forward to glibc's internal __libc_ entry points. free is not wrapped, since only allocations
// are counted.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }
    void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }
}

namespace
{
struct AllocationCase
{
    const char* name;
    int channels;
    double rate;
    int prepared;
    std::vector<int> blocks;
    // Plain oversampling index 0 to 4; the test messages elsewhere print 1 << index, the factor 2x
    // to 16x.
    float oversample;
    float noise;
    bool automate;
};

// blocks is cycled through, so lengths include empty blocks and blocks longer than prepared, for
// example 1000 after preparing for 64. "more channels than prepared" is picked out by name below
// and given a 4-channel buffer on a mono layout.
const AllocationCase allocationCases[] = {
    { "steady", 2, 48000.0, 512, { 512 }, 0, 0, false },
    { "noise refills", 2, 44100.0, 512, { 512 }, 0, 100, false },
    { "ramps every few blocks", 2, 48000.0, 512, { 512, 100, 0, 7 }, 0, 50, true },
    { "2x", 2, 48000.0, 512, { 512, 33 }, 1, 10, true },
    { "4x", 2, 96000.0, 256, { 256 }, 2, 10, true },
    { "8x", 1, 44100.0, 512, { 512, 1 }, 3, 10, true },
    { "16x", 2, 48000.0, 512, { 512 }, 4, 100, true },
    { "every factor in short blocks", 2, 44100.0, 32, { 32, 1, 5 }, 0, 10, true },
    { "blocks longer than prepared", 2, 48000.0, 64, { 1000, 64, 3 }, 2, 20, true },
    { "more channels than prepared", 1, 48000.0, 128, { 128 }, 1, 20, true },
};

/** Moves every parameter, and the meters' source, to values that change with the block. */
void automate (KestruneAudioProcessor& p, int block, bool everyFactor)
{
    // automate is called on every third block, so block / 3 steps by one per call and the factor
    // changes each time: 0, 3, 6, 9, 12 give 0, 1, 2, 3, 4, then 15 gives 0 again.
    if (everyFactor)
        ::setPlainValue (p, oversampleID, (float) (block / 3 % 5));

    ::setPlainValue (p, channelID, (float) ((block * 7) % 36));
    ::setPlainValue (p, driveID, (float) (block % 13));
    ::setPlainValue (p, typeID, (float) (block % 5));
    ::setPlainValue (p, outputID, -(float) (block % 37));
    ::setPlainValue (p, mixID, (float) ((block * 11) % 101));
    p.getMeterSettings().showInput (block % 2 == 0);
}

/** What 120 blocks through a fresh processor allocate, counting only inside processBlock. */
int allocationsWhileProcessing (const AllocationCase& c)
{
    KestruneAudioProcessor p;
    juce::MidiBuffer midi;
    const auto layout = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    p.setBusesLayout ({ { layout }, { layout } });

    ::setPlainValue (p, oversampleID, c.oversample);
    ::setPlainValue (p, noiseID, c.noise);
    // Oversample and noise are set before prepare, so preparing can size for them ahead of the
    // counted blocks.
    p.prepareToPlay (c.rate, c.prepared);

    const auto bufferChannels = juce::String (c.name) == "more channels than prepared" ? 4 : c.channels;
    // Allocated once at the largest length used, 1000. setSize below is told to avoid
    // reallocating, so shorter blocks reuse this memory.
    juce::AudioBuffer<float> buffer (bufferChannels, 1000);
    int allocations = 0;

    for (int b = 0; b < 120; ++b)
    {
        if (c.automate && b % 3 == 0)
            automate (p, b, juce::String (c.name) == "every factor in short blocks");

        const auto length = c.blocks[(size_t) b % c.blocks.size()];
        buffer.setSize (bufferChannels, length, false, false, true);
        for (int ch = 0; ch < bufferChannels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, std::sin (0.01f * (float) (b * length + i)));

        // Scoped to one loop turn, so filling the buffer and automating stay outside the count.
        AllocationCounter counter;
        p.processBlock (buffer, midi);
        allocations += counter.count();
    }

    return allocations;
}
}

using RealtimeTests = ProcessorTest;

TEST_F (RealtimeTests, ProcessBlockNeverAllocates)
{
    for (const auto& c : allocationCases)
        EXPECT_EQ (allocationsWhileProcessing (c), 0) << c.name;
}

TEST_F (RealtimeTests, ParameterChangesDoNotAllocate)
{
    processor.prepareToPlay (48000.0, 512);

    AllocationCounter counter;
    processor.parameterChanged (driveID, 3.0f);
    EXPECT_EQ (counter.count(), 0);
}

TEST_F (RealtimeTests, AutomatingAGroupMemberDoesNotAllocate)
{
    KestruneAudioProcessor other;
    other.getGroupMembership().restore (1);
    processor.getGroupMembership().restore (1);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    const auto automate = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            // Every parameter in the table moves on every block, each to (b % 7) / 7.
            for (const auto& info : parameterTable)
                parameter (info.id).setValueNotifyingHost ((float) (b % 7) / 7.0f);

            processor.processBlock (buffer, midi);
        }
    };

    // The framework's listener lists grow once, on their first notification.
    automate (1);

    // Created only after the first notification, so growth of the framework's lists in that block
    // is not counted.
    AllocationCounter counter;
    automate (50);
    EXPECT_EQ (counter.count(), 0);
}

TEST (AllocationCounterTests, CountsWhatItShould)
{
    AllocationCounter counter;
    // make_unique goes through operator new, which reaches the wrapped malloc here; exactly one
    // count shows the wrappers are in effect.
    const auto block = std::make_unique<std::array<char, 64>>();
    EXPECT_EQ (counter.count(), 1);
}
