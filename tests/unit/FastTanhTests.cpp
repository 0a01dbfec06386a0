/*
 * Checks that the four-lane fastTanh stays within two units in the last place of std::tanh over a
 * sweep of float bit patterns and chosen edge values. Where the CPU supports them, it also checks
 * that the AVX2 and AVX-512 shapers match, bit for bit, the four-lane gain × fastTanh(curve) path
 * for each of the five curve types.
 */
#include "FastTanh.h"
#include "SaturationAvx2.h"
#include "SaturationAvx512.h"
#include "SaturationCurve.h"
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
// Counts the representable floats between a and b. Negative floats map to INT32_MIN minus their
// bits, so integer order follows float order: -0.0f (0x80000000) maps to 0 like +0.0f, and
// 0x80000001 maps to -1. Working in 64 bits keeps the subtraction from overflowing.
std::int64_t ulpsBetween (float a, float b)
{
    const auto ordered = [] (float f) {
        std::int32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - bits : (std::int64_t) bits;
    };

    return std::abs (ordered (a) - ordered (b));
}

// Broadcasts x to every lane and reads back lane 0 only.
float fastTanhOf (float x)
{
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
        // The counter is 64 bits wide because a 32-bit one would wrap past 0xffffffff and the loop
        // would never end. The cast keeps the low 32 bits as the pattern.
        const auto pattern = (std::uint32_t) bits;
        float x;
        std::memcpy (&x, &pattern, sizeof (x));

        // A NaN has no meaningful ordered distance, so it is skipped here and its handling is
        // checked separately below.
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

    // The list covers zeros of both signs, the smallest denormal, values either side of 0.625, and
    // magnitudes up to the largest finite float and infinity. The signbit check makes -0 come out
    // as -0.
    for (const auto x : { 0.0f, -0.0f, tiny, -tiny, 1.0e-30f, 0.6249999f, 0.625f, 0.6250001f, 1.0f, 8.9f, 9.1f, 10.0f,
                          20.0f, 44.4f, 88.8f, 1.0e30f, largest, -largest, infinity, -infinity })
    {
        EXPECT_LE (ulpsBetween (fastTanhOf (x), std::tanh (x)), 2) << x;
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

TEST (FastTanhTests, WiderLanesGiveTheSameSamplesAsFour)
{
    EXPECT_EQ (saturation::saturationGain, std::pow (10.0f, 0.125f));

    // Every 4099th bit pattern, NaN and infinities included, through every curve.
    std::vector<float> input;

    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099)
    {
        const auto pattern = (std::uint32_t) bits;
        float x;
        std::memcpy (&x, &pattern, sizeof (x));
        input.push_back (x);
    }

    // The input is cut to a multiple of 16 floats, so the 8-lane AVX2 and 16-lane AVX-512 passes
    // end on a whole vector. Each shaper must report every sample as processed.
    input.resize (input.size() - input.size() % 16);

    const std::vector<std::pair<bool, int (*) (float*, int, int) noexcept>> widths {
        { canShapeWithAvx2(), shapeSamplesWithAvx2 }, { canShapeWithAvx512(), shapeSamplesWithAvx512 }
    };

    for (const auto& [available, shapeWide] : widths)
    {
        if (! available)
            continue;

        for (int type = 0; type < 5; ++type)
        {
            auto wide = input;
            ASSERT_EQ (shapeWide (wide.data(), (int) wide.size(), type), (int) wide.size());

            saturation::withCurve (type, [&] (auto curve) {
                for (size_t i = 0; i < input.size(); i += 4)
                {
                    // withCurve turns the runtime type into a compile-time value for shapeForType.
                    // memcmp then compares raw bits, so a zero of the wrong sign fails.
                    const auto four = (Float4::broadcast (saturation::saturationGain)
                                       * fastTanh (saturation::shapeForType<decltype (curve)::value> (Float4::load (input.data() + i))))
                                          .toLanes();

                    // A NaN stays a NaN, but which one (its sign) follows the operand order the
                    // compiler chose, which differs between widths under clang.
                    for (size_t k = 0; k < 4; ++k)
                        ASSERT_TRUE (std::isnan (four[k]) ? std::isnan (wide[i + k])
                                                          : std::memcmp (&four[k], &wide[i + k], sizeof (float)) == 0)
                            << "type " << type << " input " << input[i + k];
                }
            });
        }
    }
}
