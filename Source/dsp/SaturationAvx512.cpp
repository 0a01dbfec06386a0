/*
 * Adapts AVX-512F intrinsics to the lane interface that saturation::saturateWholeLanes expects,
 * and runs it sixteen samples at a time. Without AVX-512F at compile time, the two functions are
 * stubs that report zero samples done and no support. Calls are meant to follow a true result from
 * canSaturateWithAvx512. Comparisons here produce bit masks, not lane masks, so they are widened
 * to all-ones or all-zero lanes. This lets select and the bit operations work exactly as in the
 * narrower lane types.
 */
#include "SaturationAvx512.h"

#if defined(__AVX512F__)

 #include <immintrin.h>

namespace
{
/** Sixteen float lanes with Float4's interface, as far as the saturation needs it. Kept
    to this file, which alone is built for AVX-512F; comparisons come back as lane masks
    of all bits set or clear, as Float4's do. */
class Float16
{
public:
    static Float16 broadcast (float value) noexcept { return Float16 (_mm512_set1_ps (value)); }
    static Float16 load (const float* source) noexcept { return Float16 (_mm512_loadu_ps (source)); }
    void store (float* destination) const noexcept { _mm512_storeu_ps (destination, value); }

    friend Float16 operator+ (Float16 a, Float16 b) noexcept { return Float16 (_mm512_add_ps (a.value, b.value)); }
    friend Float16 operator- (Float16 a, Float16 b) noexcept { return Float16 (_mm512_sub_ps (a.value, b.value)); }
    friend Float16 operator* (Float16 a, Float16 b) noexcept { return Float16 (_mm512_mul_ps (a.value, b.value)); }
    friend Float16 operator/ (Float16 a, Float16 b) noexcept { return Float16 (_mm512_div_ps (a.value, b.value)); }

    static Float16 min (Float16 a, Float16 b) noexcept { return Float16 (_mm512_min_ps (a.value, b.value)); }
    // The compare gives one bit per lane. fromMask widens it to a whole lane, because select needs
    // full-width masks.
    static Float16 lessThan (Float16 a, Float16 b) noexcept { return fromMask (_mm512_cmp_ps_mask (a.value, b.value, _CMP_LT_OS)); }
    static Float16 isNumber (Float16 a) noexcept { return fromMask (_mm512_cmp_ps_mask (a.value, a.value, _CMP_ORD_Q)); }

    // AVX-512F alone has no float-typed bit operations, so these work on the integer view of the
    // same bits.
    static Float16 bitAnd (Float16 a, Float16 b) noexcept { return fromBits (_mm512_and_si512 (a.bits(), b.bits())); }
    static Float16 bitOr (Float16 a, Float16 b) noexcept { return fromBits (_mm512_or_si512 (a.bits(), b.bits())); }
    static Float16 bitAndNot (Float16 a, Float16 b) noexcept { return fromBits (_mm512_andnot_si512 (a.bits(), b.bits())); }

    static Float16 select (Float16 mask, Float16 a, Float16 b) noexcept
    {
        return bitOr (bitAnd (mask, a), bitAndNot (mask, b));
    }

    // Builds 2^whole by placing whole + 127 in the exponent field. This is valid for whole from
    // -126 to 127.
    static Float16 exp2OfWhole (Float16 whole) noexcept
    {
        const auto exponent = _mm512_add_epi32 (_mm512_cvttps_epi32 (whole.value), _mm512_set1_epi32 (127));
        return fromBits (_mm512_slli_epi32 (exponent, 23));
    }

    static Float16 weightedSumInDouble (Float16 a, double wa, Float16 b, double wb) noexcept
    {
        // A 512-bit register holds eight doubles, so the sixteen lanes are widened and summed in
        // two halves of eight.
        const auto weightA = _mm512_set1_pd (wa), weightB = _mm512_set1_pd (wb);
        const auto sum = [&] (__m256 x, __m256 y) {
            return _mm512_cvtpd_ps (_mm512_add_pd (_mm512_mul_pd (weightA, _mm512_cvtps_pd (x)),
                                                   _mm512_mul_pd (weightB, _mm512_cvtps_pd (y))));
        };

        const auto low = sum (_mm512_castps512_ps256 (a.value), _mm512_castps512_ps256 (b.value));
        const auto high = sum (highHalf (a.value), highHalf (b.value));
        // The upper half is inserted through a 64-bit-lane view, because inserting 256 bits as
        // float lanes is not part of AVX-512F.
        return Float16 (_mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castps_pd (_mm512_castps256_ps512 (low)),
                                                              _mm256_castps_pd (high), 1)));
    }

private:
    explicit Float16 (__m512 v) noexcept : value (v) {}

    __m512i bits() const noexcept { return _mm512_castps_si512 (value); }
    static Float16 fromBits (__m512i v) noexcept { return Float16 (_mm512_castsi512_ps (v)); }
    // Sets -1, all bits, in each lane whose mask bit is set, and 0 in every other lane.
    static Float16 fromMask (__mmask16 mask) noexcept { return fromBits (_mm512_maskz_set1_epi32 (mask, -1)); }
    // The upper 256 bits are extracted through the double view for the same reason as the insert
    // above.
    static __m256 highHalf (__m512 v) noexcept { return _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (v), 1)); }

    __m512 value;
};
}

// Returns numSamples rounded down to a multiple of sixteen, the count that was saturated in place.
int saturateWithAvx512 (float* samples, int numSamples, saturation::Curve curve) noexcept
{
    return saturation::saturateWholeLanes<Float16, 16> (samples, numSamples, curve);
}

bool canSaturateWithAvx512() noexcept
{
    // Asks the compiler's runtime check whether this processor reports AVX-512F.
    return __builtin_cpu_supports ("avx512f");
}

#else

int saturateWithAvx512 (float*, int, saturation::Curve) noexcept { return 0; }
bool canSaturateWithAvx512() noexcept { return false; }

#endif
