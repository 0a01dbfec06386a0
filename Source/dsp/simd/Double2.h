#pragma once

#include <array>

#if (defined(__SSE2__) || defined(_M_X64)) && ! defined(MORVANE_PORTABLE_FLOAT4)
 #include <emmintrin.h>
 #define MORVANE_DOUBLE2_SSE2 1
#else
 #define MORVANE_DOUBLE2_SSE2 0
#endif

/** Two double lanes, the width of one SSE2 register: the console filters carry the left
    side in lane 0 and the right side in lane 1. Each lane rounds exactly as scalar double
    arithmetic does; elsewhere the lanes are a plain array with the same operations.
*/
class Double2
{
public:
    Double2() noexcept = default;

    static Double2 fromLanes (double lane0, double lane1) noexcept
    {
#if MORVANE_DOUBLE2_SSE2
        return Double2 (_mm_set_pd (lane1, lane0));
#else
        Double2 result;
        result.value = { lane0, lane1 };
        return result;
#endif
    }

    double lane0() const noexcept
    {
#if MORVANE_DOUBLE2_SSE2
        return _mm_cvtsd_f64 (value);
#else
        return value[0];
#endif
    }

    double lane1() const noexcept
    {
#if MORVANE_DOUBLE2_SSE2
        return _mm_cvtsd_f64 (_mm_unpackhi_pd (value, value));
#else
        return value[1];
#endif
    }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept
    {
#if MORVANE_DOUBLE2_SSE2
        return Double2 (_mm_add_pd (a.value, b.value));
#else
        return fromLanes (a.value[0] + b.value[0], a.value[1] + b.value[1]);
#endif
    }

    friend Double2 operator- (Double2 a, Double2 b) noexcept
    {
#if MORVANE_DOUBLE2_SSE2
        return Double2 (_mm_sub_pd (a.value, b.value));
#else
        return fromLanes (a.value[0] - b.value[0], a.value[1] - b.value[1]);
#endif
    }

    friend Double2 operator* (Double2 a, Double2 b) noexcept
    {
#if MORVANE_DOUBLE2_SSE2
        return Double2 (_mm_mul_pd (a.value, b.value));
#else
        return fromLanes (a.value[0] * b.value[0], a.value[1] * b.value[1]);
#endif
    }

private:
#if MORVANE_DOUBLE2_SSE2
    explicit Double2 (__m128d v) noexcept : value (v)
    {
    }

    __m128d value;
#else
    std::array<double, 2> value;
#endif
};
