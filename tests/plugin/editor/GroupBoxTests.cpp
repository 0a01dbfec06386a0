/*
 * Tests the group selector ComboBox against the processor's group membership. Picking a numbered
 * item joins that group, while the leave and spread items leave it or hand out channel pairs.
 * Changes made elsewhere reach the box through the message loop. Extra processor instances created
 * in a test join the same group numbers and act as other members, so membership is shared between
 * instances in one process. The spread test rejoins group 0 after each case.
 */
#include "EditorTest.h"

// The group selector: where it sits, what it shows and what its menu does.
namespace
{
const auto groupArea = boundsOf ("group");

// Reads the channel parameter's raw plain value straight from the value tree, which works for any
// processor, not only the fixture's.
int pairOf (KestruneAudioProcessor& p)
{
    return (int) p.getValueTreeState().getRawParameterValue (channelID)->load();
}
}

class GroupBoxTest : public EditorTest
{
protected:
    // Uses EXPECT rather than ASSERT, since a fatal gtest assertion cannot sit in a function that
    // returns a value.
    juce::ComboBox* groupBoxOf (juce::Component& editor)
    {
        auto* box = controlAt<juce::ComboBox> (editor, groupArea.getCentre());
        EXPECT_NE (box, nullptr);
        return box;
    }
};

TEST_F (GroupBoxTest, SitsOnItsCalmAreaAndShowsTheGroupAtAGlance)
{
    const auto editor = openEditor();
    auto* box = groupBoxOf (*editor);
    ASSERT_NE (box, nullptr);

    EXPECT_EQ (box->getBounds(), groupArea);
    EXPECT_EQ (groupArea, calmAreaOf ("group"));
    EXPECT_NE (box, controlAt<juce::ComboBox> (*editor, dropdownArea.getCentre()));

    // Every designed control keeps its place clear of the selector.
    for (const auto& control : WindowLayout::controls)
        EXPECT_TRUE (juce::String (control.id) == "group" || ! boundsOf (control.id).intersects (groupArea)) << control.id;

    // At first nothing is selected: ID 0 shows the placeholder text, and both items that need a
    // group are disabled.
    EXPECT_EQ (box->getSelectedId(), 0);
    EXPECT_EQ (box->getTextWhenNothingSelected(), "No group");
    EXPECT_FALSE (box->isItemEnabled (KestruneAudioProcessorEditor::spreadPairsItem));
    EXPECT_FALSE (box->isItemEnabled (KestruneAudioProcessorEditor::leaveGroupItem));

    // Synchronous notification makes the selection reach the processor before it is checked; item
    // IDs for groups are the group numbers.
    box->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor.getGroupMembership().getGroup(), 3);
    EXPECT_EQ (box->getText(), "Group 3");
    EXPECT_TRUE (box->isItemEnabled (KestruneAudioProcessorEditor::leaveGroupItem));

    const auto image = snapshot (*editor);
    EXPECT_TRUE (isWhite (image.getPixelAt (groupArea.getX() + 4, groupArea.getCentreY())));

    // A group arriving from elsewhere (a restored state) shows once the message loop runs.
    processor.getGroupMembership().restore (7);
    EXPECT_TRUE (deliverMessagesUntil ([box] { return box->getText() == "Group 7"; }));

    // Leaving sets group 0, and the box returns to nothing selected rather than keeping the leave
    // item shown.
    box->setSelectedId (KestruneAudioProcessorEditor::leaveGroupItem, juce::sendNotificationSync);
    EXPECT_EQ (processor.getGroupMembership().getGroup(), 0);
    EXPECT_EQ (box->getSelectedId(), 0);
}

TEST_F (GroupBoxTest, JoiningTakesTheGroupsSettingsAndMovesItAfterwards)
{
    // A second processor in group 2 holds the settings that the window's processor should take on
    // joining.
    KestruneAudioProcessor member;
    member.getGroupMembership().join (2);
    ::setPlainValue (member, driveID, 5.0f);
    ::setPlainValue (member, typeID, 3.0f);
    ::setPlainValue (member, channelID, 20.0f);
    setPlainValue (channelID, 4.0f);

    const auto editor = openEditor();
    groupBoxOf (*editor)->setSelectedId (2, juce::sendNotificationSync);

    EXPECT_EQ (plainValue (driveID), 5.0f);
    EXPECT_EQ (plainValue (typeID), 3.0f);
    // Drive and type follow the member, but the channel pair stays 4 rather than taking the
    // member's 20.
    EXPECT_EQ (plainValue (channelID), 4.0f);

    // Moved in this window, the setting reaches the other member through the message loop.
    auto* mixKnob = controlAt<juce::Slider> (*editor, mixDisc);
    ASSERT_NE (mixKnob, nullptr);
    mixKnob->setValue (35.0, juce::sendNotificationSync);
    EXPECT_TRUE (deliverMessagesUntil ([&member] { return juce::exactlyEqual (member.getValueTreeState().getRawParameterValue (mixID)->load(), 35.0f); }));
    // The member keeps pair 20: mix is shared across the group, the channel pair is not.
    EXPECT_EQ (pairOf (member), 20);
}

TEST_F (GroupBoxTest, SpreadPairsGivesTheMembersSuccessivePairsInJoiningOrder)
{
    struct Case
    {
        const char* name;
        int startPair;
        std::array<int, 3> expected; // this window's instance, then the others as they joined
    };
    // Example: starting at pair 4, this window keeps 4, the member that joined group 6 first gets
    // 5 and the later one 6. Starting at 35, the last of the 36 pairs, numbering wraps to 0 and 1.
    // The group 1 member is never touched and stays at 0.
    const Case cases[] = {
        { "from the fifth pair", 4, { 4, 5, 6 } },
        { "wrapping after the last pair", 35, { 35, 0, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KestruneAudioProcessor first, later, elsewhere;
        first.getGroupMembership().join (6);
        later.getGroupMembership().join (6);
        elsewhere.getGroupMembership().join (1);
        setPlainValue (channelID, (float) c.startPair);

        const auto editor = openEditor();
        auto* box = groupBoxOf (*editor);
        ASSERT_NE (box, nullptr);
        box->setSelectedId (6, juce::sendNotificationSync);
        // The window joins group 6 last, yet its instance keeps the start pair and the others
        // follow in their own joining order.
        box->setSelectedId (KestruneAudioProcessorEditor::spreadPairsItem, juce::sendNotificationSync);

        EXPECT_EQ ((std::array<int, 3> { pairOf (processor), pairOf (first), pairOf (later) }), c.expected);
        EXPECT_EQ (pairOf (elsewhere), 0);
        EXPECT_EQ (box->getText(), "Group 6");
        // Each case makes new member processors but reuses the fixture's processor, so it leaves
        // the group here to start the next case outside any group.
        processor.getGroupMembership().join (0);
    }
}
