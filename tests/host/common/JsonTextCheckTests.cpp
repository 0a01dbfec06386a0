/*
 * Checks that JsonTextCheck::findProblem reports a number too long to add up as longNumber, an
 * exponent too long as longExponent, and anything else as none, reading quotes, minus signs and
 * words as JUCE's parser does.
 */
#include "JsonTextCheck.h"

#include <gtest/gtest.h>

// The check reads a text as JUCE's parser will, so that no number the parser adds up can
// overflow: where the two read a character differently, a long number hides from the check.
TEST (JsonTextCheckTests, LongNumbersAreFoundWhereverTheParserReadsThem)
{
    using Kind = JsonTextCheck::Problem::Kind;
    // A 19-digit run is flagged, while the 18 nines below pass; likewise a 10-digit exponent is
    // flagged where 9 digits pass.
    const auto longRun = juce::String::repeatedString ("7", 19);

    struct Case
    {
        const char* name;
        juce::String text;
        Kind expected;
    };
    // The two quote cases are where a check reading quotes unlike the parser would lose track of
    // strings. After a minus, the parser counts the quote as part of the number; inside single
    // quotes, a double quote ends nothing. In both, the long run lies outside any string. In the
    // last two cases the comma after 1e5, and the e of true, leave the following 10-digit number a
    // plain one, short of long.
    const Case cases[] = {
        { "a plain number", "{ \"gain\": " + longRun + " }", Kind::longNumber },
        { "a negative number", "{ \"gain\": -" + longRun + " }", Kind::longNumber },
        { "a quote after a minus, which the parser adds up as a digit",
          "{ \"gain\": -\", \"pan\": 20, \"format\": " + longRun + "wav\", \"bits\": 24 }", Kind::longNumber },
        { "a double quote inside a single-quoted string", "[ '\"', " + longRun + " ]", Kind::longNumber },
        { "the longest number that adds up", "{ \"gain\": -" + juce::String::repeatedString ("9", 18) + " }", Kind::none },
        { "digits in a string", "{ \"file\": \"take-" + longRun + ".wav\" }", Kind::none },
        { "digits in a single-quoted string", "[ '" + longRun + "' ]", Kind::none },
        { "an exponent", "{ \"gain\": -1.5e-3 }", Kind::none },
        { "the longest exponent that adds up", "[ 7E999999999, 1e+999999999, 1e-999999999 ]", Kind::none },
        { "a long exponent", "[ 7777777E7777777777 ]", Kind::longExponent },
        { "a long exponent with a plus", "[ 1e+7777777777 ]", Kind::longExponent },
        { "a long exponent with a minus", "[ 1E-7777777777 ]", Kind::longExponent },
        { "a long exponent after a point", "[ 1.e7777777777 ]", Kind::longExponent },
        { "a number after an exponent", "[ 1e5, 7777777777 ]", Kind::none },
        { "a word's e before a minus", "[ true -7777777777 ]", Kind::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (JsonTextCheck::findProblem (c.text, 16).kind, c.expected) << c.name;
}
