#pragma once

#include <array>

/** One second-order section in transposed direct form II, run in double precision: the
    high-pass poles lie so close to z = 1 that float rounding would be heard as noise and
    drift. It owns its coefficients and state by value, so a redesign never allocates and
    the channel loop can keep both in registers.
*/
struct ConsoleFilter
{
    /** b0, b1, b2, a1, a2, normalised by a0. The default passes the signal unchanged. */
    std::array<double, 5> coefficients { 1.0, 0.0, 0.0, 0.0, 0.0 };
    std::array<double, 2> state {};

    /** Takes raw b0, b1, b2, a0, a1, a2 and normalises them as JUCE's coefficient objects do. */
    void setCoefficients (const std::array<double, 6>& raw) noexcept;
    void reset() noexcept { state = {}; }

    double processSample (double sample) noexcept
    {
        const auto& c = coefficients;
        const auto output = (c[0] * sample) + state[0];
        state[0] = (c[1] * sample) - (c[3] * output) + state[1];
        state[1] = (c[2] * sample) - (c[4] * output);
        return output;
    }
};
