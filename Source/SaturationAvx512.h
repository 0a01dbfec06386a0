#pragma once

/** As shapeSamplesWithAvx2, sixteen samples at a time in AVX-512 registers: shapes the
    first numSamples samples rounded down to a multiple of sixteen and returns how many
    that was. Built on its own for AVX-512F, without fused multiply-adds. */
int shapeSamplesWithAvx512 (float* samples, int numSamples, int type) noexcept;

/** True where this build has the AVX-512 code and the processor and system can run it. */
bool canShapeWithAvx512() noexcept;
