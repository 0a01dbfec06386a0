#pragma once

#include <cstdint>
#include <optional>

/** What the X server shows at (x, y) inside a mapped window, as 0xRRGGBB; nothing when
    the window cannot be read. Kept apart from JUCE because Xlib's names clash with it. */
std::optional<std::uint32_t> readWindowPixel (unsigned long window, int x, int y);

/** Keeps X protocol errors from ending the process, as a host's own handler does: a
    plug-in window on a bare X server without a window manager sets properties whose
    atoms that server never made. */
void ignoreXErrors();
