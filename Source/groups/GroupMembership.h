#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "Parameters.h"
#include <array>
#include <atomic>
#include <limits>
#include <optional>
#include <memory>

class ConsoleGroups;
class MeterTap;

/** One instance's place in the console groups: no group, or one of eight whose members
    move together on every setting but the channel pair.

    Changes are noted here on whatever thread makes them (the audio thread included: only
    atomics are touched) and handed to the other members by the registry on the message
    thread, as host-visible edits inside change gestures.
*/
class GroupMembership : public juce::ChangeBroadcaster
{
public:
    static constexpr int numGroups = 8;

    explicit GroupMembership (juce::AudioProcessorValueTreeState& parameters);
    ~GroupMembership() override;

    /** 0 for no group, else 1 to 8. */
    int getGroup() const noexcept { return group.load(); }

    /** Joins a group (0 leaves) and takes the settings its members already share. */
    void join (int newGroup);

    /** Joins a group as a saved state names it (anything out of range means none),
        keeping the settings the state brought. */
    void restore (int savedGroup);

    /** Gives the group's members successive channel pairs: this instance keeps its own,
        the others follow in the order they joined, wrapping after the last pair. */
    void spreadPairs();

    /** Called for every parameter change, on any thread; allocation- and lock-free. */
    void noteChange (const juce::String& parameterID, float newValue) noexcept;

    /** The instance's place on the console as the console view shows it. */
    struct Track
    {
        juce::String name; // empty where the host does not say
        std::optional<juce::Colour> colour;
    };

    /** As the host names the track; message thread. */
    void setTrack (const juce::String& name, std::optional<juce::Colour> colour);
    Track getTrack() const;

    /** 1 for the process's first instance, 2 for the next... */
    int getInstanceNumber() const noexcept { return instanceNumber; }

    /** The instance's output level, which the console view reads. */
    void setOutputLevels (const MeterTap& levels) noexcept { outputLevels = &levels; }
    const MeterTap* getOutputLevels() const noexcept { return outputLevels; }

    /** A parameter's current value, by its ID. */
    float valueOf (const juce::String& parameterID) const;

private:
    friend class ConsoleGroups;

    static constexpr size_t numLinked = numLinkedParameters;

    struct Linked
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* value = nullptr;

        // Stamp of the latest change made on this member itself; 0 for none.
        std::atomic<std::uint64_t> changeStamp { 0 };

        // The value the group is setting, so that its arrival is not sent back.
        std::atomic<float> arrivingFromGroup { std::numeric_limits<float>::quiet_NaN() };

        // The latest stamp the registry has dealt with; message thread, under its lock.
        std::uint64_t handledStamp = 0;
    };

    void setFromGroup (Linked& linked, float newValue);
    void setChannel (int pairIndex);
    int getPairIndex() const;
    void announceGroupChange();

    // The table's linked parameters, in its list order.
    std::array<Linked, numLinked> linked;
    juce::RangedAudioParameter& channel;
    juce::AudioProcessor& processor;
    std::atomic<int> group { 0 };
    juce::AudioProcessorValueTreeState& parameters;
    const int instanceNumber;
    const MeterTap* outputLevels = nullptr;

    juce::CriticalSection trackLock;
    Track track;

    const std::shared_ptr<ConsoleGroups> registry;

    JUCE_DECLARE_NON_COPYABLE (GroupMembership)
};
