#pragma once

#include "FastTanh.h"
#include <cmath>
#include <cstdint>
#include <type_traits>

/** The curves of the saturation stage: a pre-shaping chosen by the console type, then
    saturationGain * tanh. Each curve is written once, for one float and for lanes of
    four, eight or sixteen alike, with the same double-precision sums, so that every
    width gives the same samples.
*/
namespace saturation
{
/** The console types, numbered as the type parameter's choices. */
enum ConsoleType : int
{
    typeS,
    typeN,
    typeA,
    typeW,
    typeT
};

/** The pre-shapings the types choose. */
enum class Curve : std::int8_t
{
    plain,
    magnitudeBlend,
    squareBlend,
    cubeBlend
};

/** N leans on the magnitude, A on the square and T on the cube; S, W and anything else
    pass the sample straight to the tanh. */
constexpr Curve curveOf (int type) noexcept
{
    switch (type)
    {
        case typeN:
            return Curve::magnitudeBlend;
        case typeA:
            return Curve::squareBlend;
        case typeT:
            return Curve::cubeBlend;
        default:
            return Curve::plain;
    }
}

/** 10 to the power of 0.125 in float, as std::pow gives it; a constant, so that code built
    for other instruction sets needs no initialisation of its own. */
inline constexpr float saturationGain = 1.33352148532867431640625f;

inline float weightedSumInDouble (float a, double weightA, float b, double weightB) noexcept
{
    return (float) (weightA * (double) a + weightB * (double) b);
}

template <typename Lanes>
Lanes weightedSumInDouble (Lanes a, double weightA, Lanes b, double weightB) noexcept
{
    return Lanes::weightedSumInDouble (a, weightA, b, weightB);
}

inline float magnitude (float x) noexcept
{
    return std::abs (x);
}

template <typename Lanes>
Lanes magnitude (Lanes x) noexcept
{
    return Lanes::bitAndNot (Lanes::broadcast (-0.0f), x);
}

template <typename Sample>
Sample blendMagnitude (Sample x) noexcept
{
    return weightedSumInDouble (x, 0.8, magnitude (x), 0.2);
}

template <typename Sample>
Sample blendSquare (Sample x) noexcept
{
    return weightedSumInDouble (x, 0.8, x * x, 0.2);
}

template <typename Sample>
Sample blendCube (Sample x) noexcept
{
    return weightedSumInDouble (x, 0.8, (x * x) * x, 0.2);
}

/** The pre-shaping of a curve known at compile time. */
template <Curve curve, typename Sample>
Sample shape (Sample x) noexcept
{
    if constexpr (curve == Curve::magnitudeBlend)
        return blendMagnitude (x);
    else if constexpr (curve == Curve::squareBlend)
        return blendSquare (x);
    else if constexpr (curve == Curve::cubeBlend)
        return blendCube (x);
    else
        return x;
}

/** The pre-shaping of one sample whose curve changes from sample to sample. */
inline float shape (float x, Curve curve) noexcept
{
    switch (curve)
    {
        case Curve::magnitudeBlend:
            return blendMagnitude (x);
        case Curve::squareBlend:
            return blendSquare (x);
        case Curve::cubeBlend:
            return blendCube (x);
        case Curve::plain:
            break;
    }

    return x;
}

/** saturationGain * tanh of lanes already pre-shaped. */
template <typename Lanes>
Lanes saturateShaped (Lanes shaped) noexcept
{
    return Lanes::broadcast (saturationGain) * fastTanh (shaped);
}

/** Saturates four samples in place; the first count of them are pre-shaped, in lane order,
    each with the curve nextCurve() gives it, and the rest are padding. */
template <typename NextCurve>
void saturateWithCurves (float* four, int count, NextCurve&& nextCurve) noexcept
{
    for (int lane = 0; lane < count; ++lane)
        four[lane] = shape (four[lane], nextCurve());

    saturateShaped (Float4::load (four)).store (four);
}

/** The whole saturation with a curve known at compile time. */
template <Curve curve, typename Lanes>
Lanes saturate (Lanes x) noexcept
{
    return saturateShaped (shape<curve> (x));
}

/** Runs function with the curve as a compile-time constant, so that a loop over a block
    carries no per-sample branch on it. */
template <typename Function>
void withCurve (Curve curve, Function&& function)
{
    switch (curve)
    {
        case Curve::magnitudeBlend:
            function (std::integral_constant<Curve, Curve::magnitudeBlend>());
            break;
        case Curve::squareBlend:
            function (std::integral_constant<Curve, Curve::squareBlend>());
            break;
        case Curve::cubeBlend:
            function (std::integral_constant<Curve, Curve::cubeBlend>());
            break;
        case Curve::plain:
            function (std::integral_constant<Curve, Curve::plain>());
            break;
    }
}

/** Saturates in place, with one curve, the whole groups of `width` lanes at the start of
    samples; returns how many samples that was. */
template <typename Lanes, int width>
int saturateWholeLanes (float* samples, int numSamples, Curve curve) noexcept
{
    const auto count = numSamples - numSamples % width;

    withCurve (curve, [&] (auto fixed) {
        for (int i = 0; i < count; i += width)
            saturate<decltype (fixed)::value> (Lanes::load (samples + i)).store (samples + i);
    });

    return count;
}
}
