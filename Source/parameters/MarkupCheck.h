#pragma once

#include <cstddef>

/** The check a saved state's text passes before JUCE's XML parser sees it. */
namespace MarkupCheck
{
/** False for text that the parser could hang on, recurse too deep into or read past
    the end of: elements nested more than 64 deep as the parser reads them, markup it
    would not read cleanly, malformed UTF-8, a processing instruction inside an element,
    a document type, an entity other than the five predefined ones, or a character
    reference not closed with ';' or naming no character. */
bool isSafeToParse (const char* text, size_t length) noexcept;
}
