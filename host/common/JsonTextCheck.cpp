#include "JsonTextCheck.h"
#include <set>

namespace
{
struct OpenContainer
{
    bool isObject = false, expectsKey = false;
    std::set<juce::String> keys;
};

// A key as the parser reads it, escapes and all, so that "a" and "\u0061" are one key.
juce::String decodeKey (const juce::String& quotedKey)
{
    juce::var list;

    if (juce::JSON::parse ("[" + quotedKey + "]", list).failed() || ! list.isArray() || list.size() != 1)
        return quotedKey;

    return list[0].toString();
}

/** The characters of a text with their line and column. */
class TextCursor
{
public:
    explicit TextCursor (const juce::String& text) : position (text.getCharPointer()) {}

    juce::juce_wchar next() noexcept
    {
        const auto character = position.getAndAdvance();
        line += character == '\n' ? 1 : 0;
        column = character == '\n' ? 1 : column + 1;
        return character;
    }

    juce::CharPointer_UTF8 position;
    int line = 1, column = 1;
};
}

JsonTextCheck::Problem JsonTextCheck::findProblem (const juce::String& text, int deepestNesting)
{
    std::vector<OpenContainer> open;
    auto ended = false;
    auto digitsInARow = 0;
    TextCursor cursor (text);

    for (;;)
    {
        const auto line = cursor.line, column = cursor.column;
        const auto start = cursor.position;
        const auto character = cursor.next();

        if (character == 0)
            return {};

        if (ended && ! juce::CharacterFunctions::isWhitespace (character))
            return { Problem::Kind::textAfterDocument, {}, line, column };

        digitsInARow = juce::CharacterFunctions::isDigit (character) ? digitsInARow + 1 : 0;

        // After a minus the parser skips white space and adds up the next character as a
        // number's first digit, whatever it is: a quote there opens no string.
        if (character == '-')
        {
            while (juce::CharacterFunctions::isWhitespace (*cursor.position))
                cursor.next();

            if (cursor.next() == 0)
                return {};

            digitsInARow = 1;
            continue;
        }

        if (digitsInARow > longestDigitRun)
            return { Problem::Kind::longNumber, {}, line, column };

        // The parser takes single quotes for strings as well as double ones.
        if (character == '"' || character == '\'')
        {
            for (auto escaped = false; ! cursor.position.isEmpty();)
            {
                const auto next = cursor.next();

                if (! escaped && next == character)
                    break;

                escaped = ! escaped && next == '\\';
            }

            if (character == '"' && ! open.empty() && open.back().isObject && open.back().expectsKey)
            {
                const auto key = decodeKey (juce::String (start, cursor.position));
                open.back().expectsKey = false;

                if (! open.back().keys.insert (key).second)
                    return { Problem::Kind::repeatedKey, key, line, column };
            }
        }
        else if (character == '{' || character == '[')
        {
            open.push_back ({ character == '{', character == '{', {} });

            if ((int) open.size() > deepestNesting)
                return { Problem::Kind::tooDeep, {}, line, column };
        }
        else if (character == '}' || character == ']')
        {
            // An unmatched bracket is the parser's to report.
            if (open.empty())
                return {};

            open.pop_back();
            ended = open.empty();
        }
        else if (character == ',' && ! open.empty() && open.back().isObject)
        {
            open.back().expectsKey = true;
        }
    }
}
