/*
 * Checks the vectorised tanh approximation against std::tanh. A sweep over evenly spaced float bit
 * patterns finds the worst distance in units in the last place. Hand-picked values, infinities and
 * NaN then check signs, limits and NaN passing through. ulpsBetween maps each float to an integer
 * on which neighbouring floats differ by one, and fastTanhOf runs a single value through the
 * four-lane call.
 */
#include "FastTanh.h"
#include <gtest/gtest.h>
#include <cstring>
#include <limits>

namespace
{
std::int64_t ulpsBetween (float a, float b)
{
    // Negative patterns are mirrored below zero: -1.0f's bits read as a negative int32, and the
    // minimum minus that gives the negation of 1.0f's bits. So -0.0f and +0.0f both map to 0, and
    // the distance grows with magnitude on either side.
    const auto ordered = [] (float f) {
        std::int32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - bits : (std::int64_t) bits;
    };

    return std::abs (ordered (a) - ordered (b));
}

float fastTanhOf (float x)
{
    // Broadcasts x to all four lanes and keeps lane 0.
    return fastTanh (Float4::broadcast (x)).toLanes()[0];
}
}

TEST (FastTanhTests, WithinTwoUlpsOfStdTanhOverTheWholeRange)
{
    std::int64_t worst = 0;
    float worstAt = 0.0f;

    // Every 1021st bit pattern covers every binade of both signs many times over.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 1021)
    {
        const auto pattern = (std::uint32_t) bits;
        float x;
        std::memcpy (&x, &pattern, sizeof (x));

        // NaN has no place on the ordered integer line, so it is left to the explicit checks
        // below.
        if (std::isnan (x))
            continue;

        if (const auto ulps = ulpsBetween (fastTanhOf (x), std::tanh (x)); ulps > worst)
        {
            worst = ulps;
            worstAt = x;
        }
    }

    EXPECT_LE (worst, 2) << "at " << worstAt;

    const auto infinity = std::numeric_limits<float>::infinity();
    const auto largest = std::numeric_limits<float>::max();
    const auto tiny = std::numeric_limits<float>::denorm_min();

    for (const auto x : { 0.0f, -0.0f, tiny, -tiny, 1.0e-30f, 0.6249999f, 0.625f, 0.6250001f, 1.0f, 8.9f, 9.1f, 10.0f,
                          20.0f, 44.4f, 88.8f, 1.0e30f, largest, -largest, infinity, -infinity })
    {
        EXPECT_LE (ulpsBetween (fastTanhOf (x), std::tanh (x)), 2) << x;
        // signbit also separates the results for -0.0f and the negative subnormal from positive
        // ones.
        EXPECT_EQ (std::signbit (fastTanhOf (x)), std::signbit (x)) << x;
    }

    EXPECT_EQ (fastTanhOf (infinity), 1.0f);
    EXPECT_EQ (fastTanhOf (-infinity), -1.0f);
    EXPECT_TRUE (std::isnan (fastTanhOf (std::numeric_limits<float>::quiet_NaN())));

    // Lanes are independent of each other.
    const auto lanes = fastTanh (Float4::fromLanes ({ std::numeric_limits<float>::quiet_NaN(), -3.0f, 0.1f, infinity })).toLanes();
    EXPECT_TRUE (std::isnan (lanes[0]));
    EXPECT_EQ (lanes[1], fastTanhOf (-3.0f));
    EXPECT_EQ (lanes[2], fastTanhOf (0.1f));
    EXPECT_EQ (lanes[3], 1.0f);
}
