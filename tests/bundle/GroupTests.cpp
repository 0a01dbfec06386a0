#include "ParameterText.h"
#include "BundleState.h"
#include "MessageLoop.h"
#include "Parameters.h"
#include "PluginHost.h"
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

// Several instances of the built bundle in one process, as a DAW holds them, linked in
// console groups. Groups reach the bundle through the saved state, as a reopened project
// brings them. Built with ThreadSanitizer and with AddressSanitizer by the test script.
namespace
{
const juce::File bundle { MORVANE_TEST_BUNDLE };
constexpr int blockSize = 64;

std::unique_ptr<juce::AudioPluginInstance> loadInstance()
{
    std::unique_ptr<juce::AudioPluginInstance> loaded;
    const auto loading = PluginHost::load (bundle, 48000.0, blockSize, loaded);
    EXPECT_TRUE (loading.wasOk()) << loading.getErrorMessage();
    return loaded;
}

/** Restores a state that names only the group (0 for none), which keeps every setting. */
void restoreGroup (juce::AudioPluginInstance& instance, int group)
{
    const juce::String attribute = group != 0 ? " group=\"" + juce::String (group) + "\"" : "";
    restoreComponentState (instance, pluginBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS" + attribute + "/>"));
}

juce::String textOf (juce::AudioPluginInstance& instance, const char* name)
{
    return PluginHost::findParameter (instance, name)->getCurrentValueAsText();
}

void setText (juce::AudioPluginInstance& instance, const char* name, const char* text)
{
    ASSERT_TRUE (setParameterText (*PluginHost::findParameter (instance, name), text));
}

/** Runs the message loop until the condition holds, or gives up after ten seconds. */
template <typename Condition>
bool eventually (Condition&& condition)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return false;

        deliverPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** Automates Drive the way a DAW does: a new value before each block, on the audio thread. */
void automateDrive (juce::AudioPluginInstance& instance, int blocks, float firstValue, float lastValue)
{
    auto* drive = PluginHost::findParameter (instance, "Drive");
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        const auto plain = juce::jmap ((float) b, 0.0f, (float) juce::jmax (1, blocks - 1), firstValue, lastValue);
        drive->setValue (plain / 12.0f);
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
}
}

class GroupTests : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (GroupTests, MembersFollowEveryLinkedSettingAndKeepTheirPairs)
{
    auto a = loadInstance(), b = loadInstance(), c = loadInstance(), other = loadInstance();
    ASSERT_TRUE (a && b && c && other);

    setText (*b, "Channel", "5 | 6");
    setText (*c, "Channel", "9 | 10");

    for (auto* member : { a.get(), b.get(), c.get() })
        restoreGroup (*member, 3);

    restoreGroup (*other, 4);
    const auto otherTexts = parameterTexts (*other);

    struct Move
    {
        const char* name;
        const char* text;
    };
    const Move moves[] = { { "Type", "W" }, { "Drive", "7.25" }, { "Noise", "12.50" }, { "Output", "-6.00" }, { "Oversample", "4x" }, { "Mix", "55.00" } };

    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.name);
        setText (*a, move.name, move.text);
        EXPECT_TRUE (eventually ([&] { return textOf (*b, move.name) == move.text && textOf (*c, move.name) == move.text; }));
    }

    // A member moved on its own is followed as well, and no one else's pair changes.
    setText (*c, "Drive", "1.50");
    EXPECT_TRUE (eventually ([&] { return textOf (*a, "Drive") == "1.50" && textOf (*b, "Drive") == "1.50"; }));
    setText (*a, "Channel", "13 | 14");
    setText (*a, "Drive", "2.00");
    EXPECT_TRUE (eventually ([&] { return textOf (*b, "Drive") == "2.00" && textOf (*c, "Drive") == "2.00"; }));
    EXPECT_EQ (textOf (*b, "Channel"), "5 | 6");
    EXPECT_EQ (textOf (*c, "Channel"), "9 | 10");
    EXPECT_EQ (parameterTexts (*other), otherTexts);

    // A state without a group leaves it.
    restoreGroup (*b, 0);
    setText (*a, "Drive", "3.00");
    EXPECT_TRUE (eventually ([&] { return textOf (*c, "Drive") == "3.00"; }));
    EXPECT_EQ (textOf (*b, "Drive"), "2.00");
}

TEST_F (GroupTests, AFollowerReportsTheChangeToItsHostAsAGesture)
{
    auto a = loadInstance(), follower = loadInstance();
    ASSERT_TRUE (a && follower);
    restoreGroup (*a, 8);
    restoreGroup (*follower, 8);

    // What a DAW hears from the follower, on whichever thread the plug-in tells it: a
    // touch, the new value, a release.
    struct HostView : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { note ("value"); }
        void parameterGestureChanged (int, bool starting) override { note (starting ? "begin" : "end"); }

        void note (const char* event)
        {
            const std::lock_guard guard (lock);
            events.push_back (event);
        }

        std::vector<std::string> heard()
        {
            const std::lock_guard guard (lock);
            return events;
        }

        std::mutex lock;
        std::vector<std::string> events;
    } hostView;

    auto* drive = PluginHost::findParameter (*follower, "Drive");
    drive->addListener (&hostView);
    setText (*a, "Drive", "5.00");
    EXPECT_TRUE (eventually ([&] { return hostView.heard().size() >= 3; }));
    drive->removeListener (&hostView);

    EXPECT_EQ (hostView.heard(), (std::vector<std::string> { "begin", "value", "end" }));
    EXPECT_EQ (textOf (*follower, "Drive"), "5.00");
}

TEST_F (GroupTests, TheGroupTravelsWithTheSavedState)
{
    auto a = loadInstance(), follower = loadInstance(), reopened = loadInstance(), leftBehind = loadInstance();
    ASSERT_TRUE (a && follower && reopened && leftBehind);

    restoreGroup (*a, 5);
    restoreGroup (*follower, 5);
    setText (*a, "Drive", "4.00");
    ASSERT_TRUE (eventually ([&] { return textOf (*follower, "Drive") == "4.00"; }));

    juce::MemoryBlock inGroup;
    a->getStateInformation (inGroup);
    reopened->setStateInformation (inGroup.getData(), (int) inGroup.getSize());
    EXPECT_EQ (textOf (*reopened, "Drive"), "4.00");

    // Saved after leaving, the state brings no group.
    restoreGroup (*follower, 0);
    juce::MemoryBlock outOfGroup;
    follower->getStateInformation (outOfGroup);
    restoreGroup (*leftBehind, 5);
    leftBehind->setStateInformation (outOfGroup.getData(), (int) outOfGroup.getSize());

    setText (*a, "Drive", "8.00");
    EXPECT_TRUE (eventually ([&] { return textOf (*reopened, "Drive") == "8.00"; }));
    EXPECT_EQ (textOf (*leftBehind, "Drive"), "4.00");
    EXPECT_EQ (textOf (*follower, "Drive"), "4.00");
}

TEST_F (GroupTests, AutomationOnTheAudioThreadReachesTheOtherMembers)
{
    auto automated = loadInstance(), follower = loadInstance();
    ASSERT_TRUE (automated && follower);
    restoreGroup (*automated, 1);
    restoreGroup (*follower, 1);

    std::thread audio ([&] { automateDrive (*automated, 400, 0.0f, 9.0f); });
    audio.join();

    EXPECT_EQ (textOf (*automated, "Drive"), "9.00");
    EXPECT_TRUE (eventually ([&] { return textOf (*follower, "Drive") == "9.00"; }));
}

TEST_F (GroupTests, TwoMembersAutomatedAtOnceSettleOnOneValue)
{
    auto first = loadInstance(), second = loadInstance(), third = loadInstance();
    ASSERT_TRUE (first && second && third);

    for (auto* member : { first.get(), second.get(), third.get() })
        restoreGroup (*member, 2);

    std::atomic<int> finished { 0 };
    std::thread one ([&] { automateDrive (*first, 600, 12.0f, 3.0f); ++finished; });
    std::thread two ([&] { automateDrive (*second, 600, 0.0f, 6.0f); ++finished; });

    while (finished < 2)
    {
        deliverPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    one.join();
    two.join();

    // The host hands its last automated values to each plug-in's controller a little
    // later too, so a member may move once more; then all stay on one value. Judged by what
    // each member saves: under load this test host can deliver a queued automation value to
    // a controller after the member's own edit, which leaves the host's copy behind while
    // the members agree.
    const auto sharedValue = [&] {
        const auto value = savedValue (*first, driveID);
        return value == savedValue (*second, driveID) && value == savedValue (*third, driveID) ? value : juce::String();
    };
    auto steadySince = std::chrono::steady_clock::now();
    auto steadyValue = sharedValue();

    ASSERT_TRUE (eventually ([&] {
        if (const auto value = sharedValue(); value != steadyValue || value.isEmpty())
        {
            steadyValue = value;
            steadySince = std::chrono::steady_clock::now();
        }

        return steadyValue.isNotEmpty() && std::chrono::steady_clock::now() - steadySince > std::chrono::milliseconds (300);
    }));

    EXPECT_TRUE (steadyValue == "3.0" || steadyValue == "6.0") << steadyValue;
}

TEST_F (GroupTests, MembersComeAndGoWhileAnotherIsAutomated)
{
    auto automated = loadInstance(), follower = loadInstance();
    ASSERT_TRUE (automated && follower);
    restoreGroup (*automated, 6);
    restoreGroup (*follower, 6);

    std::atomic<bool> running { true };
    std::thread audio ([&] {
        while (running)
            automateDrive (*automated, 50, 0.0f, 12.0f);
    });

    for (int round = 0; round < 12; ++round)
    {
        auto visitor = loadInstance();
        ASSERT_NE (visitor, nullptr);
        restoreGroup (*visitor, 6);
        const auto initial = textOf (*visitor, "Drive");
        EXPECT_TRUE (eventually ([&] { return textOf (*visitor, "Drive") != initial; }));
    }

    running = false;
    audio.join();

    const auto last = textOf (*automated, "Drive");
    EXPECT_TRUE (eventually ([&] { return textOf (*follower, "Drive") == last; }));
}

TEST_F (GroupTests, APresetLoadedOnAMemberReachesEveryMemberAndEachKeepsItsPair)
{
    auto a = loadInstance(), b = loadInstance();
    ASSERT_TRUE (a && b);
    setText (*b, "Channel", "5 | 6");

    for (auto* member : { a.get(), b.get() })
        restoreGroup (*member, 3);

    // As a host loads a .vstpreset: the state the plug-in saved with the preset's name in it.
    restoreComponentState (*a, pluginBlob ("<PARAMETERS preset=\"Warm\"><PARAM id=\"channel\" value=\"20.0\"/>"
                                           "<PARAM id=\"drive\" value=\"6.5\"/><PARAM id=\"type\" value=\"4.0\"/></PARAMETERS>"));

    EXPECT_TRUE (eventually ([&] { return textOf (*b, "Drive") == "6.50" && textOf (*b, "Type") == "T"; }));
    EXPECT_EQ (textOf (*a, "Channel"), "41 | 42");
    EXPECT_EQ (textOf (*b, "Channel"), "5 | 6");

    // Still a member: its own next change reaches the other.
    setText (*a, "Mix", "40.00");
    EXPECT_TRUE (eventually ([&] { return textOf (*b, "Mix") == "40.00"; }));
}
