/*
 * Tests the console page, where ConsoleView lists live processor instances as rows under group
 * headings and sets their pair and group. The view is built from the fixture processor's group
 * membership and each test calls refresh before reading rows after creating, renaming, regrouping,
 * destroying or running an instance. rowOf finds an instance's row by its instance number,
 * skipping headings, and pairOf reads its channel parameter. The last test opens the editor, shows
 * the page with its button and saves a picture of it.
 */
#include "EditorTest.h"
#include "GestureLog.h"

// The console page: every instance of the process, grouped, set from one window.
namespace
{
int numberOf (KestruneAudioProcessor& p) { return p.getGroupMembership().getInstanceNumber(); }

const ConsoleView::Row* rowOf (const ConsoleView& view, KestruneAudioProcessor& p)
{
    const auto& rows = view.getRows();
    const auto found = std::find_if (rows.begin(), rows.end(), [&] (const auto& r) { return ! r.isHeading && r.number == numberOf (p); });
    // Null when no instance row carries that number.
    return found != rows.end() ? &*found : nullptr;
}

int pairOf (KestruneAudioProcessor& p) { return (int) p.getValueTreeState().getRawParameterValue (channelID)->load(); }

} // namespace

class ConsoleViewTest : public EditorTest
{
protected:
    // Built from the fixture's processor, whose row must be the one marked as its own.
    ConsoleView view { processor.getGroupMembership() };
};

TEST_F (ConsoleViewTest, InstancesComeAndGoNamedAsTheirTracksWithThisOneMarked)
{
    auto second = std::make_unique<KestruneAudioProcessor>();
    KestruneAudioProcessor third;
    third.updateTrackProperties ({ juce::String ("Lead vocal"), juce::Colours::orange });
    // A track with no name and no colour must show "Instance" and its number, with no colour.
    second->updateTrackProperties ({ std::nullopt, juce::Colour() });
    view.refresh();

    ASSERT_NE (rowOf (view, *second), nullptr);
    EXPECT_EQ (rowOf (view, *second)->name, "Instance " + juce::String (numberOf (*second)));
    EXPECT_FALSE (rowOf (view, *second)->colour.has_value());
    EXPECT_EQ (rowOf (view, third)->name, "Lead vocal");
    EXPECT_EQ (rowOf (view, third)->colour, juce::Colours::orange);
    EXPECT_TRUE (rowOf (view, processor)->isOwn);
    EXPECT_FALSE (rowOf (view, third)->isOwn);

    // Grouped first, by group; the ungrouped last, in the order they were made.
    third.getGroupMembership().join (2);
    view.refresh();
    const auto& rows = view.getRows();
    // Two headings and three instances: group 2 with third, then group 0 for the ungrouped, with
    // the fixture's processor before second.
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_TRUE (rows[0].isHeading && rows[0].group == 2);
    EXPECT_EQ (rows[1].number, numberOf (third));
    EXPECT_TRUE (rows[2].isHeading && rows[2].group == 0);
    EXPECT_EQ (rows[3].number, numberOf (processor));
    EXPECT_EQ (rows[4].number, numberOf (*second));

    const auto gone = numberOf (*second);
    // Destroying the instance must drop its row on the next refresh.
    second.reset();
    view.refresh();
    EXPECT_TRUE (std::none_of (view.getRows().begin(), view.getRows().end(), [gone] (const auto& r) { return r.number == gone; }));
}

TEST_F (ConsoleViewTest, PairsAndGroupsSetHereReachTheInstanceAndItsHost)
{
    KestruneAudioProcessor a, b;
    GestureLog host;
    a.addListener (&host);
    view.setPairOf (numberOf (a), 9);
    EXPECT_EQ (pairOf (a), 9);
    // The one pair change must reach the host listener as one logged entry.
    EXPECT_EQ (host.names.size(), 1);

    view.setGroupOf (numberOf (a), 4);
    view.setGroupOf (numberOf (b), 4);
    // The listener is detached before the group changes, so the count above covers only the pair
    // change.
    a.removeListener (&host);
    EXPECT_EQ (a.getGroupMembership().getGroup(), 4);
    EXPECT_EQ (b.getGroupMembership().getGroup(), 4);

    // Two members of one group on one pair are marked; spreading the group parts them,
    // its first member as shown keeping its own.
    view.setPairOf (numberOf (b), 9);
    EXPECT_TRUE (rowOf (view, a)->sharesPair && rowOf (view, b)->sharesPair);
    // The fixture's processor is in neither a and b's group nor on their pair, so it is not
    // marked.
    EXPECT_FALSE (rowOf (view, processor)->sharesPair);

    view.spreadPairs (4);
    EXPECT_EQ (pairOf (a), 9);
    // a, first of the group as shown, keeps 9, and b moves to the next pair, 10.
    EXPECT_EQ (pairOf (b), 10);
    EXPECT_FALSE (rowOf (view, a)->sharesPair || rowOf (view, b)->sharesPair);

    view.setGroupOf (numberOf (b), 0);
    EXPECT_EQ (b.getGroupMembership().getGroup(), 0);
}

TEST_F (ConsoleViewTest, LevelsFollowTheSignalWithTheMetersBallistics)
{
    KestruneAudioProcessor quiet;

    for (auto* instance : { &processor, &quiet })
        instance->prepareToPlay (48000.0, 480);

    view.refresh();

    // Half a second of a sine at -18 dBFS peak, 0 VU, through one (all dry, so that its
    // output is its input); silence through the other.
    setPlainValue (mixID, 0.0f);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    // -18 dB is a factor of about 0.126.
    const auto peak = juce::Decibels::decibelsToGain (-18.0f);

    // 50 blocks of 480 at 48 kHz make half a second.
    for (int block = 0; block < 50; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                buffer.setSample (c, i, peak * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) (block * 480 + i) / 48000.0f));

        processor.processBlock (buffer, midi);
        // The cleared buffer feeds silence to quiet; it is filled again at the next block.
        buffer.clear();
        quiet.processBlock (buffer, midi);
    }

    view.refresh();
    // A sine at -18 dBFS peak must read as level 1.0, 0 VU, within 0.03.
    EXPECT_NEAR (rowOf (view, processor)->level, 1.0, 0.03);
    EXPECT_LT (rowOf (view, quiet)->level, 1.0e-3);
}

TEST_F (ConsoleViewTest, FiveInstancesInTwoGroupsAsTheWindowShowsThem)
{
    std::array<KestruneAudioProcessor, 4> others;
    const char* names[] { "Kick", "Snare", "Bass", "" };
    const juce::Colour colours[] { juce::Colours::red, juce::Colours::orange, juce::Colours::blue, {} };

    for (size_t i = 0; i < others.size(); ++i)
        if (juce::String (names[i]).isNotEmpty())
            others[i].updateTrackProperties ({ juce::String (names[i]), colours[i] });

    for (auto* member : { &processor, &others[0], &others[1] })
        member->getGroupMembership().join (1);

    others[2].getGroupMembership().join (2);
    // Three instances in group 1 and two in group 2; Kick and Snare are then both set to pair 4.
    others[3].getGroupMembership().join (2);
    ::setPlainValue (others[0], channelID, 4.0f);
    ::setPlainValue (others[1], channelID, 4.0f);
    ::setPlainValue (others[2], driveID, 6.0f);

    const auto editor = openEditor();
    auto& window = static_cast<KestruneAudioProcessorEditor&> (*editor);
    auto* button = controlAt<juce::TextButton> (window, boundsOf ("console").getCentre());
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    // The click is handled through the message loop, so messages are delivered until the page
    // shows.
    EXPECT_TRUE (deliverMessagesUntil ([&] { return window.getConsoleView().isVisible(); }));
    // Seven rows: two headings and five instances.
    EXPECT_EQ (window.getConsoleView().getRows().size(), 7u);

    // The picture is kept for viewing; the test only needs the save to succeed.
    EXPECT_TRUE (savePicture (snapshot (window), "console-view.png"));

    window.showConsole (false);
    EXPECT_FALSE (window.getConsoleView().isVisible());
}
