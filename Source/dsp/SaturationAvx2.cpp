/*
 * Adapts AVX intrinsics to the lane interface that saturation::saturateWholeLanes expects, and
 * runs it eight samples at a time. When the compiler does not target AVX2, the two functions are
 * stubs that report zero samples done and no support. canSaturateWithAvx2 must return true before
 * saturateWithAvx2 is called. The caller handles any samples beyond the last multiple of eight.
 */
#include "SaturationAvx2.h"

#if defined(__AVX2__)

 #include <immintrin.h>

namespace
{
/** Eight float lanes with Float4's interface, as far as the saturation needs it. Kept
    to this file, which alone is built for AVX2. No fused multiply-adds: each lane
    rounds exactly as Float4's. */
class Float8
{
public:
    static Float8 broadcast (float value) noexcept { return Float8 (_mm256_set1_ps (value)); }
    // Unaligned loads and stores accept any sample pointer.
    static Float8 load (const float* source) noexcept { return Float8 (_mm256_loadu_ps (source)); }
    void store (float* destination) const noexcept { _mm256_storeu_ps (destination, value); }

    friend Float8 operator+ (Float8 a, Float8 b) noexcept { return Float8 (_mm256_add_ps (a.value, b.value)); }
    friend Float8 operator- (Float8 a, Float8 b) noexcept { return Float8 (_mm256_sub_ps (a.value, b.value)); }
    friend Float8 operator* (Float8 a, Float8 b) noexcept { return Float8 (_mm256_mul_ps (a.value, b.value)); }
    friend Float8 operator/ (Float8 a, Float8 b) noexcept { return Float8 (_mm256_div_ps (a.value, b.value)); }

    static Float8 min (Float8 a, Float8 b) noexcept { return Float8 (_mm256_min_ps (a.value, b.value)); }
    // The ordered compare is false in any lane holding a NaN, and true lanes come back with all
    // bits set.
    static Float8 lessThan (Float8 a, Float8 b) noexcept { return Float8 (_mm256_cmp_ps (a.value, b.value, _CMP_LT_OS)); }
    // A value compared with itself is ordered unless it is NaN, so this marks the lanes that hold
    // numbers.
    static Float8 isNumber (Float8 a) noexcept { return Float8 (_mm256_cmp_ps (a.value, a.value, _CMP_ORD_Q)); }
    static Float8 bitAnd (Float8 a, Float8 b) noexcept { return Float8 (_mm256_and_ps (a.value, b.value)); }
    static Float8 bitOr (Float8 a, Float8 b) noexcept { return Float8 (_mm256_or_ps (a.value, b.value)); }
    // The first operand is inverted: (~a) & b. bitAndNot(signBit, x) therefore clears the sign
    // bit.
    static Float8 bitAndNot (Float8 a, Float8 b) noexcept { return Float8 (_mm256_andnot_ps (a.value, b.value)); }

    static Float8 select (Float8 mask, Float8 a, Float8 b) noexcept
    {
        // Works bit by bit, so the mask lanes must be all ones or all zeros, as the comparisons
        // produce.
        return bitOr (bitAnd (mask, a), bitAndNot (mask, b));
    }

    static Float8 exp2OfWhole (Float8 whole) noexcept
    {
        // Truncates to an integer and adds the exponent bias. This holds for whole values from
        // -126 to 127. In fastTanh, whole is at most 29, which gives an exponent field of 156 and
        // so 2^29.
        const auto exponent = _mm256_add_epi32 (_mm256_cvttps_epi32 (whole.value), _mm256_set1_epi32 (127));
        return Float8 (_mm256_castsi256_ps (_mm256_slli_epi32 (exponent, 23)));
    }

    static Float8 weightedSumInDouble (Float8 a, double wa, Float8 b, double wb) noexcept
    {
        // Computes wa·a + wb·b in double for each lane and rounds to float once. Four doubles fill
        // a 256-bit register, so the eight lanes go through in two halves.
        const auto weightA = _mm256_set1_pd (wa), weightB = _mm256_set1_pd (wb);
        const auto sum = [&] (__m128 x, __m128 y) {
            return _mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (weightA, _mm256_cvtps_pd (x)),
                                                   _mm256_mul_pd (weightB, _mm256_cvtps_pd (y))));
        };

        const auto low = sum (_mm256_castps256_ps128 (a.value), _mm256_castps256_ps128 (b.value));
        const auto high = sum (_mm256_extractf128_ps (a.value, 1), _mm256_extractf128_ps (b.value, 1));
        return Float8 (_mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1));
    }

private:
    explicit Float8 (__m256 v) noexcept : value (v) {}

    __m256 value;
};
}

// Returns how many samples were saturated: numSamples rounded down to a multiple of eight.
int saturateWithAvx2 (float* samples, int numSamples, saturation::Curve curve) noexcept
{
    return saturation::saturateWholeLanes<Float8, 8> (samples, numSamples, curve);
}

bool canSaturateWithAvx2() noexcept
{
    // Asks the compiler's runtime check whether this processor reports AVX2.
    return __builtin_cpu_supports ("avx2");
}

#else

int saturateWithAvx2 (float*, int, saturation::Curve) noexcept { return 0; }
bool canSaturateWithAvx2() noexcept { return false; }

#endif
