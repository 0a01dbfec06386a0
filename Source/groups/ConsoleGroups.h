#pragma once

#include "GroupMembership.h"
#include <functional>
#include <mutex>
#include <vector>

/** The registry of every instance in this process, shared by them and alive as long as
    any of them is. It polls the members' noted changes on the message thread. */
class ConsoleGroups : private juce::Timer
{
public:
    ConsoleGroups();
    ~ConsoleGroups() override;

    /** The process's registry, made when the first instance needs it. */
    static std::shared_ptr<ConsoleGroups> acquire();

    void add (GroupMembership& member);
    void remove (GroupMembership& member);
    void setGroup (GroupMembership& member, int group, bool takeGroupSettings);
    void spreadPairs (GroupMembership& from);

    /** What the console view shows of one instance. */
    struct Instance
    {
        int number = 0, group = 0, pair = 0, type = 0;
        float drive = 0.0f, output = 0.0f;
        GroupMembership::Track track;

        /** Its output level; only for as long as the visit lasts. */
        const MeterTap* levels = nullptr;
    };

    /** Calls visit for every instance, the members of each group in the order they joined,
        holding the registry so that no instance goes meanwhile. Message thread. */
    void visitInstances (const std::function<void (const Instance&)>& visit);

    /** Set an instance's group or pair, or spread its group's pairs from it, as its own
        window does; false when no such instance is left. */
    bool setGroupOf (int instanceNumber, int group);
    bool setPairOf (int instanceNumber, int pairIndex);
    bool spreadPairsFrom (int instanceNumber);

    /** Hands every noted change to the other members of its group; the latest change of
        each setting wins, so members changed at once settle on one value. The timer calls
        it on the message thread. */
    void propagate();

private:
    void timerCallback() override;
    void setGroupHeld (GroupMembership& member, int group, bool takeGroupSettings);
    void spreadPairsHeld (GroupMembership& from);
    GroupMembership* find (int instanceNumber) const;

    template <typename Function>
    void forEachMemberOf (int group, Function&& function) const
    {
        for (auto* member : members)
            if (member->getGroup() == group)
                function (*member);
    }

    std::mutex lock;
    std::vector<GroupMembership*> members; // in the order they joined their groups
};
