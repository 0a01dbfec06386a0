#pragma once

#include <juce_core/juce_core.h>

/** Reads the outline of a JSON text without recursion, before JUCE's parser (which
    descends once per level and lets the last of a repeated key win) sees it. Syntax is
    left to the parser; this finds what it would take without a word. */
class JsonTextCheck
{
public:
    struct Problem
    {
        enum class Kind
        {
            none,
            tooDeep,
            repeatedKey,
            textAfterDocument,
            longNumber,
            longExponent
        };

        Kind kind = Kind::none;

        /** The repeated key, as the parser would read it. */
        juce::String key;

        /** Where the problem starts, counted from 1. */
        int line = 0, column = 0;
    };

    /** More digits in a row than the parser can add up without overflowing: a number's, and
        an exponent's, which it adds up in an int. */
    static constexpr int longestDigitRun = 18, longestExponentRun = 9;

    /** The first problem in the text, or one of Kind::none. */
    static Problem findProblem (const juce::String& text, int deepestNesting);
};
