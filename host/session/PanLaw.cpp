/*
 * Maps a pan of -100 to 100 to side gains: cosine and sine over a quarter turn for mono, linear
 * balance for stereo.
 */
#include "PanLaw.h"

#include <cmath>

PanLaw PanLaw::forMono (double pan) noexcept
{
    const auto angle = (pan + 100.0) / 200.0 * std::acos (-1.0) / 2.0;
    return { std::cos (angle), std::sin (angle) };
}

PanLaw PanLaw::forStereo (double pan) noexcept
{
    return { pan > 0.0 ? 1.0 - pan / 100.0 : 1.0,
             pan < 0.0 ? 1.0 + pan / 100.0 : 1.0 };
}
