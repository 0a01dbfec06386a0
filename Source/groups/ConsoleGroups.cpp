/*
 * Keeps one registry per process that hands each change to a linked setting on to the other
 * members of the same group. acquire returns the registry through a weak pointer guarded by
 * registryLock, so the registry lives only while some member holds it, and a later member gets a
 * fresh one. Members add themselves when built and remove themselves when destroyed. Every walk of
 * the member list runs under the registry's own mutex. A 50 Hz timer calls propagate, and the
 * calls keyed by instance number serve the console view.
 */
#include "ConsoleGroups.h"
#include "Parameters.h"

namespace
{
std::mutex registryLock;
// Weak, so this pointer never keeps the registry alive: its lifetime is exactly that of the
// members' shared pointers.
std::weak_ptr<ConsoleGroups> currentRegistry;

// Null once the last owner has let go, which lets the timer tell whether its own registry is still
// the current one.
std::shared_ptr<ConsoleGroups> lockCurrentRegistry()
{
    const std::lock_guard guard (registryLock);
    return currentRegistry.lock();
}
}

ConsoleGroups::ConsoleGroups()
{
    // A member follows within a frame or two of the window; cheap when nothing changed.
    startTimerHz (50);
}

ConsoleGroups::~ConsoleGroups()
{
    stopTimer();
}

std::shared_ptr<ConsoleGroups> ConsoleGroups::acquire()
{
    const std::lock_guard guard (registryLock);
    auto registry = currentRegistry.lock();

    // Null when no instance has asked yet, or when every earlier one has gone; the new registry is
    // then remembered weakly for the next caller.
    if (registry == nullptr)
    {
        registry = std::make_shared<ConsoleGroups>();
        currentRegistry = registry;
    }

    return registry;
}

void ConsoleGroups::add (GroupMembership& member)
{
    const std::lock_guard guard (lock);
    members.push_back (&member);
}

void ConsoleGroups::remove (GroupMembership& member)
{
    // Waits for a propagation in progress, which may be setting this member.
    const std::lock_guard guard (lock);
    members.erase (std::remove (members.begin(), members.end(), &member), members.end());
}

void ConsoleGroups::setGroup (GroupMembership& member, int group, bool takeGroupSettings)
{
    const std::lock_guard guard (lock);
    setGroupHeld (member, group, takeGroupSettings);
}

void ConsoleGroups::setGroupHeld (GroupMembership& member, int group, bool takeGroupSettings)
{
    // The first match in members is the group's earliest remaining joiner, since each join moves
    // the member to the back. setFromGroup records each copied value as arriving, so the joiner's
    // own notifications do not send them back.
    if (takeGroupSettings && group != 0)
    {
        const auto first = std::find_if (members.begin(), members.end(), [group] (auto* m) { return m->getGroup() == group; });

        if (first != members.end())
            for (size_t k = 0; k < GroupMembership::numLinked; ++k)
                member.setFromGroup (member.linked[k], (*first)->linked[k].value->load());
    }

    member.group.store (group);

    // The newest member of its group comes last.
    members.erase (std::remove (members.begin(), members.end(), &member), members.end());
    members.push_back (&member);

    // What the member did before joining is not the group's business.
    for (auto& l : member.linked)
        l.handledStamp = l.changeStamp.load();
}

void ConsoleGroups::spreadPairs (GroupMembership& from)
{
    const std::lock_guard guard (lock);
    spreadPairsHeld (from);
}

void ConsoleGroups::spreadPairsHeld (GroupMembership& from)
{
    const auto group = from.getGroup();

    if (group == 0)
        return;

    // For example, with from on pair 3 and two other members, they get pairs 4 and 5 in join
    // order, taken modulo channelChoices.size() so they wrap to 0.
    const auto start = from.getPairIndex();
    auto next = 1;

    forEachMemberOf (group, [&] (GroupMembership& m) {
        if (&m != &from)
            m.setChannel ((start + next++) % channelChoices.size());
    });
}

// Caller holds lock; a linear search, null when the instance has gone.
GroupMembership* ConsoleGroups::find (int instanceNumber) const
{
    const auto found = std::find_if (members.begin(), members.end(), [instanceNumber] (auto* m) { return m->getInstanceNumber() == instanceNumber; });
    return found != members.end() ? *found : nullptr;
}

void ConsoleGroups::visitInstances (const std::function<void (const Instance&)>& visit)
{
    const std::lock_guard guard (lock);

    // The lock stays held across every visit, so each member pointer, and its levels pointer,
    // remains valid until visit returns.
    for (auto* member : members)
        visit ({ member->getInstanceNumber(), member->getGroup(), member->getPairIndex(), juce::roundToInt (member->valueOf (typeID)),
                 member->valueOf (driveID), member->valueOf (outputID), member->getTrack(), member->getOutputLevels() });
}

bool ConsoleGroups::setGroupOf (int instanceNumber, int group)
{
    const std::lock_guard guard (lock);
    auto* member = find (instanceNumber);

    // Group 0 is allowed and means leaving; only values above numGroups or below 0 are refused.
    if (member == nullptr || ! juce::isPositiveAndNotGreaterThan (group, GroupMembership::numGroups))
        return false;

    // An unchanged group sends no announcement, yet still reports true.
    if (member->getGroup() != group)
    {
        setGroupHeld (*member, group, true);
        member->announceGroupChange();
    }

    return true;
}

bool ConsoleGroups::setPairOf (int instanceNumber, int pairIndex)
{
    const std::lock_guard guard (lock);
    auto* member = find (instanceNumber);

    if (member == nullptr || ! juce::isPositiveAndBelow (pairIndex, channelChoices.size()))
        return false;

    member->setChannel (pairIndex);
    return true;
}

bool ConsoleGroups::spreadPairsFrom (int instanceNumber)
{
    const std::lock_guard guard (lock);
    auto* member = find (instanceNumber);

    if (member != nullptr)
        spreadPairsHeld (*member);

    return member != nullptr;
}

// During the last owner's release on another thread, lockCurrentRegistry yields null or a newer
// registry, and this one then skips its work.
void ConsoleGroups::timerCallback()
{
    // The last instance may be going on another thread: then this registry is too.
    if (const auto self = lockCurrentRegistry(); self.get() == this)
        propagate();
}

void ConsoleGroups::propagate()
{
    const std::lock_guard guard (lock);

    for (int group = 1; group <= GroupMembership::numGroups; ++group)
    {
        for (size_t k = 0; k < GroupMembership::numLinked; ++k)
        {
            GroupMembership* latest = nullptr;
            std::uint64_t latestStamp = 0;

            // Finds the member holding the newest unhandled stamp for setting k and marks every
            // stamp handled, so each change is passed on once. Example: A stamped 10 and B stamped
            // 12 since the last poll; B wins, and A takes B's value.
            forEachMemberOf (group, [&] (GroupMembership& m) {
                auto& l = m.linked[k];
                const auto stamp = l.changeStamp.load();

                if (stamp > l.handledStamp && stamp > latestStamp)
                {
                    latestStamp = stamp;
                    latest = &m;
                }

                l.handledStamp = stamp;
            });

            if (latest == nullptr)
                continue;

            const auto value = latest->linked[k].value->load();

            // setFromGroup skips members already at the value, so repeats cost no host edits.
            forEachMemberOf (group, [&] (GroupMembership& m) {
                if (&m != latest)
                    m.setFromGroup (m.linked[k], value);
            });
        }
    }
}
