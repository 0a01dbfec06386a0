/*
 * Checks isWellFormedUtf8 and isExactUtf8 on named byte sequences. A zero byte still passes as
 * well-formed, while exact refuses it along with everything that is not well-formed.
 */
#include "Utf8Check.h"

#include <gtest/gtest.h>

// A saved state's text may hold a zero (the parser stops there); a name or a path may not.
TEST (Utf8CheckTests, OnlyWellFormedUtf8WithoutZeroBytesIsExact)
{
    struct Case
    {
        const char* name;
        // A std::string with an explicit length keeps the zero byte that a plain literal would end
        // at.
        std::string bytes;
        bool wellFormed, exact;
    };
    const Case cases[] = {
        { "ASCII", "take 1.wav", true, true },
        { "two, three and four bytes", "K\xc3\xbc \xe6\x9d\xb1 \xf0\x9f\x8e\x9a", true, true },
        { "a zero byte", std::string ("a\0b", 3), true, false },
        { "a lone continuation byte", "\x80", false, false },
        { "an overlong slash", "\xc0\xaf", false, false },
        { "an overlong three-byte form", "\xe0\x80\xaf", false, false },
        { "a surrogate", "\xed\xa0\x80", false, false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false, false },
        { "cut short", "\xe6\x9d", false, false },
        { "a lead byte where a continuation belongs", "\xe6\xe6\xb1", false, false },
    };

    for (const auto& c : cases)
    {
        // In this table the two answers differ only for the zero byte.
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.name;
        EXPECT_EQ (isExactUtf8 (c.bytes.data(), c.bytes.size()), c.exact) << c.name;
    }
}
