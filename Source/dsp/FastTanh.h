#pragma once

#include "Float4.h"

/** The hyperbolic tangent of four floats at once (or of eight, with a lane type of the
    same interface), within a few ulps of std::tanh over the whole float range: odd,
    exactly 1 in magnitude from about 9 on and for infinities, NaN for NaN.

    Below 0.625 in magnitude a polynomial in x squared avoids the cancellation of the
    exponential form; above it, tanh |x| = 1 - 2 / (exp (2 |x|) + 1), with exp split
    into a power of two and a polynomial on the remainder.
*/
template <typename Lanes>
Lanes fastTanh (Lanes x) noexcept
{
    const auto one = Lanes::broadcast (1.0f);
    const auto signBit = Lanes::broadcast (-0.0f);
    const auto magnitude = Lanes::bitAndNot (signBit, x);

    const auto square = magnitude * magnitude;
    auto small = Lanes::broadcast (-5.70498872745e-3f);
    small = small * square + Lanes::broadcast (2.06390887954e-2f);
    small = small * square - Lanes::broadcast (5.37397155531e-2f);
    small = small * square + Lanes::broadcast (1.33314422036e-1f);
    small = small * square - Lanes::broadcast (3.33332819422e-1f);
    small = small * square * magnitude + magnitude;

    // tanh rounds to 1 long before 10, and the exponential stays far from overflow.
    const auto twice = Lanes::min (magnitude, Lanes::broadcast (10.0f)) * Lanes::broadcast (2.0f);

    // Round to the nearest whole multiple of ln 2 by the 1.5 * 2^23 trick.
    const auto shifter = Lanes::broadcast (12582912.0f);
    const auto whole = (twice * Lanes::broadcast (1.44269504089f) + shifter) - shifter;
    const auto remainder = (twice - whole * Lanes::broadcast (0.693359375f)) + whole * Lanes::broadcast (2.12194440e-4f);

    auto series = Lanes::broadcast (1.9875691500e-4f);
    series = series * remainder + Lanes::broadcast (1.3981999507e-3f);
    series = series * remainder + Lanes::broadcast (8.3334519073e-3f);
    series = series * remainder + Lanes::broadcast (4.1665795894e-2f);
    series = series * remainder + Lanes::broadcast (1.6666665459e-1f);
    series = series * remainder + Lanes::broadcast (5.0000001201e-1f);
    series = series * (remainder * remainder) + remainder + one;

    const auto exponential = series * Lanes::exp2OfWhole (whole);
    const auto large = one - Lanes::broadcast (2.0f) / (exponential + one);

    const auto result = Lanes::bitOr (Lanes::select (Lanes::lessThan (magnitude, Lanes::broadcast (0.625f)), small, large),
                                      Lanes::bitAnd (signBit, x));

    return Lanes::select (Lanes::isNumber (x), result, x);
}
