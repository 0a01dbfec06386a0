#pragma once

#include <juce_core/juce_core.h>

/** The checks a saved state's text passes before JUCE's XML parser sees it, and the
    clean-up its document gets before it becomes the parameter tree.
*/
struct StateDocument
{
    /** False for text that the parser could hang on, recurse too deep into or read past
        the end of: elements nested more than 64 deep as the parser reads them, markup it
        would not read cleanly, malformed UTF-8, a processing
        instruction inside an element, a document type, an entity other than the five
        predefined ones, or a character reference not closed with ';' or naming no character. */
    static bool isSafeToParse (const char* text, size_t length) noexcept;

    /** Keeps the first occurrence of each attribute of the element and drops its repeats. */
    static void keepFirstOfRepeatedAttributes (juce::XmlElement& element);

    /** The text with every exponent of more than nine digits written as nine nines, which
        reads as the same infinity or zero without overflowing JUCE's number parser. */
    static juce::String withBoundedExponents (const juce::String& number);
};
