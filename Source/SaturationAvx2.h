#pragma once

/** The saturation curves of saturation::shapeForType, then saturationGain * fastTanh,
    eight samples at a time in AVX registers, for processors that have AVX2. Built on its
    own with AVX2 enabled and called only after a check at run time; the lanes get the
    same operations in the same order as Float4's, so the samples are the same.

    Shapes the first numSamples samples rounded down to a multiple of eight, in place,
    and returns how many that was. */
int shapeSamplesWithAvx2 (float* samples, int numSamples, int type) noexcept;

/** True where this build has the AVX2 code and the processor and system can run it. */
bool canShapeWithAvx2() noexcept;
