/*
 * Times the plug-in's processor with Google Benchmark and sets it against hand-written lower
 * bounds. SettledProcessor and SixtyFourInstances build real processors, set parameters through
 * setPlainValue and prepare them; each benchmark loop then pushes blocks of a fixed test signal
 * through them, and reportPerFrame turns the iteration count into per-frame rates. FloorKernel and
 * floorKernel16x do only the bare arithmetic of the effect at oversample OFF and at 16x.
 * RatioReporter records each case's CPU time as runs are reported, then in Finalize prints each
 * case as a multiple of its floor, a table per oversampling factor and each processBlock case's
 * real-time factor.
 */
#include "ConsoleGroups.h"
#include "MeterTap.h"
#include "PlainValue.h"
#include <benchmark/benchmark.h>
#include <map>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

/** Refills a block with the same music-like test signal, computed once. */
void fill (juce::AudioBuffer<float>& buffer)
{
    // Built once, on the first call, as a function-local static; every later call only copies it.
    static const auto signal = [] {
        juce::AudioBuffer<float> b (numChannels, blockSize);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                b.setSample (c, i, 0.5f * std::sin (0.013f * (float) i + (float) c) + 0.2f * std::sin (0.31f * (float) i));
        return b;
    }();

    // Copies blockSize samples per channel, so the buffer must hold blockSize samples and no more
    // channels than numChannels.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, signal, c, 0, blockSize);
}

void reportPerFrame (benchmark::State& state)
{
    // Each iteration is one block of 512 frames. As a rate, frames are divided by the run's time;
    // inverted, it is time per frame: 1000 iterations in 0.01 s give 51.2 million frames per
    // second and about 19.5 ns per frame.
    const auto frames = (double) state.iterations() * blockSize;
    state.counters["ns/frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames/s"] = benchmark::Counter (frames, benchmark::Counter::kIsRate);
}

/** The real processor at 48 kHz, stereo, 512-sample blocks, ramps settled. */
class SettledProcessor
{
public:
    // The same drive, channel pair and mix for every fixture; floorKernel reuses them, taking
    // drive as decibels and mix as a percentage.
    static constexpr float drive = 6.0f, pair = 11.0f, mix = 80.0f;

    SettledProcessor (float oversample, float noise, float type = 0.0f)
    {
        setPlainValue (processor, oversampleID, oversample);
        setPlainValue (processor, noiseID, noise);
        setPlainValue (processor, driveID, drive);
        setPlainValue (processor, typeID, type);
        setPlainValue (processor, channelID, pair);
        setPlainValue (processor, mixID, mix);
        processor.prepareToPlay (sampleRate, blockSize);

        // Fifty blocks, 25,600 frames or about 0.53 s at 48 kHz, run before timing so parameter
        // ramps have finished and are not measured.
        for (int i = 0; i < 50; ++i)
            process();
    }

    void process()
    {
        fill (buffer);
        processor.processBlock (buffer, midi);
    }

    // Declared before the processor, so the framework is initialised before it is built and shut
    // down only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    KestruneAudioProcessor processor;
    juce::AudioBuffer<float> buffer { numChannels, blockSize };
    juce::MidiBuffer midi;
};

void processBlock (benchmark::State& state)
{
    // The three ranges are the oversample, noise and type arguments, in the order the Args lists
    // at the end of the file give them.
    SettledProcessor fixture ((float) state.range (0), (float) state.range (1), (float) state.range (2));

    for (auto _ : state)
        fixture.process();

    reportPerFrame (state);
}

void processBlockWhileAutomating (benchmark::State& state)
{
    SettledProcessor fixture (0.0f, 0.0f);
    int block = 0;

    for (auto _ : state)
    {
        // Drive steps through 0 to 11 and wraps, so its value changes every block.
        setPlainValue (fixture.processor, driveID, (float) (block++ % 12));
        fixture.process();
    }

    reportPerFrame (state);
}

/** The type changes every block, so the oversampled saturation takes its ramping path
    through the oversampler's separate up and down passes. */
void processBlockRampingType (benchmark::State& state)
{
    SettledProcessor fixture ((float) state.range (0), 0.0f);
    int block = 0;

    for (auto _ : state)
    {
        // Alternates type 0 and 4: (block % 2) * 4.
        setPlainValue (fixture.processor, typeID, (float) (block++ % 2 * 4));
        fixture.process();
    }

    reportPerFrame (state);
}

/** The channel is sent to the other end of the console every block, so nearly every
    block lands on a new pair and redesigns all fourteen filters. */
void processBlockRedesigning (benchmark::State& state)
{
    SettledProcessor fixture (0.0f, 0.0f);
    auto lastPair = false;

    for (auto _ : state)
    {
        // Alternates the channel between 35 and 0 each block.
        lastPair = ! lastPair;
        setPlainValue (fixture.processor, channelID, lastPair ? 35.0f : 0.0f);
        fixture.process();
    }

    reportPerFrame (state);
}

//==============================================================================
/** A session's worth of instances at 64-sample blocks, one of them automated every block. */
class SixtyFourInstances
{
public:
    // 64 instances, each fed 64-sample blocks.
    static constexpr int count = 64, block = 64;

    explicit SixtyFourInstances (int group)
    {
        // A single sine per channel, a simpler signal than the one fill caches.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < block; ++i)
                signal.setSample (c, i, 0.5f * std::sin (0.013f * (float) i + (float) c));

        for (int i = 0; i < count; ++i)
        {
            auto& processor = *processors.emplace_back (std::make_unique<KestruneAudioProcessor>());
            // The group comes from the benchmark's argument: 0 or 1.
            processor.getGroupMembership().restore (group);
            processor.prepareToPlay (sampleRate, block);
        }
    }

    void automateFirst()
    {
        // Only the first instance's drive moves; the others can change only through the group.
        setPlainValue (*processors.front(), driveID, (float) (automationStep++ % 12));
    }

    void processAll()
    {
        for (auto& processor : processors)
        {
            // Each instance gets a fresh copy of the signal rather than the previous instance's
            // output.
            buffer.makeCopyOf (signal, true);
            processor->processBlock (buffer, midi);
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;

private:
    std::vector<std::unique_ptr<KestruneAudioProcessor>> processors;
    juce::AudioBuffer<float> signal { numChannels, block }, buffer { numChannels, block };
    juce::MidiBuffer midi;
    int automationStep = 0;
};

/** The audio threads' side of a console group: all 64 instances in one group or in none. */
void sixtyFourInstances (benchmark::State& state)
{
    SixtyFourInstances session ((int) state.range (0));

    for (auto _ : state)
    {
        session.automateFirst();
        session.processAll();
    }

    // Counts every instance's block, so the inverted rate is the time of one instance processing
    // one 64-sample block.
    state.counters["ns/instance-block"] = benchmark::Counter ((double) state.iterations() * SixtyFourInstances::count,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The message thread's side: one member's change handed to the 63 others. */
void groupPropagation (benchmark::State& state)
{
    SixtyFourInstances session (1);
    // Held for the whole loop; each iteration changes the first member, then propagate is timed on
    // the registry.
    const auto registry = ConsoleGroups::acquire();

    for (auto _ : state)
    {
        session.automateFirst();
        registry->propagate();
    }
}

//==============================================================================
/** The least this effect has to compute per channel and sample at oversample OFF:
    seven second-order filters, a trim, a tanh, the noise add, the mix and the output
    gain, written plainly. It runs the same designs on the same signal as the fixture. */
struct FloorKernel
{
    struct Biquad
    {
        // Coefficients b0, b1, b2, a1, a2 and the two state values of a transposed direct form II
        // section, the form the loop at 671 uses.
        float b0, b1, b2, a1, a2, s1 = 0, s2 = 0;
    };
    std::array<std::array<Biquad, 7>, numChannels> filters;
    std::array<float, numChannels> trims;
    std::vector<float> noise = std::vector<float> (blockSize * numChannels, 0.001f);

    FloorKernel()
    {
        Morvane<float> console;
        console.prepare (sampleRate);
        // Designs the filters for the same pair the fixture selects, so the kernel runs the same
        // curves.
        console.updateEQCurves ((int) SettledProcessor::pair, 0);

        const auto side = [] (const auto&... sections) { return std::array<Biquad, 7> { toBiquad (sections)... }; };
        filters[0] = side (console.highPassLeft, console.highShelfLeft, console.peak1Left, console.peak2Left,
                           console.peak3Left, console.peak4Left, console.peak5Left);
        filters[1] = side (console.highPassRight, console.highShelfRight, console.peak1Right, console.peak2Right,
                           console.peak3Right, console.peak4Right, console.peak5Right);

        // Trims are stored per channel at 2 * pair + channel; pair 11 reads indices 22 and 23.
        for (size_t c = 0; c < numChannels; ++c)
            trims[c] = juce::Decibels::decibelsToGain (console.levelTrimDb[2 * (size_t) SettledProcessor::pair + c]);
    }

    // Takes the first five coefficients in the order the section uses them.
    static Biquad toBiquad (const ConsoleFilter& f)
    {
        const auto& c = f.coefficients;
        return { (float) c[0], (float) c[1], (float) c[2], (float) c[3], (float) c[4] };
    }

    [[gnu::noinline]] void process (juce::AudioBuffer<float>& buffer, float drive, float level, float mix, float gain)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* out = buffer.getWritePointer (c);
            const auto* n = noise.data() + c * blockSize;
            // Works on a copy so the filter state can stay local in the loop; it is written back
            // at 683 so the next block continues from it.
            auto local = filters[(size_t) c];
            const auto trim = trims[(size_t) c];

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                auto x = out[i] * drive;

                for (auto& f : local)
                {
                    const auto y = f.b0 * x + f.s1;
                    f.s1 = f.b1 * x - f.a1 * y + f.s2;
                    f.s2 = f.b2 * x - f.a2 * y;
                    x = y;
                }

                // floorKernel passes a level of 0, so the noise costs its multiply and add but
                // changes nothing.
                const auto wet = std::tanh (x * trim) + n[i] * level;
                out[i] = ((1.0f - mix) * out[i] + mix * wet) * gain;
            }

            filters[(size_t) c] = local;
        }
    }
};

void floorKernel (benchmark::State& state)
{
    FloorKernel kernel;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    // 6 dB converts to a gain of about 1.995.
    const auto drive = juce::Decibels::decibelsToGain (SettledProcessor::drive);

    for (auto _ : state)
    {
        fill (buffer);
        // Mix 80 becomes 0.8 and the output gain is fixed at 0.9.
        kernel.process (buffer, drive, 0.0f, SettledProcessor::mix / 100.0f, 0.9f);
        // Marks the output as used so the compiler cannot drop the processing.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportPerFrame (state);
}

/** What the VU meters cost the audio thread: the running sums of one stereo block. */
void meterTap (benchmark::State& state)
{
    MeterTap tap;
    tap.prepare (sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    fill (buffer);

    for (auto _ : state)
    {
        tap.process (buffer.getArrayOfReadPointers(), numChannels, blockSize);
        // Keeps the tap's work from being optimised away.
        benchmark::DoNotOptimize (tap.getSegmentCount());
    }

    reportPerFrame (state);
}

/** The floor at 16x: JUCE's oversampler around a plain tanh loop at sixteen times the rate. */
void floorKernel16x (benchmark::State& state)
{
    // A factor of 4 means four 2x stages, 16x in all, with the maximum-quality filters and no
    // integer-latency compensation.
    juce::dsp::Oversampling<float> oversampler (numChannels, 4, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler.initProcessing (blockSize);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (auto _ : state)
    {
        fill (buffer);
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampler.processSamplesUp (block);

        for (size_t c = 0; c < up.getNumChannels(); ++c)
        {
            auto* samples = up.getChannelPointer (c);
            for (size_t i = 0; i < up.getNumSamples(); ++i)
                samples[i] = std::tanh (samples[i]);
        }

        // Writes the downsampled result back into the block, which wraps the buffer.
        oversampler.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportPerFrame (state);
}

/** Prints the console table, then how far above its floor each case is. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        // With repetitions the median stands for the case; a single run stands for itself.
        for (const auto& run : runs)
        {
            // The first iteration run of a name is kept and later repetitions of it are ignored; a
            // median aggregate, under the same name, then replaces it. Times are per iteration, in
            // the runs' time unit, nanoseconds by default, which Finalize assumes.
            if (run.run_type == Run::RT_Iteration && timeOf.count (run.run_name.str()) == 0)
                timeOf[run.run_name.str()] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                timeOf[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A pair missing either time, for example because a filter left it out, prints nothing.
        const auto ratio = [this] (const std::string& name, const std::string& floor) {
            if (timeOf.count (name) != 0 && timeOf.count (floor) != 0)
                std::printf ("%-44s %6.2f x its floor\n", name.c_str(), timeOf[name] / timeOf[floor]);
        };

        std::printf ("\n");
        ratio ("processBlock/oversample:0/noise:0/type:0", "floorKernel");
        ratio ("processBlock/oversample:0/noise:100/type:0", "floorKernel");
        ratio ("processBlock/oversample:0/noise:0/type:4", "floorKernel");
        ratio ("processBlock/oversample:4/noise:0/type:0", "floorKernel16x");
        ratio ("processBlockRedesigning", "processBlock/oversample:0/noise:0/type:0");

        // Each oversampling factor against OFF and against the floors, from the same run.
        std::printf ("\n%-10s %10s %10s %10s %14s\n", "factor", "ns/frame", "x OFF", "x floor", "x 16x floor");
        const auto off = timeOf.find ("processBlock/oversample:0/noise:0/type:0");
        const auto floor = timeOf.find ("floorKernel"), floor16x = timeOf.find ("floorKernel16x");

        // The index is the oversample argument as it appears in the run's name.
        for (const auto& [index, factor] : { std::pair { "0", "OFF" }, { "1", "2x" }, { "2", "4x" }, { "3", "8x" }, { "4", "16x" } })
        {
            const auto run = timeOf.find (std::string ("processBlock/oversample:") + index + "/noise:0/type:0");

            if (run == timeOf.end() || off == timeOf.end() || floor == timeOf.end() || floor16x == timeOf.end())
                continue;

            // Dividing a block's time by 512 gives nanoseconds per frame.
            std::printf ("%-10s %10.1f %10.2f %10.2f %14.2f\n", factor, run->second / blockSize,
                         run->second / off->second, run->second / floor->second, run->second / floor16x->second);
        }

        // A block lasts 512 / 48000 s, about 10.67 ms; a case taking 5,000 ns per block prints a
        // real-time factor of about 2133.
        const auto blockSeconds = blockSize / sampleRate;
        for (const auto& [name, nanoseconds] : timeOf)
            if (name.rfind ("processBlock", 0) == 0)
                std::printf ("%-44s real-time factor %8.1f\n", name.c_str(), blockSeconds / (nanoseconds * 1.0e-9));
    }

private:
    std::map<std::string, double> timeOf;
};
}

// The argument names produce run names such as processBlock/oversample:0/noise:0/type:0, the exact
// strings Finalize looks up.
BENCHMARK (processBlock)->ArgNames ({ "oversample", "noise", "type" })->Args ({ 0, 0, 0 })->Args ({ 0, 100, 0 })->Args ({ 0, 0, 4 })->Args ({ 1, 0, 0 })->Args ({ 2, 0, 0 })->Args ({ 3, 0, 0 })->Args ({ 4, 0, 0 })->Args ({ 4, 100, 0 });
BENCHMARK (processBlockWhileAutomating);
BENCHMARK (processBlockRampingType)->ArgName ("oversample")->Arg (3)->Arg (4);
BENCHMARK (processBlockRedesigning);
BENCHMARK (sixtyFourInstances)->ArgName ("group")->Arg (0)->Arg (1);
BENCHMARK (groupPropagation);
BENCHMARK (floorKernel);
BENCHMARK (meterTap);
BENCHMARK (floorKernel16x);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // The custom reporter replaces the default console output, so the ratios follow the usual
    // table.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
}
