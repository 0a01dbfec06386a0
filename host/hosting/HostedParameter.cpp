/*
 * Wraps a plug-in parameter and sorts it once, on construction: numeric when the texts at both
 * ends of its range parse as numbers, otherwise a list of distinct texts found by sampling the
 * range. setFromText picks setNumber or setListEntry; each converts the text with getValueForText,
 * sets the value, then reads the shown text back to confirm the plug-in took it.
 * describeAcceptedValues gives the wording of every refusal.
 */
#include "HostedParameter.h"
#include "Quoted.h"
#include "TextNumbers.h"

namespace
{
// A continuous parameter that shows words is sampled this finely to find all of them.
constexpr int probesForContinuousLists = 1000;

// Error messages name every text of a list up to this long.
constexpr int longestBriefList = 8;

// Counts digits after the first point: "12.50" gives 2, "12" gives 0.
int countDecimals (const juce::String& numberText)
{
    const auto point = numberText.indexOfChar ('.');
    return point < 0 ? 0 : numberText.length() - point - 1;
}
}

HostedParameter::HostedParameter (juce::AudioProcessorParameter& parameterToUse)
    : parameter (parameterToUse)
{
    const auto first = TextNumbers::parseNumber (parameter.getText (0.0f, 1024));
    const auto last = TextNumbers::parseNumber (parameter.getText (1.0f, 1024));

    // Both ends are compared, as a parameter may show its larger number at 0.
    if (first && last)
    {
        numeric = true;
        minimum = juce::jmin (*first, *last);
        maximum = juce::jmax (*first, *last);
        return;
    }

    const auto steps = parameter.getNumSteps();
    // A discrete parameter with 4 steps is probed at 0, 1/3, 2/3 and 1; others are probed 1001
    // times at spacing 0.001. Repeats are dropped and first-seen order is kept.
    const auto probes = parameter.isDiscrete() && steps > 1 ? steps : probesForContinuousLists + 1;

    for (int i = 0; i < probes; ++i)
        texts.addIfNotAlreadyThere (parameter.getText ((float) i / (float) (probes - 1), 1024));
}

juce::String HostedParameter::getName() const
{
    return parameter.getName (1024);
}

juce::String HostedParameter::getCurrentText() const
{
    return parameter.getCurrentValueAsText();
}

juce::String HostedParameter::describeAcceptedValues (bool brief) const
{
    // A brief description of a long list shows the first two texts, then the last.
    if (! numeric && brief && texts.size() > longestBriefList)
        return texts[0] + ", " + texts[1] + " ... " + texts[texts.size() - 1];

    if (! numeric)
        return texts.joinIntoString (", ");

    // The range comes from the plug-in's own texts at both ends, with its label when it has one.
    const auto label = parameter.getLabel();
    return parameter.getText (0.0f, 1024) + " to " + parameter.getText (1.0f, 1024)
           + (label.isNotEmpty() ? " " + label : juce::String());
}

juce::Result HostedParameter::setFromText (const juce::String& text, bool acceptsPosition, const juce::String& unit)
{
    return numeric ? setNumber (text, unit) : setListEntry (text, acceptsPosition);
}

juce::Result HostedParameter::setNumber (const juce::String& text, const juce::String& unit)
{
    const auto number = TextNumbers::withoutUnit (text, unit);
    const auto requested = TextNumbers::parseNumber (number);

    // The range check uses the number without its unit, while the message quotes the text as
    // given.
    if (! requested || *requested < minimum || *requested > maximum)
        return juce::Result::fail (getName() + " takes a number from " + describeAcceptedValues() + ", not " + quoted (text));

    parameter.setValueNotifyingHost (parameter.getValueForText (number));

    // The plug-in rounds to what it shows, so the text read back has to be within half of
    // its last shown digit of what was asked for.
    const auto shown = getCurrentText();
    const auto taken = TextNumbers::parseNumber (shown);
    // Shown "6.0" has one decimal, so the tolerance is 0.05: asking 6.04 passes, 6.1 fails. The
    // 1.0e-9 absorbs rounding in the parse and the power.
    const auto tolerance = 0.5 * std::pow (10.0, -countDecimals (shown.trim())) + 1.0e-9;

    if (! taken || std::abs (*taken - *requested) > tolerance)
        return juce::Result::fail ("the plug-in did not take " + quoted (text) + " for " + getName() + " (it shows " + quoted (shown) + ")");

    return juce::Result::ok();
}

juce::Result HostedParameter::setListEntry (const juce::String& text, bool acceptsPosition)
{
    const auto entry = findListEntry (text, acceptsPosition);

    if (entry.isEmpty())
        return juce::Result::fail (getName() + " takes one of " + describeAcceptedValues (true)
                                   + (acceptsPosition ? " (or its number 1.." + juce::String (texts.size()) + ")" : juce::String())
                                   + ", not " + quoted (text));

    parameter.setValueNotifyingHost (parameter.getValueForText (entry));

    // The shown text has to equal the entry exactly.
    if (getCurrentText() != entry)
        return juce::Result::fail ("the plug-in did not take " + quoted (text) + " for " + getName() + " (it shows " + quoted (getCurrentText()) + ")");

    return juce::Result::ok();
}

juce::String HostedParameter::findListEntry (const juce::String& text, bool acceptsPosition) const
{
    // An exact match wins before any looser one.
    if (texts.contains (text))
        return text;

    juce::StringArray matches;

    for (const auto& entry : texts)
        if (entry.trim().equalsIgnoreCase (text.trim()))
            matches.add (entry);

    // A match ignoring case and blanks counts only when it is unique; two entries that differ only
    // in case fall through to the position.
    if (matches.size() == 1)
        return matches[0];

    const auto position = TextNumbers::parseInteger (text);

    // Positions count from 1, so "2" picks the second text; they are tried only after text
    // matches, so a list holding "2" as a text picks that text.
    if (acceptsPosition && position.has_value() && *position >= 1 && *position <= texts.size())
        return texts[*position - 1];

    // An empty result tells the caller nothing matched.
    return {};
}
