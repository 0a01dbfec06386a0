#pragma once

/** While it lives, an X error is ignored instead of ending the process, as a host
    application's own handler would have it. JUCE installs its handler only inside a
    JUCEApplication, and a display without a window manager lacks atoms it asks for. */
class IgnoredXErrors
{
public:
    IgnoredXErrors();
    ~IgnoredXErrors();

    IgnoredXErrors (const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator= (const IgnoredXErrors&) = delete;
};
