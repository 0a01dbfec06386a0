#pragma once

#include <juce_dsp/juce_dsp.h>
#include <tuple>
#include "Float4.h"

/** Oversampling by 2, 4, 8 or 16 in cascaded 2x stages with the half-band polyphase IIR
    filters of juce::dsp::Oversampling at maximum quality (designed by JUCE's own design
    function, run with the same arithmetic and the same snapping of tiny states to zero
    at the end of each block), for one or two channels at once.

    Both channels and both polyphase branches of a stage share one Float4, so one pass
    does the work of four scalar filters. The stages run host sample by host sample
    rather than stage by stage, which lets the recursions of different stages overlap.
    The oversampled signal sits in one buffer as interleaved frames (left, right).
*/
class StereoOversampler
{
public:
    /** stagesToUse from 1 (2x) to 4 (16x). */
    explicit StereoOversampler (int stagesToUse);

    /** Allocates for blocks of up to maximumBlockSize host samples and clears the states. */
    void prepare (int maximumBlockSize);

    void reset() noexcept;

    int getFactor() const noexcept { return 1 << numStages; }

    /** The filters' delay in host samples, as juce::dsp::Oversampling reports it
        without its integer-latency option. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Filters up one block of numSamples; right may be null for a mono signal. The
        result is getFactor() * numSamples frames in getOversampledFrames(). */
    void processSamplesUp (const float* left, const float* right, int numSamples) noexcept;

    /** Interleaved left and right samples at the oversampled rate. */
    float* getOversampledFrames() noexcept { return frames.data(); }

    /** Filters the oversampled frames down into numSamples host samples; right may be null. */
    void processSamplesDown (float* left, float* right, int numSamples) noexcept;

    /** Up, shape and down in one pass, in place: the same samples as processSamplesUp,
        shaping the oversampled frames, then processSamplesDown. shape (samples, count)
        shapes count interleaved samples in place, a whole number of frame pairs at a
        time; right may be null.

        The filter states stay in local variables for the whole block (registers, as far
        as they go), and the block goes through in short runs whose frames stay in the
        first cache. */
    template <typename Shape>
    void process (float* left, float* right, int numSamples, Shape&& shape) noexcept
    {
        jassert ((size_t) (2 * getFactor() * numSamples) <= frames.size());

        withStageCount ([&] (auto count) {
            auto local = localStages<decltype (count)::value>();

            // A short run of host samples at a time: its oversampled frames stay in the first
            // cache, and shaping them has no recursion to wait for.
            for (int start = 0; start < numSamples; start += samplesPerRun)
            {
                const auto length = std::min (samplesPerRun, numSamples - start);
                auto* output = frames.data();

                for (int i = start; i < start + length; ++i)
                    upThrough<0> (local, hostFrame (left, right, i), output);

                shape (frames.data(), (int) (output - frames.data()));

                const auto* input = frames.data();

                for (int i = start; i < start + length; ++i)
                    storeHostFrame (downThrough<0> (local, input), left, right, i);
            }

            std::apply ([] (auto&... stage) { (stage.snapStatesToZero(), ...); }, local);
            keepStates (local);
        });
    }

private:
    /** One 2x stage with its allpass counts fixed, so that its states can live in
        registers. Lanes are { left direct, right direct, left delayed, right delayed }:
        the delayed branch, which has one allpass fewer when the count is odd, is padded
        with an allpass of coefficient 1, which passes its input exactly. */
    template <size_t UpCount, size_t DownCount>
    struct Stage
    {
        std::array<Float4, UpCount> upCoefficients, upStates;
        std::array<Float4, DownCount> downCoefficients, downStates;
        Float4 downDelay;

        Float4 up (Float4 input) noexcept { return allpasses (upCoefficients, upStates, input); }
        Float4 down (Float4 input) noexcept { return halve (downDelay, allpasses (downCoefficients, downStates, input)); }

        void snapStatesToZero() noexcept
        {
            snapToZero (upStates.data(), upStates.size());
            snapToZero (downStates.data(), downStates.size());
        }
    };

    /** The stages in cascade order, with the allpass counts of JUCE's designs at our settings. */
    using Stages = std::tuple<Stage<4, 3>, Stage<3, 2>, Stage<2, 2>, Stage<2, 2>>;

    /** The allpass chain of both polyphase branches, as JUCE's first-order sections. */
    template <size_t Count>
    static Float4 allpasses (const std::array<Float4, Count>& coefficients, std::array<Float4, Count>& states, Float4 input) noexcept
    {
        for (size_t n = 0; n < Count; ++n)
        {
            const auto alpha = coefficients[n];
            const auto output = alpha * input + states[n];
            states[n] = input - alpha * output;
            input = output;
        }

        return input;
    }

    /** The down stage's sum of the direct branch and the delayed branch's previous output. */
    static Float4 halve (Float4& delay, Float4 branches) noexcept
    {
        const auto output = (delay + branches) * Float4::broadcast (0.5f);
        delay = Float4::highHalves (branches, branches);
        return output;
    }

    static Float4 hostFrame (const float* left, const float* right, int i) noexcept
    {
        const auto l = left[i], r = right != nullptr ? right[i] : 0.0f;
        return Float4::fromLanes ({ l, r, l, r });
    }

    static void storeHostFrame (Float4 frame, float* left, float* right, int i) noexcept
    {
        const auto lanes = frame.toLanes();
        left[i] = lanes[0];

        if (right != nullptr)
            right[i] = lanes[1];
    }

    /** Calls function with the number of stages in use as a compile-time constant. */
    template <typename Function>
    void withStageCount (Function&& function) noexcept
    {
        switch (numStages)
        {
            case 1:
                function (std::integral_constant<size_t, 1>());
                break;
            case 2:
                function (std::integral_constant<size_t, 2>());
                break;
            case 3:
                function (std::integral_constant<size_t, 3>());
                break;
            default:
                function (std::integral_constant<size_t, 4>());
                break;
        }
    }

    /** A copy of the first NumStages stages, for the compiler to keep in registers. */
    template <size_t NumStages>
    auto localStages() const noexcept
    {
        return copyStages (std::make_index_sequence<NumStages>());
    }

    template <size_t... Level>
    auto copyStages (std::index_sequence<Level...>) const noexcept
    {
        return std::make_tuple (std::get<Level> (stages)...);
    }

    template <typename... Local>
    void keepStates (const std::tuple<Local...>& local) noexcept
    {
        keepStates (local, std::index_sequence_for<Local...>());
    }

    template <typename Local, size_t... Level>
    void keepStates (const Local& local, std::index_sequence<Level...>) noexcept
    {
        ((std::get<Level> (stages) = std::get<Level> (local)), ...);
    }

    template <size_t Level, typename Local>
    static void upThrough (Local& local, Float4 input, float*& output) noexcept
    {
        const auto result = std::get<Level> (local).up (input);

        if constexpr (Level + 1 == std::tuple_size_v<Local>)
        {
            result.store (output);
            output += 4;
        }
        else
        {
            upThrough<Level + 1> (local, Float4::lowHalves (result, result), output);
            upThrough<Level + 1> (local, Float4::highHalves (result, result), output);
        }
    }

    template <size_t Level, typename Local>
    static Float4 downThrough (Local& local, const float*& input) noexcept
    {
        if constexpr (Level + 1 == std::tuple_size_v<Local>)
        {
            const auto pair = Float4::load (input);
            input += 4;
            return std::get<Level> (local).down (pair);
        }
        else
        {
            const auto first = downThrough<Level + 1> (local, input);
            const auto second = downThrough<Level + 1> (local, input);
            return std::get<Level> (local).down (Float4::lowHalves (first, second));
        }
    }

    static void snapToZero (Float4* states, size_t count) noexcept;

    const int numStages;
    Stages stages {};
    std::vector<float> frames;
    float latency = 0.0f;

    static constexpr int samplesPerRun = 32;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoOversampler)
};
