#include "GestureLog.h"
#include "ProcessorTest.h"

// What a member takes from its group on joining, as its host sees it.
using GroupMembershipTests = ProcessorTest;

TEST_F (GroupMembershipTests, JoiningTakesEveryLinkedSettingButThePairInTheGroupsOrder)
{
    KestruneAudioProcessor member;
    const std::pair<const juce::String&, float> settings[] = { { channelID, 9.0f }, { driveID, 7.25f }, { typeID, 3.0f }, { noiseID, 12.5f }, { outputID, -6.0f }, { oversampleID, 2.0f }, { mixID, 55.0f } };

    for (const auto& [id, value] : settings)
        ::setPlainValue (member, id, value);

    member.getGroupMembership().join (5);

    GestureLog log;
    processor.addListener (&log);
    processor.getGroupMembership().join (5);
    processor.removeListener (&log);

    EXPECT_EQ (log.names, (juce::StringArray { "Type", "Drive", "Noise", "Output", "Oversample", "Mix" }));

    // The pair stays this instance's own.
    for (const auto& [id, value] : settings)
        EXPECT_EQ (plainValue (id), id == channelID ? 0.0f : value) << id;
}
