/*
 * Installs an X error handler that returns zero for the object's lifetime, then restores the
 * previous handler.
 */
#include "IgnoredXErrors.h"
#include <X11/Xlib.h>

namespace
{
XErrorHandler previousHandler = nullptr;

int ignore (Display*, XErrorEvent*)
{
    return 0;
}
}

IgnoredXErrors::IgnoredXErrors()
{
    previousHandler = XSetErrorHandler (ignore);
}

IgnoredXErrors::~IgnoredXErrors()
{
    XSetErrorHandler (previousHandler);
}
