#pragma once

#include <juce_core/juce_core.h>

/** True when the bytes are UTF-8 that a juce::String carries exactly. A string keeps the
    bytes it is given, valid or not; only their code points, written out again, show
    whether they were UTF-8. */
inline bool isExactUtf8 (const char* bytes, size_t size)
{
    const auto text = juce::String::fromUTF8 (bytes, (int) size);
    return juce::CharPointer_UTF8::isValidString (bytes, (int) size)
           && juce::String (text.toUTF32()).toStdString() == std::string (bytes, size);
}
