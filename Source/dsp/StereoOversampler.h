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
    /** numStages from 1 (2x) to 4 (16x). */
    explicit StereoOversampler (int numStages);

    /** Allocates for blocks of up to maximumBlockSize host samples and clears the states. */
    void prepare (int maximumBlockSize);

    void reset() noexcept;

    int getFactor() const noexcept { return 1 << (int) stages.size(); }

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

        if (! hasDesignedCounts)
        {
            processSamplesUp (left, right, numSamples);

            shape (frames.data(), 2 * getFactor() * numSamples);

            processSamplesDown (left, right, numSamples);
            return;
        }

        withNumStages ([&] (auto numStages) {
            inRegisters<decltype (numStages)::value> (left, right, numSamples, shape);
        });

        for (auto& stage : stages)
        {
            snapToZero (stage.upStates);
            snapToZero (stage.downStates);
        }
    }

private:
    /** One 2x stage. Lanes are { left direct, right direct, left delayed, right delayed }:
        the delayed branch, which has one allpass fewer when the count is odd, is padded
        with an allpass of coefficient 1, which passes its input exactly. */
    struct Stage
    {
        std::vector<Float4> upCoefficients, upStates, downCoefficients, downStates;
        Float4 downDelay;

        Float4 up (Float4 input) noexcept { return allpasses (upCoefficients, upStates, upStates.size(), input); }
        Float4 down (Float4 input) noexcept { return halve (downDelay, allpasses (downCoefficients, downStates, downStates.size(), input)); }
    };

    /** One stage with its allpass counts fixed, so that its states can live in registers. */
    template <size_t UpCount, size_t DownCount>
    struct Cascade
    {
        std::array<Float4, UpCount> upCoefficients, upStates;
        std::array<Float4, DownCount> downCoefficients, downStates;
        Float4 downDelay;

        static bool fits (const Stage& stage) noexcept
        {
            return stage.upStates.size() == UpCount && stage.downStates.size() == DownCount;
        }

        void load (const Stage& stage) noexcept
        {
            std::copy (stage.upCoefficients.begin(), stage.upCoefficients.end(), upCoefficients.begin());
            std::copy (stage.upStates.begin(), stage.upStates.end(), upStates.begin());
            std::copy (stage.downCoefficients.begin(), stage.downCoefficients.end(), downCoefficients.begin());
            std::copy (stage.downStates.begin(), stage.downStates.end(), downStates.begin());
            downDelay = stage.downDelay;
        }

        void save (Stage& stage) const noexcept
        {
            std::copy (upStates.begin(), upStates.end(), stage.upStates.begin());
            std::copy (downStates.begin(), downStates.end(), stage.downStates.begin());
            stage.downDelay = downDelay;
        }

        Float4 up (Float4 input) noexcept { return allpasses (upCoefficients, upStates, UpCount, input); }
        Float4 down (Float4 input) noexcept { return halve (downDelay, allpasses (downCoefficients, downStates, DownCount, input)); }
    };

    /** The allpass counts of JUCE's designs at our settings, stage by stage; N stages run
        the first N. A stage loaded into a cascade of other counts would be cut short or
        written past its arrays, so the constructor checks them against the designs. */
    using DesignedCascades = std::tuple<Cascade<4, 3>, Cascade<3, 2>, Cascade<2, 2>, Cascade<2, 2>>;

    template <typename Levels>
    struct FirstCascades;

    template <size_t... Level>
    struct FirstCascades<std::index_sequence<Level...>>
    {
        using Type = std::tuple<std::tuple_element_t<Level, DesignedCascades>...>;
    };

    template <size_t... Level>
    bool matchesDesigns (std::index_sequence<Level...>) const noexcept
    {
        return ((Level >= stages.size() || std::tuple_element_t<Level, DesignedCascades>::fits (stages[Level])) && ...);
    }

    /** Calls function with the number of stages as a compile-time constant. */
    template <typename Function>
    void withNumStages (Function&& function) noexcept
    {
        switch (stages.size())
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

    /** The stages of the general path, walked as the register path walks its cascades. */
    template <size_t... Level>
    auto stagesByLevel (std::index_sequence<Level...>) noexcept
    {
        return std::tie (stages[Level]...);
    }

    /** The allpass chain of both polyphase branches, as JUCE's first-order sections. */
    template <typename Coefficients, typename States>
    static Float4 allpasses (const Coefficients& coefficients, States& states, size_t count, Float4 input) noexcept
    {
        for (size_t n = 0; n < count; ++n)
        {
            const auto alpha = coefficients[n];
            const auto output = alpha * input + states[n];
            states[n] = input - alpha * output;
            input = output;
        }

        return input;
    }

    /** Host sample i of both channels in the lanes of both branches; a missing right reads 0. */
    static Float4 hostFrame (const float* left, const float* right, int i) noexcept
    {
        const auto l = left[i], r = right != nullptr ? right[i] : 0.0f;
        return Float4::fromLanes ({ l, r, l, r });
    }

    /** Writes the left and right lanes of a filtered frame to host sample i. */
    static void storeHostFrame (Float4 frame, float* left, float* right, int i) noexcept
    {
        const auto lanes = frame.toLanes();
        left[i] = lanes[0];

        if (right != nullptr)
            right[i] = lanes[1];
    }

    /** The down stage's sum of the direct branch and the delayed branch's previous output. */
    static Float4 halve (Float4& delay, Float4 branches) noexcept
    {
        const auto output = (delay + branches) * Float4::broadcast (0.5f);
        delay = Float4::highHalves (branches, branches);
        return output;
    }

    template <size_t NumStages, typename Shape>
    void inRegisters (float* left, float* right, int numSamples, Shape& shape) noexcept
    {
        using Levels = std::make_index_sequence<NumStages>;
        typename FirstCascades<Levels>::Type local {};

        exchangeStates (local, true, Levels());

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

        exchangeStates (local, false, Levels());
    }

    template <typename Cascades, size_t... Level>
    void exchangeStates (Cascades& cascades, bool intoCascades, std::index_sequence<Level...>) noexcept
    {
        if (intoCascades)
            (std::get<Level> (cascades).load (stages[Level]), ...);
        else
            (std::get<Level> (cascades).save (stages[Level]), ...);
    }

    template <size_t Level, typename Cascades>
    static void upThrough (Cascades& cascades, Float4 input, float*& output) noexcept
    {
        const auto result = std::get<Level> (cascades).up (input);

        if constexpr (Level + 1 == std::tuple_size_v<Cascades>)
        {
            result.store (output);
            output += 4;
        }
        else
        {
            upThrough<Level + 1> (cascades, Float4::lowHalves (result, result), output);
            upThrough<Level + 1> (cascades, Float4::highHalves (result, result), output);
        }
    }

    template <size_t Level, typename Cascades>
    static Float4 downThrough (Cascades& cascades, const float*& input) noexcept
    {
        if constexpr (Level + 1 == std::tuple_size_v<Cascades>)
        {
            const auto pair = Float4::load (input);
            input += 4;
            return std::get<Level> (cascades).down (pair);
        }
        else
        {
            const auto first = downThrough<Level + 1> (cascades, input);
            const auto second = downThrough<Level + 1> (cascades, input);
            return std::get<Level> (cascades).down (Float4::lowHalves (first, second));
        }
    }

    static void snapToZero (std::vector<Float4>& states) noexcept;

    std::vector<Stage> stages;
    std::vector<float> frames;
    float latency = 0.0f;
    bool hasDesignedCounts = false;

    static constexpr int samplesPerRun = 32;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoOversampler)
};
