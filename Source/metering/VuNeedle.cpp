/*
 * Advances the needle with the exact solution of its damped second-order motion over a step during
 * which the input holds still. setStepSeconds computes the decay and sine coefficients once per
 * span, and step applies them to deflection and velocity.
 */
#include "VuNeedle.h"

namespace
{
// sigma is the envelope's decay rate; dampedFrequency is the rate at which the needle rings.
constexpr double sigma = VuNeedle::damping * VuNeedle::naturalFrequency;
const double dampedFrequency = VuNeedle::naturalFrequency * std::sqrt (1.0 - VuNeedle::damping * VuNeedle::damping);
}

void VuNeedle::setStepSeconds (double seconds) noexcept
{
    if (juce::exactlyEqual (seconds, stepSeconds))
        return;

    stepSeconds = seconds;
    const auto envelope = std::exp (-sigma * seconds);
    decay = envelope * std::cos (dampedFrequency * seconds);
    sine = envelope * std::sin (dampedFrequency * seconds) / dampedFrequency;
}

void VuNeedle::step (double target) noexcept
{
    // A hot or broken input pins the needle rather than throwing it off the scale.
    const auto input = std::isfinite (target) ? juce::jlimit (0.0, 10.0, target) : 0.0;
    // Working relative to the input makes a steady input the point the needle settles on.
    const auto offset = deflection - input;
    const auto omegaSquared = VuNeedle::naturalFrequency * VuNeedle::naturalFrequency;

    deflection = input + decay * offset + sine * (velocity + sigma * offset);
    velocity = decay * velocity - sine * (sigma * velocity + omegaSquared * offset);
}

void VuNeedle::rest() noexcept
{
    deflection = velocity = 0.0;
}

double VuNeedle::getReading() const noexcept
{
    // Deflection 1 reads 0 VU and 0.5 reads about −6.02; a needle at or near rest reads −100.
    return deflection > 1.0e-5 ? 20.0 * std::log10 (deflection) : -100.0;
}
