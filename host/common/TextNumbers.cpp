/*
 * Parses numbers strictly through strtod and strtoll: only a trimmed, nonempty text that converts
 * to its last character counts. parseNumber also refuses infinities and NaN, and parseInteger
 * refuses values outside the range of int.
 */
#include "TextNumbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
/** Runs a strto* conversion over the trimmed text: empty unless it takes the whole text
    without overflowing. */
template <typename Convert>
auto parseWhole (const juce::String& text, Convert convert) -> std::optional<decltype (convert (nullptr, nullptr))>
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return {};

    char* end = nullptr;
    // The conversions set errno only on error, so it is cleared first; a range error rejects the
    // text.
    errno = 0;
    const auto value = convert (trimmed.toRawUTF8(), &end);

    // The end pointer has to reach the terminator: "6dB" stops at 'd' and is refused.
    if (errno != 0 || *end != '\0')
        return {};

    return value;
}
}

std::optional<double> TextNumbers::parseNumber (const juce::String& text)
{
    const auto value = parseWhole (text, [] (const char* start, char** end) { return std::strtod (start, end); });

    // strtod reads "inf" and "nan" texts, which are refused here.
    if (! value.has_value() || ! std::isfinite (*value))
        return {};

    return value;
}

std::optional<int> TextNumbers::parseInteger (const juce::String& text)
{
    const auto value = parseWhole (text, [] (const char* start, char** end) { return std::strtoll (start, end, 10); });

    if (! value.has_value() || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return {};

    return (int) *value;
}

juce::String TextNumbers::withoutUnit (const juce::String& text, const juce::String& unit)
{
    const auto trimmed = text.trim();
    // The unit matches regardless of case, so "6 DB" with unit "dB" gives "6"; an empty unit
    // leaves the trimmed text.
    return unit.isNotEmpty() && trimmed.endsWithIgnoreCase (unit) ? trimmed.dropLastCharacters (unit.length()).trim() : trimmed;
}
