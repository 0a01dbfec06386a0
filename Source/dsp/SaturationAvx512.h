#pragma once

#include "SaturationCurve.h"

/** As saturateWithAvx2, sixteen samples at a time in AVX-512 registers: saturates the
    first numSamples samples rounded down to a multiple of sixteen and returns how many
    that was. Built on its own for AVX-512F, without fused multiply-adds. */
int saturateWithAvx512 (float* samples, int numSamples, saturation::Curve curve) noexcept;

/** True where this build has the AVX-512 code and the processor and system can run it. */
bool canSaturateWithAvx512() noexcept;
