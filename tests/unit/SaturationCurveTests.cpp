/*
 * Fills all four lanes with one input, runs saturateWholeLanes for one of the five console types,
 * and checks lane 0 against a tabulated value within 1e-5. Zero maps to zero for every type.
 */
#include "SaturationCurve.h"
#include <gtest/gtest.h>

using namespace saturation;

TEST (SaturationCurveTests, CurvesOfTheFiveTypes)
{
    struct Case
    {
        ConsoleType type;
        float input, expected;
    };
    // 1.01560 matches 10^(1/8) × tanh(1) ≈ 1.33352 × 0.76159. ±1.3335215 is 10^(1/8) itself,
    // reached when tanh reaches ±1.
    const Case cases[] = {
        { typeS, 0.0f, 0.0f },
        { typeN, 0.0f, 0.0f },
        { typeA, 0.0f, 0.0f },
        { typeW, 0.0f, 0.0f },
        { typeT, 0.0f, 0.0f },
        { typeS, 1.0f, 1.01560f },
        { typeW, 1.0f, 1.01560f },
        { typeN, -1.0f, -0.71617f },
        { typeN, 1.0f, 1.01560f },
        { typeA, -5.0f, 1.01560f },
        { typeA, -1.0f, -0.71617f },
        { typeT, 2.0f, 1.32910f },
        { typeT, 1.0e30f, 1.3335215f },
        { typeT, -1.0e30f, -1.3335215f },
    };

    for (const auto& c : cases)
    {
        std::array<float, 4> samples;
        samples.fill (c.input);
        saturateWholeLanes<Float4, 4> (samples.data(), 4, curveOf (c.type));
        EXPECT_NEAR (samples[0], c.expected, 1.0e-5f) << "type " << c.type << " input " << c.input;
    }
}
