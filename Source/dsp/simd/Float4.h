#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64)) && ! defined(MORVANE_PORTABLE_FLOAT4)
 #include <emmintrin.h>
 #define MORVANE_FLOAT4_SSE2 1
#else
 #define MORVANE_FLOAT4_SSE2 0
#endif

/** Four float lanes, the width of one SSE2 register. The oversampler keeps two stereo
    frames in one (left, right, left, right). SSE2 is the x86-64 baseline; elsewhere the
    lanes are a plain array with the same lane-by-lane arithmetic.

    Comparisons give masks: all bits set in a lane where they hold, all clear elsewhere.
*/
class Float4
{
public:
    Float4() noexcept = default;

    static Float4 broadcast (float value) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_set1_ps (value));
#else
        return fromLanes ({ value, value, value, value });
#endif
    }

    static Float4 fromLanes (const std::array<float, 4>& lanes) noexcept
    {
        return load (lanes.data());
    }

    static Float4 load (const float* source) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_loadu_ps (source));
#else
        Float4 result;
        std::memcpy (result.value.data(), source, sizeof (result.value));
        return result;
#endif
    }

    void store (float* destination) const noexcept
    {
#if MORVANE_FLOAT4_SSE2
        _mm_storeu_ps (destination, value);
#else
        std::memcpy (destination, value.data(), sizeof (value));
#endif
    }

    std::array<float, 4> toLanes() const noexcept
    {
        std::array<float, 4> lanes;
        store (lanes.data());
        return lanes;
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_add_ps (a.value, b.value));
#else
        return lanewise (a, b, [] (float x, float y) { return x + y; });
#endif
    }

    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_sub_ps (a.value, b.value));
#else
        return lanewise (a, b, [] (float x, float y) { return x - y; });
#endif
    }

    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_mul_ps (a.value, b.value));
#else
        return lanewise (a, b, [] (float x, float y) { return x * y; });
#endif
    }

    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_div_ps (a.value, b.value));
#else
        return lanewise (a, b, [] (float x, float y) { return x / y; });
#endif
    }

    /** a where a < b, else b (so b where either is NaN), as SSE's minps. */
    static Float4 min (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_min_ps (a.value, b.value));
#else
        return lanewise (a, b, [] (float x, float y) { return x < y ? x : y; });
#endif
    }

    /** a where a > b, else b (so b where either is NaN), as SSE's maxps. */
    static Float4 max (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_max_ps (a.value, b.value));
#else
        return lanewise (a, b, [] (float x, float y) { return x > y ? x : y; });
#endif
    }

    static Float4 lessThan (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_cmplt_ps (a.value, b.value));
#else
        return lanewise (a, b, [] (float x, float y) { return mask (x < y); });
#endif
    }

    static Float4 greaterThan (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_cmpgt_ps (a.value, b.value));
#else
        return lanewise (a, b, [] (float x, float y) { return mask (x > y); });
#endif
    }

    /** Set in the lanes that are not NaN. */
    static Float4 isNumber (Float4 a) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_cmpord_ps (a.value, a.value));
#else
        return lanewise (a, a, [] (float x, float) { return mask (! std::isnan (x)); });
#endif
    }

    static Float4 bitAnd (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_and_ps (a.value, b.value));
#else
        return bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return x & y; });
#endif
    }

    static Float4 bitOr (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_or_ps (a.value, b.value));
#else
        return bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return x | y; });
#endif
    }

    /** The bits of b that are clear in a. */
    static Float4 bitAndNot (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_andnot_ps (a.value, b.value));
#else
        return bitwise (a, b, [] (std::uint32_t x, std::uint32_t y) { return ~x & y; });
#endif
    }

    /** Lanes of a where the mask is set, of b elsewhere. */
    static Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        return bitOr (bitAnd (mask, a), bitAndNot (mask, b));
    }

    /** { a0, a1, b0, b1 }: the first frames of a and b. */
    static Float4 lowHalves (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_movelh_ps (a.value, b.value));
#else
        return fromLanes ({ a.value[0], a.value[1], b.value[0], b.value[1] });
#endif
    }

    /** { a2, a3, b2, b3 }: the second frames of a and b. */
    static Float4 highHalves (Float4 a, Float4 b) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        return Float4 (_mm_movehl_ps (b.value, a.value));
#else
        return fromLanes ({ a.value[2], a.value[3], b.value[2], b.value[3] });
#endif
    }

    /** 2 to the power of each lane, for lanes holding whole numbers from -126 to 127. */
    static Float4 exp2OfWhole (Float4 whole) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        const auto exponent = _mm_add_epi32 (_mm_cvttps_epi32 (whole.value), _mm_set1_epi32 (127));
        return Float4 (_mm_castsi128_ps (_mm_slli_epi32 (exponent, 23)));
#else
        Float4 result;
        for (size_t i = 0; i < 4; ++i)
            result.value[i] = fromBits ((std::uint32_t) ((std::int32_t) whole.value[i] + 127) << 23);
        return result;
#endif
    }

    /** (float) (wa * (double) a + wb * (double) b) in every lane: the weighted sums of the
        saturation curves, rounded once, as the scalar code computes them. */
    static Float4 weightedSumInDouble (Float4 a, double wa, Float4 b, double wb) noexcept
    {
#if MORVANE_FLOAT4_SSE2
        const auto weightA = _mm_set1_pd (wa), weightB = _mm_set1_pd (wb);
        const auto sum = [&] (__m128 x, __m128 y) {
            return _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (weightA, _mm_cvtps_pd (x)),
                                             _mm_mul_pd (weightB, _mm_cvtps_pd (y))));
        };
        return Float4 (_mm_movelh_ps (sum (a.value, b.value),
                                      sum (_mm_movehl_ps (a.value, a.value), _mm_movehl_ps (b.value, b.value))));
#else
        Float4 result;
        for (size_t i = 0; i < 4; ++i)
            result.value[i] = (float) (wa * (double) a.value[i] + wb * (double) b.value[i]);
        return result;
#endif
    }

private:
#if MORVANE_FLOAT4_SSE2
    explicit Float4 (__m128 v) noexcept : value (v)
    {
    }

    __m128 value;
#else
    template <typename Scalar>
    static Float4 lanewise (Float4 a, Float4 b, Scalar scalar) noexcept
    {
        Float4 result;
        for (size_t i = 0; i < 4; ++i)
            result.value[i] = scalar (a.value[i], b.value[i]);
        return result;
    }

    template <typename Scalar>
    static Float4 bitwise (Float4 a, Float4 b, Scalar scalar) noexcept
    {
        Float4 result;
        for (size_t i = 0; i < 4; ++i)
            result.value[i] = fromBits (scalar (toBits (a.value[i]), toBits (b.value[i])));
        return result;
    }

    static std::uint32_t toBits (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }
    static float fromBits (std::uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }
    static float mask (bool condition) noexcept { return fromBits (condition ? 0xffffffffu : 0u); }

    std::array<float, 4> value;
#endif
};
