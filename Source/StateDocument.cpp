#include "StateDocument.h"
#include "MeterSettings.h"
#include <algorithm>
#include <cmath>
#include <set>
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
    MarkupNesting (const char* textToRead, size_t length) noexcept
        : position (textToRead),
          end (std::find (textToRead, textToRead + length, '\0')) // the parser stops at a zero
    {
    }

    bool isWithin (int maximumDepth) noexcept
    {
        auto skippedInstruction = false;

        if (! skipSpace (skippedInstruction) || peek() != '<')
            return false;

        for (int depth = 0;;)
        {
            // At the '<' of an element. Like the parser, allow a gap after it.
            ++position;

            if (! isNameCharacter (peek()) && ! skipSpace (skippedInstruction))
                return false;

            if (! skipName() || ++depth > maximumDepth)
                return false;

            const auto tag = readRestOfTag();

            if (tag == Tag::malformed)
                return false;

            if (tag == Tag::empty)
                --depth;

            // Content, until the next element starts or the root element has ended; the
            // parser reads nothing after that.
            for (;;)
            {
                if (depth == 0)
                    return true;

                skippedInstruction = false;

                if (! skipSpace (skippedInstruction) || position == end)
                    return false;

                if (peek() == '<')
                {
                    if (peek (1) == '/')
                    {
                        // The parser closes whatever element is open at the next '>'.
                        if (! skipPast (position + 2, ">"))
                            return false;

                        --depth;
                    }
                    else if (startsWith ("<![CDATA["))
                    {
                        if (! skipPast (position + 9, "]]>"))
                            return false;
                    }
                    else
                    {
                        break;
                    }
                }
                else if (skippedInstruction || ! skipText())
                {
                    // Text after an instruction sends the parser back to the instruction
                    // forever.
                    return false;
                }
            }
        }
    }

private:
    enum class Tag
    {
        open,
        empty,
        malformed
    };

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

// JUCE's UTF-8 reader believes a lead byte and steps over the bytes it promises, past
// the end of the text if need be; only well-formed text may reach the parser. Surrogates
// and code points past U+10FFFF count as malformed too: a save writes them as character
// references that no restore accepts.
bool isWellFormedUtf8 (const char* text, size_t length) noexcept
{
    for (size_t i = 0; i < length && text[i] != 0; ++i)
    {
        const auto lead = (juce::uint8) text[i];

        if (lead < 0x80)
            continue;

        const auto following = lead < 0xc2 ? 0 : lead < 0xe0 ? 1
                                             : lead < 0xf0   ? 2
                                             : lead < 0xf5   ? 3
                                                             : 0;

        if (following == 0)
            return false;

        // The range of the first continuation byte rules out overlong forms, surrogates
        // and code points past U+10FFFF.
        const auto lowest = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90
                                                               : 0x80;
        const auto highest = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f
                                                                : 0xbf;

        for (int k = 0; k < following; ++k)
        {
            if (++i >= length)
                return false;

            const auto next = (juce::uint8) text[i];

            if (k == 0 ? (next < lowest || next > highest) : (next & 0xc0) != 0x80)
                return false;
        }
    }

    return true;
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

bool StateDocument::isSafeToParse (const char* text, size_t length) noexcept
{
    return isWellFormedUtf8 (text, length)
           && MarkupNesting (text, length).isWithin (maximumStateNesting)
           && ! hasInstructionInsideElements (text, length)
           && hasOnlyPredefinedReferences (text, length);
}

std::optional<StateDocument::Restored> StateDocument::read (const void* data, int sizeInBytes, const juce::Identifier& rootType,
                                                            const juce::NamedValueSet& currentValues)
{
    // A magic number and the text's length, then the text, as juce::AudioProcessor's
    // getXmlFromBinary reads them; the text goes no further than the bytes there are.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic || textLength <= 0)
        return {};

    const auto textSize = juce::jmin (sizeInBytes - headerSize, textLength);

    if (! isSafeToParse (bytes + headerSize, (size_t) textSize))
        return {};

    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + headerSize, textSize));

    if (xml == nullptr || ! xml->hasTagName (rootType))
        return {};

    Restored restored;

    // Exactly "1" to "8" names a group; anything else, or nothing, means none.
    keepFirstOfRepeatedAttributes (*xml);
    const auto groupText = xml->getStringAttribute (groupAttribute);
    restored.group = groupText.length() == 1 ? groupText.getIntValue() : 0;
    restored.namesGroup = xml->hasAttribute (groupAttribute);
    xml->removeAttribute (groupAttribute);

    restored.presetName = xml->getStringAttribute (presetAttribute);
    xml->removeAttribute (presetAttribute);

    // The meters' settings are the instance's own, not parameters.
    restored.meterSource = xml->getStringAttribute (MeterSettings::sourceAttribute);
    restored.meterAlignment = xml->getStringAttribute (MeterSettings::alignmentAttribute);
    xml->removeAttribute (MeterSettings::sourceAttribute);
    xml->removeAttribute (MeterSettings::alignmentAttribute);

    for (auto* child : xml->getChildIterator())
    {
        keepFirstOfRepeatedAttributes (*child);

        if (child->hasAttribute ("value"))
            child->setAttribute ("value", withBoundedExponents (child->getStringAttribute ("value")));
    }

    restored.parameters = juce::ValueTree::fromXml (*xml);

    // A value of "nan" would parse as NaN and slip past the range limits into the audio;
    // like any other text that is not a number, it reads as 0.
    for (auto child : restored.parameters)
        if (const auto* value = child.getPropertyPointer ("value"); value != nullptr && std::isnan ((double) *value))
            child.setProperty ("value", 0.0, nullptr);

    for (const auto& current : currentValues)
        if (const auto id = current.name.toString(); ! restored.parameters.getChildWithProperty ("id", id).isValid())
            restored.parameters.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", current.value } }), nullptr);

    return restored;
}

// A repeated attribute is read at its first occurrence but saved from its last, so the
// values restored and the values saved next would differ; the first one stays.
void StateDocument::keepFirstOfRepeatedAttributes (juce::XmlElement& element)
{
    const auto count = element.getNumAttributes();
    std::set<juce::String> names;
    std::vector<std::pair<juce::String, juce::String>> kept;

    for (int i = 0; i < count; ++i)
        if (const auto name = element.getAttributeName (i); names.insert (name).second)
            kept.emplace_back (name, element.getAttributeValue (i));

    if ((int) kept.size() == count)
        return;

    element.removeAllAttributes();

    for (const auto& [name, value] : kept)
        element.setAttribute (name, value);
}

// JUCE's number parser gathers an exponent in an int, which overflows past nine digits.
// Any exponent that long means infinity or zero, and so do nine nines.
juce::String StateDocument::withBoundedExponents (const juce::String& number)
{
    constexpr size_t safeDigits = 9;
    const auto text = number.toStdString();
    const auto isDigit = [&] (size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    std::string result;
    result.reserve (text.size());

    for (size_t i = 0; i < text.size();)
    {
        const auto isExponentMark = text[i] == 'e' || text[i] == 'E';
        result += text[i++];

        if (! isExponentMark)
            continue;

        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            result += text[i++];

        auto firstSignificant = i;

        while (isDigit (firstSignificant) && text[firstSignificant] == '0')
            ++firstSignificant;

        auto end = firstSignificant;

        while (isDigit (end))
            ++end;

        if (end - firstSignificant > safeDigits)
        {
            result += std::string (safeDigits, '9');
            i = end;
        }
    }

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}
