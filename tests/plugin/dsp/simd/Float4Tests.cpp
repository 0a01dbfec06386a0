/*
 * Checks Float4 bit for bit against plain scalar float arithmetic. expectLanes compares each
 * lane's bit pattern, so -0.0f against 0.0f, or any difference in rounding, counts as a failure.
 * The inputs include a negative zero, a subnormal and an infinity.
 */
#include "Float4.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

void expectLanes (Float4 result, const std::array<float, 4>& expected, const char* what)
{
    const auto lanes = result.toLanes();

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (bitsOf (lanes[i]), bitsOf (expected[i])) << what << ", lane " << i << ": " << lanes[i] << " against " << expected[i];
}
}

// The register code and the scalar fallback must agree bit for bit, lane by lane and in
// lane order: the saturation's curves and the oversampler's stages rely on it.
TEST (Float4Tests, EachOperationIsTheScalarOneInItsOwnLane)
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    // 3.0e-39f lies below the smallest normal float, about 1.18e-38, so it is subnormal.
    const std::array<float, 4> a { 1.5f, -0.0f, 3.0e-39f, -infinity };
    const std::array<float, 4> b { -2.25f, 0.0f, 7.0f, 0.5f };
    const auto x = Float4::fromLanes (a), y = Float4::fromLanes (b);

    expectLanes (x + y, { a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3] }, "sum");
    expectLanes (x - y, { a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3] }, "difference");
    expectLanes (x * y, { a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3] }, "product");
    expectLanes (Float4::lowHalves (x, y), { a[0], a[1], b[0], b[1] }, "low halves");
    expectLanes (Float4::highHalves (x, y), { a[2], a[3], b[2], b[3] }, "high halves");
    // lessThan is false in lanes 0 and 1 (-0.0f is not less than 0.0f) and true in lanes 2 and 3;
    // select takes its second argument where the mask is set and its third elsewhere.
    expectLanes (Float4::select (Float4::lessThan (x, y), x, y), { b[0], b[1], a[2], a[3] }, "select where less");

    std::array<float, 4> sums {};

    for (size_t i = 0; i < 4; ++i)
        sums[i] = (float) (0.8 * (double) a[i] + 0.2 * (double) b[i]);

    expectLanes (Float4::weightedSumInDouble (x, 0.8, y, 0.2), sums, "weighted sum in double");
}

TEST (Float4Tests, NaNsAreFoundAndPowersOfTwoAreExact)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // isNumber gives a nonzero mask lane for every value but NaN, infinity and negative zero
    // included.
    const auto found = Float4::isNumber (Float4::fromLanes ({ 1.0f, nan, std::numeric_limits<float>::infinity(), -0.0f })).toLanes();
    EXPECT_NE (bitsOf (found[0]), 0u);
    EXPECT_EQ (bitsOf (found[1]), 0u);
    EXPECT_NE (bitsOf (found[2]), 0u);
    EXPECT_NE (bitsOf (found[3]), 0u);

    // Four consecutive exponents per call, starting at -126, the smallest normal exponent, so
    // every result is a normal power of two.
    for (int whole = -126; whole + 3 <= 127; whole += 4)
    {
        const auto w = (float) whole;
        expectLanes (Float4::exp2OfWhole (Float4::fromLanes ({ w, w + 1.0f, w + 2.0f, w + 3.0f })),
                     { std::ldexp (1.0f, whole), std::ldexp (1.0f, whole + 1), std::ldexp (1.0f, whole + 2), std::ldexp (1.0f, whole + 3) },
                     "2 to the power");
    }
}
