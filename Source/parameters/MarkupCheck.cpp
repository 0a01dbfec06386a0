#include "MarkupCheck.h"
#include "Utf8Check.h"
#include <algorithm>
#include <string_view>

namespace
{
// Saved projects nest two levels deep; the XML parser recurses once per level, so a
// hostile blob nested far deeper could exhaust the host's stack.
constexpr int maximumStateNesting = 64;

// Reads markup the way juce::XmlDocument does, so that only what the parser takes for the
// start or the end of an element moves the depth: a "</" or "/>" in text, in an attribute
// value, in a comment or in a CDATA section closes nothing. Where the parser would stop with
// an error, read something else than this or carry on after an error, the text is refused.
// References are checked on their own, below; a well-formed one holds no markup.
class MarkupNesting
{
public:
    /** Reads the text up to textEnd, where the parser stops. */
    MarkupNesting (const char* textToRead, const char* textEnd) noexcept
        : position (textToRead),
          end (textEnd)
    {
    }

    bool isWithin (int maximumDepth) noexcept
    {
        auto skippedInstruction = false;

        if (! skipSpace (skippedInstruction) || peek() != '<')
            return false;

        for (int depth = 0;;)
        {
            if (! readElementStart (depth, maximumDepth))
                return false;

            if (const auto content = readContent (depth); content != Content::nextElement)
                return content == Content::rootClosed;
        }
    }

private:
    enum class Tag
    {
        open,
        empty,
        malformed
    };

    enum class Content
    {
        nextElement,
        rootClosed,
        malformed
    };

    // At the '<' of an element: its name and attributes. Like the parser, allow a gap after
    // the '<'.
    bool readElementStart (int& depth, int maximumDepth) noexcept
    {
        ++position;
        auto skippedInstruction = false;

        if (! isNameCharacter (peek()) && ! skipSpace (skippedInstruction))
            return false;

        if (! skipName() || ++depth > maximumDepth)
            return false;

        const auto tag = readRestOfTag();

        if (tag == Tag::empty)
            --depth;

        return tag != Tag::malformed;
    }

    // Content, until the next element starts or the root element has ended; the parser
    // reads nothing after that.
    Content readContent (int& depth) noexcept
    {
        for (;;)
        {
            if (depth == 0)
                return Content::rootClosed;

            auto skippedInstruction = false;

            if (! skipSpace (skippedInstruction) || position == end)
                return Content::malformed;

            if (peek() == '<')
            {
                if (peek (1) == '/')
                {
                    // The parser closes whatever element is open at the next '>'.
                    if (! skipPast (position + 2, ">"))
                        return Content::malformed;

                    --depth;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast (position + 9, "]]>"))
                        return Content::malformed;
                }
                else
                {
                    return Content::nextElement;
                }
            }
            else if (skippedInstruction || ! skipText())
            {
                // Text after an instruction sends the parser back to the instruction forever.
                return Content::malformed;
            }
        }
    }

    char peek (size_t offset = 0) const noexcept
    {
        return (size_t) (end - position) > offset ? position[offset] : '\0';
    }

    bool startsWith (std::string_view prefix) const noexcept
    {
        return (size_t) (end - position) >= prefix.size() && std::string_view (position, prefix.size()) == prefix;
    }

    // Moves past the first occurrence of the marker at or after from.
    bool skipPast (const char* from, std::string_view marker) noexcept
    {
        const auto found = std::search (std::min (from, end), end, marker.begin(), marker.end());

        if (found == end)
            return false;

        position = found + marker.size();
        return true;
    }

    static bool isSpace (char c) noexcept
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    // The characters of a name the parser accepts, as far as they are ASCII; any other
    // character where a name could go refuses the text.
    static bool isNameCharacter (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool skipName() noexcept
    {
        const auto start = position;

        while (isNameCharacter (peek()))
            ++position;

        return position != start;
    }

    // Whitespace, comments and processing instructions, as the parser skips them between
    // markup. False when a comment or instruction is not closed.
    bool skipSpace (bool& skippedInstruction) noexcept
    {
        for (;;)
        {
            while (isSpace (peek()))
                ++position;

            if (startsWith ("<!--"))
            {
                if (! skipPast (position + 4, "-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast (position + 2, "?>"))
                    return false;

                skippedInstruction = true;
            }
            else
            {
                return true;
            }
        }
    }

    // Attributes with quoted values, up to and past "/>" or ">".
    Tag readRestOfTag() noexcept
    {
        for (auto skippedInstruction = false;;)
        {
            if (! skipSpace (skippedInstruction))
                return Tag::malformed;

            if (startsWith ("/>"))
            {
                position += 2;
                return Tag::empty;
            }

            if (peek() == '>')
            {
                ++position;
                return Tag::open;
            }

            if (! skipName() || ! skipSpace (skippedInstruction) || peek() != '=')
                return Tag::malformed;

            ++position;

            if (! skipSpace (skippedInstruction))
                return Tag::malformed;

            const auto quote = peek();

            if ((quote != '"' && quote != '\'') || ! skipPast (position + 1, std::string_view (&quote, 1)))
                return Tag::malformed;
        }
    }

    // Character data up to the next markup, with the comments inside it.
    bool skipText() noexcept
    {
        for (;;)
        {
            position = std::find (position, end, '<');

            if (position == end)
                return false;

            if (! startsWith ("<!--"))
                return true;

            if (! skipPast (position + 4, "-->"))
                return false;
        }
    }

    const char* position;
    const char* const end;
};

// JUCE's XML parser never returns from a processing instruction followed by text inside
// an element: it skips the instruction, finds text, steps back to the instruction and
// skips it again. Saved states carry only the declaration before the root element.
bool hasInstructionInsideElements (const char* text, size_t length) noexcept
{
    bool insideRoot = false;

    for (size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] != '<')
            continue;

        const auto next = text[i + 1];

        if (next == '?')
        {
            if (insideRoot)
                return true;
        }
        else if (next != '!')
        {
            insideRoot = true;
        }
    }

    return false;
}

// JUCE's parser reads the name of any other "&name;" back in as XML of its own, which
// none of these checks sees, expands entities a DTD declares, and steps past the end of
// the text after a hexadecimal character reference that the text ends in. Saved states
// use the predefined entities and character references closed with ';' only.
bool hasOnlyPredefinedReferences (const char* text, size_t length) noexcept
{
    const auto startsWith = [&] (size_t position, std::string_view prefix) {
        return length - position >= prefix.size() && std::string_view (text + position, prefix.size()) == prefix;
    };

    for (size_t i = 0; i < length; ++i)
    {
        if (startsWith (i, "<!") && ! startsWith (i, "<!--") && ! startsWith (i, "<![CDATA["))
            return false;

        if (text[i] != '&')
            continue;

        if (startsWith (i, "&amp;") || startsWith (i, "&lt;") || startsWith (i, "&gt;")
            || startsWith (i, "&quot;") || startsWith (i, "&apos;"))
            continue;

        if (! startsWith (i, "&#"))
            return false;

        auto j = i + 2;
        const auto hexadecimal = j < length && (text[j] == 'x' || text[j] == 'X');
        j += hexadecimal ? 1 : 0;
        const auto start = j;
        juce::uint32 code = 0;

        for (; j < length; ++j)
        {
            const auto digit = hexadecimal ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[j])
                                           : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);

            if (digit < 0)
                break;

            code = code * (hexadecimal ? 16u : 10u) + (juce::uint32) digit;

            if (code > 0x10ffff)
                return false;
        }

        if (j == start || j >= length || text[j] != ';')
            return false;

        i = j;
    }

    return true;
}
}

bool MarkupCheck::isSafeToParse (const char* text, size_t length) noexcept
{
    // The parser stops at a zero byte. JUCE's UTF-8 reader steps past the end of malformed
    // text; surrogates and code points past U+10FFFF count as malformed too: a save writes
    // them as character references that no restore accepts.
    const auto parsedEnd = std::find (text, text + length, '\0');

    return isWellFormedUtf8 (text, (size_t) (parsedEnd - text))
           && MarkupNesting (text, parsedEnd).isWithin (maximumStateNesting)
           && ! hasInstructionInsideElements (text, length)
           && hasOnlyPredefinedReferences (text, length);
}
