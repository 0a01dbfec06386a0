#pragma once

/** The gains a track's pan gives its two sides on the mix bus, pan running from -100
    (left) to 100 (right). A mono track is panned at constant power, -3 dB each side at
    the centre; a stereo track is balanced, unity on both sides at the centre, turning
    down the side it moves away from. */
struct PanLaw
{
    double left = 1.0, right = 1.0;

    static PanLaw forMono (double pan) noexcept;
    static PanLaw forStereo (double pan) noexcept;
};
