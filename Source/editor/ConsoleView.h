#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "ConsoleGroups.h"
#include "VuNeedle.h"
#include <map>

/** The window's second page: every instance of the plug-in in this process, grouped by
    console group (the ungrouped last), with its track, group, pair, type, drive, output
    and output level. Groups and pairs are set from here as in each instance's own window.
    It follows the registry at 50 Hz on the message thread. */
class ConsoleView : public juce::Component,
                    private juce::Timer
{
public:
    /** Shown from the window of the instance this membership belongs to. */
    explicit ConsoleView (GroupMembership& ownMembership);
    ~ConsoleView() override;

    /** A line of the list: a group's heading, or an instance. */
    struct Row
    {
        bool isHeading = false;
        int group = 0;

        // An instance's line.
        int number = 0, pair = 0, type = 0;
        float drive = 0.0f, output = 0.0f;
        juce::String name;
        std::optional<juce::Colour> colour;
        double level = 0.0; // the VU deflection: 1 reads 0 VU
        bool sharesPair = false, isOwn = false;

        bool operator== (const Row&) const;
    };

    const std::vector<Row>& getRows() const noexcept { return rows; }

    /** Reads the registry and the instances' levels now, as the timer does. */
    void refresh();

    /** As the menus of a row and the headings do. */
    void setGroupOf (int instanceNumber, int group);
    void setPairOf (int instanceNumber, int pairIndex);
    void spreadPairs (int group);

    /** Called when the user asks for the channel page again. */
    std::function<void()> onClose;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int rowHeight = 24;

private:
    class RowList;

    void timerCallback() override;
    void showMenuFor (const Row& row, int x);

    /** Follows an instance's output level with a VU needle. */
    struct LevelFollower
    {
        std::uint64_t position = 0;
        VuNeedle needle;
        double lastArrival = 0.0;
    };

    using RowsByGroup = std::array<std::vector<Row>, GroupMembership::numGroups + 1>;

    double follow (LevelFollower& follower, const MeterTap& levels, double nowSeconds);
    RowsByGroup readInstances (double nowSeconds);
    static std::vector<Row> withHeadings (RowsByGroup& byGroup);

    GroupMembership& own;
    const std::shared_ptr<ConsoleGroups> registry;
    std::map<int, LevelFollower> followers;
    std::vector<Row> rows;
    double lastRefresh = -1.0;

    juce::TextButton backButton;
    juce::Viewport viewport;
    std::unique_ptr<RowList> list;

    JUCE_DECLARE_NON_COPYABLE (ConsoleView)
};
