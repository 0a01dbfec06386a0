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

    double processSample (double sample) noexcept { return step (coefficients, state, sample); }

    /** One step of the section, for one filter in doubles or for two side by side in the
        lanes of a Double2: the same operations in the same order, so each lane rounds as
        the scalar filter does. */
    template <typename Value>
    static Value step (const std::array<Value, 5>& c, std::array<Value, 2>& s, Value input) noexcept
    {
        const auto output = (c[0] * input) + s[0];
        s[0] = (c[1] * input) - (c[3] * output) + s[1];
        s[1] = (c[2] * input) - (c[4] * output);
        return output;
    }
};
