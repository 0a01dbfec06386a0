/*
 * Normalises a raw biquad's six coefficients by a0 into the five the section keeps; an a0 near
 * zero makes all five zero.
 */
#include "ConsoleFilter.h"
#include <juce_core/juce_core.h>

void ConsoleFilter::setCoefficients (const std::array<double, 6>& raw) noexcept
{
    const auto a0 = raw[3];
    const auto a0Inverse = ! juce::approximatelyEqual (a0, 0.0) ? 1.0 / a0 : 0.0;
    coefficients = { raw[0] * a0Inverse, raw[1] * a0Inverse, raw[2] * a0Inverse,
                     raw[4] * a0Inverse, raw[5] * a0Inverse };
}
