/*
 * Checks isExactUtf8 on byte strings: only well-formed UTF-8 with no zero byte counts as exact,
 * and each refused case breaks the one rule its name gives.
 */
#include "Utf8Text.h"

#include <gtest/gtest.h>

TEST (Utf8TextTests, OnlyWellFormedUtf8WithoutZeroBytesIsExact)
{
    struct Case
    {
        const char* name;
        // Built with an explicit length, so the zero byte in "a\0b" stays in the string instead of
        // ending it.
        std::string bytes;
        bool exact;
    };
    const Case cases[] = {
        { "ASCII", "take 1.wav", true },
        { "two, three and four bytes", "K\xc3\xbc \xe6\x9d\xb1 \xf0\x9f\x8e\x9a", true },
        { "a zero byte", std::string ("a\0b", 3), false },
        { "a lone continuation byte", "\x80", false },
        { "an overlong slash", "\xc0\xaf", false },
        { "an overlong three-byte form", "\xe0\x80\xaf", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "cut short", "\xe6\x9d", false },
        { "a lead byte where a continuation belongs", "\xe6\xe6\xb1", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isExactUtf8 (c.bytes.data(), c.bytes.size()), c.exact) << c.name;
}
