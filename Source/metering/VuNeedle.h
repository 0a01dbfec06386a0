#pragma once

#include <juce_core/juce_core.h>

/** A VU meter's moving part (IEC 60268-17): a damped second-order system driven by the
    rectified average, which reaches 99 % of a step in 300 ms and overshoots it by 1.25 %.
    It steps exactly over each span the input holds still for, so its reading depends on
    the signal alone, not on how often it is read.
*/
class VuNeedle
{
public:
    /** Sets the span of one step, in seconds. */
    void setStepSeconds (double seconds) noexcept;

    /** Moves for one step towards the deflection the input holds (1 is 0 VU). */
    void step (double target) noexcept;

    /** Back at rest, unmoving. */
    void rest() noexcept;

    /** The deflection: 1 reads 0 VU. */
    double getDeflection() const noexcept { return deflection; }

    /** The reading in VU; very low for a needle at rest. */
    double getReading() const noexcept;

    static constexpr double damping = 0.8127169864286775;
    static constexpr double naturalFrequency = 13.512362974624695; // radians per second

private:
    double stepSeconds = 0.0;
    double decay = 1.0, sine = 0.0; // e^(-sigma t) cos (wd t) and e^(-sigma t) sin (wd t) / wd
    double deflection = 0.0, velocity = 0.0;
};
