/*
 * Links one instance's parameter tree to the shared registry. The constructor gathers the table's
 * linked parameters and registers the instance; the destructor unregisters it. noteChange,
 * lock-free, stamps an edit from any thread with a process-wide increasing counter. setFromGroup,
 * called by the registry, writes a group value as a host gesture after leaving it in
 * arrivingFromGroup, so its echo is not stamped as a new change.
 */
#include "GroupMembership.h"
#include "ConsoleGroups.h"
#include "Parameters.h"

namespace
{
// Orders changes across every member of the process, so the latest one wins.
std::atomic<std::uint64_t> nextChangeStamp { 1 };
// Starts at 1 and is never handed out twice in one process.
std::atomic<int> nextInstanceNumber { 1 };
}

GroupMembership::GroupMembership (juce::AudioProcessorValueTreeState& parametersIn)
    : channel (*parametersIn.getParameter (channelID)),
      processor (parametersIn.processor),
      parameters (parametersIn),
      instanceNumber (nextInstanceNumber.fetch_add (1)),
      registry (ConsoleGroups::acquire())
{
    // Filling in table order, skipping unlinked entries, makes linked[k] the same parameter in
    // every member, which the registry relies on when it matches by index.
    auto next = linked.begin();

    for (const auto* info : parametersInListOrder)
    {
        if (! info->linked)
            continue;

        next->parameter = parameters.getParameter (info->id);
        next->value = parameters.getRawParameterValue (info->id);
        ++next;
    }

    registry->add (*this);
}

GroupMembership::~GroupMembership()
{
    registry->remove (*this);
}

void GroupMembership::join (int newGroup)
{
    if (! juce::isPositiveAndNotGreaterThan (newGroup, numGroups) || newGroup == getGroup())
        return;

    registry->setGroup (*this, newGroup, true);
    announceGroupChange();
}

void GroupMembership::restore (int savedGroup)
{
    // Anything outside 0 to numGroups becomes 0, no group.
    const auto newGroup = juce::isPositiveAndNotGreaterThan (savedGroup, numGroups) ? savedGroup : 0;

    if (newGroup == getGroup())
        return;

    // Unlike join, the host's display is not told of the change; only listeners are.
    registry->setGroup (*this, newGroup, false);
    sendChangeMessage();
}

void GroupMembership::spreadPairs()
{
    registry->spreadPairs (*this);
}

void GroupMembership::noteChange (const juce::String& parameterID, float newValue) noexcept
{
    if (getGroup() == 0)
        return;

    for (auto& l : linked)
    {
        if (l.parameter->paramID != parameterID)
            continue;

        // The group's own edit arriving: consumed once, not sent back.
        auto arriving = l.arrivingFromGroup.load();

        // The exchange resets the mark to NaN, which equals nothing, so only one matching
        // notification is swallowed. A different value, or a second identical one, gets a stamp.
        if (juce::exactlyEqual (arriving, newValue) && l.arrivingFromGroup.compare_exchange_strong (arriving, std::numeric_limits<float>::quiet_NaN()))
            return;

        l.changeStamp.store (nextChangeStamp.fetch_add (1));
        return;
    }
}

void GroupMembership::setFromGroup (Linked& l, float newValue)
{
    // The round trip through the normalised form yields the value the parameter will actually
    // hold, so the exact comparison in noteChange matches it.
    const auto normalised = l.parameter->convertTo0to1 (newValue);
    const auto arriving = l.parameter->convertFrom0to1 (normalised);

    if (juce::exactlyEqual (l.value->load(), arriving))
        return;

    // Stored before the set, so a noteChange that the set brings about already finds it.
    l.arrivingFromGroup.store (arriving);
    l.parameter->beginChangeGesture();
    l.parameter->setValueNotifyingHost (normalised);
    l.parameter->endChangeGesture();
}

void GroupMembership::setChannel (int pairIndex)
{
    const auto normalised = channel.convertTo0to1 ((float) pairIndex);

    if (juce::exactlyEqual (channel.getValue(), normalised))
        return;

    channel.beginChangeGesture();
    channel.setValueNotifyingHost (normalised);
    channel.endChangeGesture();
}

int GroupMembership::getPairIndex() const
{
    return juce::roundToInt (channel.convertFrom0to1 (channel.getValue()));
}

void GroupMembership::setTrack (const juce::String& name, std::optional<juce::Colour> colour)
{
    const juce::ScopedLock guard (trackLock);
    track = { name, colour };
}

GroupMembership::Track GroupMembership::getTrack() const
{
    const juce::ScopedLock guard (trackLock);
    return track;
}

float GroupMembership::valueOf (const juce::String& parameterID) const
{
    return parameters.getRawParameterValue (parameterID)->load();
}

void GroupMembership::announceGroupChange()
{
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails {}.withNonParameterStateChanged (true));
    sendChangeMessage();
}
