/*
 * Parses a trimmed text with strtod or strtoll and keeps the value only if the whole text was
 * consumed without a range error.
 */
#include "TextNumbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

std::optional<double> TextNumbers::parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return {};

    const auto* const start = trimmed.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtod (start, &end);

    // "inf" and "nan" parse but are refused here, as is "1e999", which overflows.
    if (errno != 0 || *end != '\0' || ! std::isfinite (value))
        return {};

    return value;
}

std::optional<int> TextNumbers::parseInteger (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return {};

    const auto* const start = trimmed.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtoll (start, &end, 10);

    // A value that fits a long long but not an int, such as 3000000000, is refused.
    if (errno != 0 || *end != '\0'
        || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return {};

    return (int) value;
}
