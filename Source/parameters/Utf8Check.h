#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>

/** True when the bytes are well-formed UTF-8: no overlong forms, surrogates, code points
    past U+10FFFF or sequences cut short by the end. Checked byte by byte, since JUCE's own
    conversions believe a lead byte and step over the bytes it promises, past the end of
    the text if need be. */
inline bool isWellFormedUtf8 (const char* bytes, size_t size) noexcept
{
    const auto* text = reinterpret_cast<const juce::uint8*> (bytes);

    for (size_t i = 0; i < size;)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const auto length = lead >= 0xc2 && lead <= 0xdf ? 2u : lead >= 0xe0 && lead <= 0xef ? 3u
                                                            : lead >= 0xf0 && lead <= 0xf4   ? 4u
                                                                                             : 0u;

        if (length == 0 || size - i < length)
            return false;

        // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
        const auto second = text[i + 1];
        const auto lowest = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90
                                                               : 0x80;
        const auto highest = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f
                                                                : 0xbf;

        if (second < lowest || second > highest)
            return false;

        for (size_t k = 2; k < length; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

        i += length;
    }

    return true;
}

/** True when the bytes are UTF-8 that a juce::String carries exactly: well-formed and free
    of zero bytes. */
inline bool isExactUtf8 (const char* bytes, size_t size) noexcept
{
    return std::find (bytes, bytes + size, '\0') == bytes + size && isWellFormedUtf8 (bytes, size);
}
