#pragma once

#include "FastTanh.h"
#include <cmath>
#include <type_traits>

/** The curves of the saturation stage: a pre-shaping chosen by the type, then
    saturationGain * tanh. Types 1 ("N"), 2 ("A") and 4 ("T") pre-shape; every other
    type passes the sample straight to the tanh.
*/
namespace saturation
{
/** 10 to the power of 0.125 in float, as std::pow gives it; a constant, so that code built
    for other instruction sets needs no initialisation of its own. */
inline constexpr float saturationGain = 1.33352148532867431640625f;

inline float shapeForType (float x, int type) noexcept
{
    const auto dx = (double) x;

    switch (type)
    {
        case 1:
            return (float) (0.8 * dx + 0.2 * (double) std::abs (x));
        case 2:
            return (float) (0.8 * dx + 0.2 * (double) (x * x));
        case 4:
            return (float) (0.8 * dx + 0.2 * (double) ((x * x) * x));
        default:
            return x;
    }
}

/** shapeForType in four lanes (or eight), with the same double-precision sums. */
template <int Type, typename Lanes>
Lanes shapeForType (Lanes x) noexcept
{
    if constexpr (Type == 1)
        return Lanes::weightedSumInDouble (x, 0.8, Lanes::bitAndNot (Lanes::broadcast (-0.0f), x), 0.2);
    else if constexpr (Type == 2)
        return Lanes::weightedSumInDouble (x, 0.8, x * x, 0.2);
    else if constexpr (Type == 4)
        return Lanes::weightedSumInDouble (x, 0.8, (x * x) * x, 0.2);
    else
        return x;
}

/** Runs function with the type as a compile-time constant, so that a loop over a block
    carries no per-sample branch on the curve. */
template <typename Function>
void withCurve (int type, Function&& function)
{
    switch (type)
    {
        case 1:
            function (std::integral_constant<int, 1>());
            break;
        case 2:
            function (std::integral_constant<int, 2>());
            break;
        case 4:
            function (std::integral_constant<int, 4>());
            break;
        default:
            function (std::integral_constant<int, 0>());
            break;
    }
}

/** saturationGain * tanh of the type's pre-shaping, in place, over the whole groups of
    `width` lanes at the start of samples; returns how many samples it shaped. */
template <typename Lanes, int width>
int shapeWholeLanes (float* samples, int numSamples, int type) noexcept
{
    const auto gain = Lanes::broadcast (saturationGain);
    const auto count = numSamples - numSamples % width;

    withCurve (type, [&] (auto curve) {
        for (int i = 0; i < count; i += width)
            (gain * fastTanh (shapeForType<decltype (curve)::value> (Lanes::load (samples + i)))).store (samples + i);
    });

    return count;
}
}
