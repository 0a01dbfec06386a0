/*
 * Tests the saturation curves of the five console types. It checks fixed points through the
 * four-lane path, then checks that the AVX2 and AVX-512 entry points agree with the four-lane path
 * over a sweep of bit patterns. curveOf turns a type into a Curve value, withCurve hands it to a
 * generic lambda as a compile-time constant, and saturate runs that curve on a Float4. A wider
 * path is only checked when its availability function reports it can run.
 */
#include "SaturationAvx2.h"
#include "SaturationAvx512.h"
#include "SaturationCurve.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

using namespace saturation;

TEST (SaturationCurveTests, CurvesOfTheFiveTypes)
{
    struct Case
    {
        ConsoleType type;
        float input, expected;
    };
    // 1.3335215 is 10 to the 0.125, the saturationGain checked in the next test, which type T must
    // reach at ±1e30.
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
        // All four lanes hold the input, so lane 0 is one of four identical results.
        saturateWholeLanes<Float4, 4> (samples.data(), 4, curveOf (c.type));
        EXPECT_NEAR (samples[0], c.expected, 1.0e-5f) << "type " << c.type << " input " << c.input;
    }
}

TEST (SaturationCurveTests, WiderLanesGiveTheSameSamplesAsFour)
{
    // Exact equality: the constant must equal the float std::pow gives for 10 to the 0.125, about
    // 1.3335.
    EXPECT_EQ (saturation::saturationGain, std::pow (10.0f, 0.125f));

    // Every 4099th bit pattern, NaN and infinities included, through every curve.
    std::vector<float> input;

    // Patterns 4099 apart give about a million inputs across every exponent and both signs.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099)
    {
        const auto pattern = (std::uint32_t) bits;
        float x;
        std::memcpy (&x, &pattern, sizeof (x));
        input.push_back (x);
    }

    // Trimming to a multiple of 16 gives both wide paths whole vectors, so each must report
    // processing every sample.
    input.resize (input.size() - input.size() % 16);

    const std::vector<std::pair<bool, int (*) (float*, int, saturation::Curve) noexcept>> widths {
        { canSaturateWithAvx2(), saturateWithAvx2 }, { canSaturateWithAvx512(), saturateWithAvx512 }
    };

    for (const auto& [available, shapeWide] : widths)
    {
        // A path the running processor lacks is skipped, so only the available widths are
        // compared.
        if (! available)
            continue;

        for (int type = 0; type < 5; ++type)
        {
            auto wide = input;
            ASSERT_EQ (shapeWide (wide.data(), (int) wide.size(), saturation::curveOf (type)), (int) wide.size());

            saturation::withCurve (saturation::curveOf (type), [&] (auto curve) {
                for (size_t i = 0; i < input.size(); i += 4)
                {
                    // The four-lane result is compared bit for bit, so signs of zero and rounding
                    // must match the wide path exactly.
                    const auto four = saturation::saturate<decltype (curve)::value> (Float4::load (input.data() + i)).toLanes();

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
