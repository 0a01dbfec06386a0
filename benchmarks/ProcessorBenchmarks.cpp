#include "PluginProcessor.h"
#include <benchmark/benchmark.h>
#include <map>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

void fill (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * std::sin (0.013f * (float) i + (float) c));
}

void reportPerFrame (benchmark::State& state)
{
    const auto frames = (double) state.iterations() * blockSize;
    state.counters["ns/frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames/s"] = benchmark::Counter (frames, benchmark::Counter::kIsRate);
}

/** The real processor at 48 kHz, stereo, 512-sample blocks, ramps settled. */
class ProcessorFixture
{
public:
    ProcessorFixture (float oversample, float noise)
    {
        set (oversampleID, oversample);
        set (noiseID, noise);
        set (driveID, 6.0f);
        set (typeID, 2.0f);
        set (channelID, 11.0f);
        set (mixID, 80.0f);
        processor.prepareToPlay (sampleRate, blockSize);

        for (int i = 0; i < 50; ++i)
            process();
    }

    void set (const juce::String& id, float plain)
    {
        auto& parameter = *processor.valueTreeState.getParameter (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
    }

    void process()
    {
        fill (buffer);
        processor.processBlock (buffer, midi);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    KestruneAudioProcessor processor;
    juce::AudioBuffer<float> buffer { numChannels, blockSize };
    juce::MidiBuffer midi;
};

void processBlock (benchmark::State& state)
{
    ProcessorFixture fixture ((float) state.range (0), (float) state.range (1));

    for (auto _ : state)
        fixture.process();

    reportPerFrame (state);
}

void processBlockWhileAutomating (benchmark::State& state)
{
    ProcessorFixture fixture (0.0f, 0.0f);
    int block = 0;

    for (auto _ : state)
    {
        fixture.set (driveID, (float) (block++ % 12));
        fixture.process();
    }

    reportPerFrame (state);
}

/** Every block lands on a new channel pair, so every block redesigns all fourteen filters. */
void processBlockRedesigning (benchmark::State& state)
{
    ProcessorFixture fixture (0.0f, 0.0f);
    auto& console = fixture.processor.console;
    float pair = 0.0f;

    for (auto _ : state)
    {
        pair = pair >= 35.0f ? 0.0f : pair + 1.0f;
        console.smoothedChannel.setCurrentAndTargetValue (pair);
        fixture.process();
    }

    reportPerFrame (state);
}

//==============================================================================
/** The least this effect has to compute per channel and sample at oversample OFF:
    seven second-order filters, a trim, a tanh, the mix and the output gain. */
struct FloorKernel
{
    struct Biquad { float b0, b1, b2, a1, a2, s1 = 0, s2 = 0; };
    std::array<std::array<Biquad, 7>, numChannels> filters;

    FloorKernel()
    {
        for (auto& channel : filters)
            for (auto& f : channel)
                f = { 0.98f, -1.9f, 0.93f, -1.9f, 0.91f };
    }

    [[gnu::noinline]] void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& wet, float trim, float mix, float gain)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* out = buffer.getWritePointer (c);
            const auto* in = wet.getReadPointer (c);
            auto local = filters[(size_t) c];

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                auto x = in[i];

                for (auto& f : local)
                {
                    const auto y = f.b0 * x + f.s1;
                    f.s1 = f.b1 * x - f.a1 * y + f.s2;
                    f.s2 = f.b2 * x - f.a2 * y;
                    x = y;
                }

                out[i] = ((1.0f - mix) * out[i] + mix * std::tanh (x * trim)) * gain;
            }

            filters[(size_t) c] = local;
        }
    }
};

void floorKernel (benchmark::State& state)
{
    FloorKernel kernel;
    juce::AudioBuffer<float> buffer (numChannels, blockSize), input (numChannels, blockSize);
    fill (input);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        kernel.process (buffer, input, 0.97f, 0.8f, 0.9f);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportPerFrame (state);
}

/** The floor at 16x: JUCE's oversampler around a plain tanh loop at sixteen times the rate. */
void floorKernel16x (benchmark::State& state)
{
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

        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                timeOf[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto ratio = [this] (const std::string& name, const std::string& floor)
        {
            if (timeOf.count (name) != 0 && timeOf.count (floor) != 0)
                std::printf ("%-44s %6.2f x its floor\n", name.c_str(), timeOf[name] / timeOf[floor]);
        };

        std::printf ("\n");
        ratio ("processBlock/oversample:0/noise:0", "floorKernel");
        ratio ("processBlock/oversample:0/noise:100", "floorKernel");
        ratio ("processBlock/oversample:4/noise:0", "floorKernel16x");
        ratio ("processBlockRedesigning", "processBlock/oversample:0/noise:0");

        const auto blockSeconds = blockSize / sampleRate;
        for (const auto& [name, nanoseconds] : timeOf)
            if (name.rfind ("processBlock", 0) == 0)
                std::printf ("%-44s real-time factor %8.1f\n", name.c_str(), blockSeconds / (nanoseconds * 1.0e-9));
    }

private:
    std::map<std::string, double> timeOf;
};
}

BENCHMARK (processBlock)->ArgNames ({ "oversample", "noise" })
    ->Args ({ 0, 0 })->Args ({ 0, 100 })->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 3, 0 })->Args ({ 4, 0 })->Args ({ 4, 100 });
BENCHMARK (processBlockWhileAutomating);
BENCHMARK (processBlockRedesigning);
BENCHMARK (floorKernel);
BENCHMARK (floorKernel16x);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
}
