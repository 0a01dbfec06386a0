/*
 * Feeds MarkupCheck::isSafeToParse a table of named byte strings, each with the answer expected.
 * The cases cover nesting depth, closing marks inside attribute values, text, comments and CDATA,
 * unclosed constructs and unquoted attributes. They also cover processing instructions, document
 * types, entities, character references, malformed UTF-8 and empty input.
 */
#include "MarkupCheck.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
// Writes depth opening tags and then as many closing ones, so nested (2) is "<a><a></a></a>"; 64
// levels must pass and 65 must not.
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}
}

// What JUCE's parser reads cleanly passes; what it could hang on, recurse too deep into or
// read past the end of does not.
TEST (MarkupCheckTests, PassesOnlyMarkupTheParserReadsCleanly)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool safe;
    };
    const Case cases[] = {
        { "a saved state", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS group=\"2\"><PARAM id=\"drive\" value=\"6.0\"/></PARAMETERS>", true },
        { "64 levels", nested (64), true },
        { "65 levels", nested (65), false },
        { "closing marks in text, values, comments and CDATA", "<a x=\"</b>\">t/> <!-- </a> --><![CDATA[</a>]]><b/></a>", true },
        { "a gap after the '<'", "< a></a>", true },
        { "text after the root", "<a/>trailing", true },
        { "an unclosed comment", "<a><!-- </a>", false },
        { "an unclosed CDATA section", "<a><![CDATA[x</a>", false },
        { "an unquoted attribute", "<a x=1/>", false },
        { "an unclosed element", "<a><b>", false },
        { "an instruction inside an element", "<a><?pi x?>text</a>", false },
        { "a document type", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false },
        { "an unknown entity", "<a>&e;</a>", false },
        { "the predefined entities and references", "<a x=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\"/>", true },
        { "a reference without ';'", "<a x=\"&#65\"/>", false },
        { "a reference past U+10FFFF", "<a x=\"&#x110000;\"/>", false },
        { "malformed UTF-8", "<a x=\"\xc0\xaf\"/>", false },
        { "a zero ends the text", std::string ("<a/>\0\xff", 6), true },
        { "nothing", "", false },
    };

    // Each text is passed with its std::string size, so the case built with a length of 6 hands
    // over the bytes after its zero as well, and the empty case has a size of 0.
    for (const auto& c : cases)
        EXPECT_EQ (MarkupCheck::isSafeToParse (c.text.data(), c.text.size()), c.safe) << c.name;
}
