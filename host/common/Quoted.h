#pragma once

#include <juce_core/juce_core.h>

/** A text the user typed or a name from a file, as every message of the tool quotes it. */
inline juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}

/** The text with its control characters written as escapes ("\n", "\x1b"), so that a name
    holding them cannot break the one line an error is shown on. */
inline juce::String withControlCharactersEscaped (const juce::String& text)
{
    juce::String escaped;

    for (const auto character : text)
    {
        if (character == '\n')
            escaped << "\\n";
        else if (character == '\r')
            escaped << "\\r";
        else if (character == '\t')
            escaped << "\\t";
        else if (character < 0x20 || (character >= 0x7f && character < 0xa0) || character == 0x2028 || character == 0x2029)
            escaped << (character < 0x100 ? "\\x" + juce::String::toHexString ((int) character).paddedLeft ('0', 2)
                                          : "\\u" + juce::String::toHexString ((int) character).paddedLeft ('0', 4));
        else
            escaped += character;
    }

    return escaped;
}
