#include "JsonTextCheck.h"
#include <optional>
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

/** Moves past a string's closing quote, or to the end of a string left open. */
void skipString (TextCursor& cursor, juce::juce_wchar quote)
{
    for (auto escaped = false; ! cursor.position.isEmpty();)
    {
        const auto next = cursor.next();

        if (! escaped && next == quote)
            break;

        escaped = ! escaped && next == '\\';
    }
}

/** After a minus the parser skips white space and adds up the next character as a
    number's first digit, whatever it is: a quote there opens no string. False when the
    text ends first. */
bool skipNumberStart (TextCursor& cursor)
{
    while (juce::CharacterFunctions::isWhitespace (*cursor.position))
        cursor.next();

    return cursor.next() != 0;
}

/** The run of digits the parser is adding up, and whether it is an exponent's. */
struct DigitRun
{
    void take (juce::juce_wchar character)
    {
        if (juce::CharacterFunctions::isDigit (character))
        {
            inExponent = length == 0 ? afterExponentMark : inExponent;
            afterExponentMark = afterPoint = false;
            ++length;
            return;
        }

        // A number's exponent mark follows its digits or its point; a sign may come next.
        const auto isMark = (character == 'e' || character == 'E') && (length > 0 || afterPoint);
        afterExponentMark = isMark || ((character == '+' || character == '-') && afterExponentMark);
        afterPoint = character == '.' && length > 0;
        length = 0;
    }

    /** The character after a minus, which the parser adds up as a first digit, whatever it is. */
    void startAfterMinus()
    {
        inExponent = afterExponentMark;
        afterExponentMark = afterPoint = false;
        length = 1;
    }

    int length = 0;
    bool inExponent = false, afterExponentMark = false, afterPoint = false;
};

/** The containers open at a point of the text, innermost last. */
struct Outline
{
    /** Takes a string that ends at end; the key, when it is one its object already has. */
    std::optional<juce::String> takeString (juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end)
    {
        if (open.empty() || ! open.back().isObject || ! open.back().expectsKey)
            return std::nullopt;

        const auto key = decodeKey (juce::String (start, end));
        open.back().expectsKey = false;

        if (open.back().keys.insert (key).second)
            return std::nullopt;

        return key;
    }

    /** False when the container opened is nested deeper than allowed. */
    bool enter (bool isObject, int deepestNesting)
    {
        open.push_back ({ isObject, isObject, {} });
        return (int) open.size() <= deepestNesting;
    }

    /** False for a bracket that closes nothing. */
    bool leave()
    {
        if (open.empty())
            return false;

        open.pop_back();
        ended = open.empty();
        return true;
    }

    void takeComma()
    {
        if (! open.empty() && open.back().isObject)
            open.back().expectsKey = true;
    }

    std::vector<OpenContainer> open;
    bool ended = false;
};
}

JsonTextCheck::Problem JsonTextCheck::findProblem (const juce::String& text, int deepestNesting)
{
    Outline outline;
    DigitRun digits;
    TextCursor cursor (text);

    for (;;)
    {
        const auto line = cursor.line, column = cursor.column;
        const auto start = cursor.position;
        const auto character = cursor.next();

        if (character == 0)
            return {};

        if (outline.ended && ! juce::CharacterFunctions::isWhitespace (character))
            return { Problem::Kind::textAfterDocument, {}, line, column };

        digits.take (character);

        if (character == '-')
        {
            if (! skipNumberStart (cursor))
                return {};

            digits.startAfterMinus();
            continue;
        }

        if (digits.length > (digits.inExponent ? longestExponentRun : longestDigitRun))
            return { digits.inExponent ? Problem::Kind::longExponent : Problem::Kind::longNumber, {}, line, column };

        // The parser takes single quotes for strings as well as double ones.
        if (character == '"' || character == '\'')
        {
            skipString (cursor, character);

            if (character == '"')
                if (const auto repeated = outline.takeString (start, cursor.position))
                    return { Problem::Kind::repeatedKey, *repeated, line, column };
        }
        else if (character == '{' || character == '[')
        {
            if (! outline.enter (character == '{', deepestNesting))
                return { Problem::Kind::tooDeep, {}, line, column };
        }
        else if (character == '}' || character == ']')
        {
            // An unmatched bracket is the parser's to report.
            if (! outline.leave())
                return {};
        }
        else if (character == ',')
        {
            outline.takeComma();
        }
    }
}
