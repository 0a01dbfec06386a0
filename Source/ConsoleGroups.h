#pragma once

#include "GroupMembership.h"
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

    /** Hands every noted change to the other members of its group; the latest change of
        each setting wins, so members changed at once settle on one value. The timer calls
        it on the message thread. */
    void propagate();

private:
    void timerCallback() override;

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
