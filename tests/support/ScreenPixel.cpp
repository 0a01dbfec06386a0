/*
 * Reads one pixel of an X window as 0xRRGGBB. It opens its own display connection, grabs a 1×1
 * image, and shifts each colour mask's bits down to a byte. ignoreXErrors installs a handler that
 * returns zero.
 */
#include "ScreenPixel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <memory>

namespace
{
// Counts the mask's trailing zero bits: 0xff00 gives 8, and a zero mask gives 0.
int bitsBelow (unsigned long mask)
{
    auto shift = 0;

    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }

    return shift;
}

struct ImageDeleter
{
    void operator() (XImage* image) const { XDestroyImage (image); }
};

int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}

std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    return static_cast<std::uint32_t> ((pixel & mask) >> bitsBelow (mask)) & 0xff;
}
}

std::optional<std::uint32_t> readWindowPixel (unsigned long window, int x, int y)
{
    const std::unique_ptr<Display, decltype (&XCloseDisplay)> display { XOpenDisplay (nullptr), XCloseDisplay };

    if (display == nullptr)
        return std::nullopt;

    // A failed grab gives null, and then there is no pixel.
    const std::unique_ptr<XImage, ImageDeleter> image { XGetImage (display.get(), window, x, y, 1, 1, AllPlanes, ZPixmap) };

    if (image == nullptr)
        return std::nullopt;

    const auto pixel = XGetPixel (image.get(), 0, 0);
    return (channel (pixel, image->red_mask) << 16)
           | (channel (pixel, image->green_mask) << 8)
           | channel (pixel, image->blue_mask);
}

void ignoreXErrors()
{
    XSetErrorHandler (ignoreError);
}
