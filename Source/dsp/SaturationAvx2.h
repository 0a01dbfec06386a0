#pragma once

#include "SaturationCurve.h"

/** saturation::saturateWholeLanes eight samples at a time in AVX registers, for
    processors that have AVX2. Built on its own with AVX2 enabled and called only after a
    check at run time; the lanes get the same operations in the same order as Float4's,
    so the samples are the same.

    Saturates the first numSamples samples rounded down to a multiple of eight, in place,
    and returns how many that was. */
int saturateWithAvx2 (float* samples, int numSamples, saturation::Curve curve) noexcept;

/** True where this build has the AVX2 code and the processor and system can run it. */
bool canSaturateWithAvx2() noexcept;
