/*
 * Builds the console page. While the page is showing, a 50 Hz timer calls refresh, which reads
 * every instance from the shared registry into one bucket per group and follows each instance's
 * meter tap with its own VU needle. It then flattens the buckets into rows: groups 1 upward first,
 * the ungrouped last, each under a heading. The rows are repainted only when something shown has
 * changed. RowList paints those rows and sends clicks back to showMenuFor, whose menus change the
 * registry and refresh at once. Followers are kept by instance number between refreshes and are
 * dropped once their instance is no longer visited.
 */
#include "ConsoleView.h"
#include "MeterBridge.h"
#include "MeterSettings.h"
#include "MeterTap.h"

namespace
{
const juce::Colour pageColour { 0xff17212c }, rowColour { 0xff1e2b38 }, ownRowColour { 0xff2d4d6e }, headingColour { 0xff0f161e };
const juce::Colour textColour { 0xffe8eef4 }, dimTextColour { 0xff8fa3b8 }, warningColour { 0xffff6b5b }, levelColour { 0xff5fd38d };

// A host that stops calling the plug-in leaves the bar to fall as in silence.
constexpr double silenceAfterSeconds = 0.1;

// The bar spans the VU scale's printed range.
constexpr double lowestReading = -20.0, highestReading = 3.0;

// The title takes the top headerHeight pixels and the column headings the next
// columnHeadingHeight; resized starts the viewport below both.
constexpr int headerHeight = 44, columnHeadingHeight = 22;

// x is in the list's own coordinates; paint adds the viewport's x when it draws the headings above
// the list.
struct Column
{
    const char* heading;
    int x, width;
};

// Across the 784-pixel list, the scroll bar's width kept free at the right.
const Column swatchColumn { "", 8, 10 }, nameColumn { "Track", 26, 226 }, groupColumn { "Group", 258, 86 },
    pairColumn { "Pair", 350, 96 }, typeColumn { "Type", 452, 44 }, driveColumn { "Drive", 502, 80 },
    outputColumn { "Output", 588, 80 }, levelColumn { "Level", 674, 96 };

// The columns paint labels; the swatch column is left out, since its heading is empty.
const Column* const columns[] { &nameColumn, &groupColumn, &pairColumn, &typeColumn, &driveColumn, &outputColumn, &levelColumn };

// Row-local, with y at 0, because RowList::paint moves the origin to each row before drawing it.
juce::Rectangle<int> cell (const Column& column, int height) { return { column.x, 0, column.width, height }; }

// Group 0 means ungrouped: 0 gives "No group" and 3 gives "Group 3".
juce::String groupText (int group) { return group == 0 ? juce::String ("No group") : "Group " + juce::String (group); }
} // namespace

// Every shown field takes part so that refresh skips a repaint only when nothing visible changed;
// exact float comparison makes any level movement count.
bool ConsoleView::Row::operator== (const Row& other) const
{
    return isHeading == other.isHeading && group == other.group && number == other.number && pair == other.pair && type == other.type
           && juce::exactlyEqual (drive, other.drive) && juce::exactlyEqual (output, other.output) && name == other.name
           && colour == other.colour && juce::exactlyEqual (level, other.level) && sharesPair == other.sharesPair && isOwn == other.isOwn;
}

//==============================================================================
/** The rows, in the scrolling part of the page. */
class ConsoleView::RowList : public juce::Component
{
public:
    explicit RowList (ConsoleView& viewIn) : view (viewIn) {}

    void paint (juce::Graphics& g) override
    {
        // Row i is drawn at y = i * rowHeight, the same spacing mouseDown divides by.
        auto y = 0;

        for (const auto& row : view.rows)
        {
            // The state is saved and the origin moved so that both painters draw each row from y
            // 0; restoring undoes the origin before the next row.
            g.saveState();
            g.setOrigin ({ 0, y });

            if (row.isHeading)
                paintHeading (g, row);
            else
                paintInstance (g, row);

            g.restoreState();
            y += rowHeight;
        }
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        // With rowHeight 24, a click at y 53 gives index 2, the third row; clicks below the last
        // row fall outside the range and are ignored.
        const auto index = event.y / rowHeight;

        if (juce::isPositiveAndBelow (index, (int) view.rows.size()))
            view.showMenuFor (view.rows[(size_t) index], event.x);
    }

private:
    // The "Spread pairs" label fills the level column widened 20 px to the left, the same region
    // showMenuFor tests for x >= levelColumn.x - 20; the ungrouped heading has no label.
    void paintHeading (juce::Graphics& g, const Row& row) const
    {
        g.setColour (headingColour);
        g.fillRect (0, 0, getWidth(), rowHeight);
        g.setColour (dimTextColour);
        g.setFont (juce::FontOptions (13.0f, juce::Font::bold));
        g.drawText (groupText (row.group).toUpperCase(), 8, 0, 300, rowHeight, juce::Justification::centredLeft);

        if (row.group != 0)
        {
            g.setColour (textColour);
            g.setFont (juce::FontOptions (13.0f));
            g.drawText ("Spread pairs", levelColumn.x - 20, 0, levelColumn.width + 20, rowHeight, juce::Justification::centredRight);
        }
    }

    void paintInstance (juce::Graphics& g, const Row& row) const
    {
        g.setColour (row.isOwn ? ownRowColour : rowColour);
        // The fill starts 1 px down, leaving a line of the page between rows.
        g.fillRect (0, 1, getWidth(), rowHeight - 1);

        // The swatch is drawn only when the track reported a colour.
        if (row.colour)
        {
            g.setColour (*row.colour);
            g.fillRect (cell (swatchColumn, rowHeight).reduced (0, 5));
        }

        const auto text = [&] (const Column& column, const juce::String& value, juce::Colour colour = textColour) {
            g.setColour (colour);
            g.drawText (value, cell (column, rowHeight).reduced (2, 0), juce::Justification::centredLeft, true);
        };

        g.setFont (juce::FontOptions (14.0f, row.isOwn ? juce::Font::bold : juce::Font::plain));
        text (nameColumn, row.name);
        g.setFont (juce::FontOptions (14.0f));
        text (groupColumn, groupText (row.group) + juce::String::fromUTF8 (" \xe2\x96\xbe"));
        // A pair shared with another member of the same group shows a trailing "!" in the warning
        // colour.
        text (pairColumn, channelChoices[row.pair].trim() + juce::String::fromUTF8 (" \xe2\x96\xbe") + (row.sharesPair ? "  !" : ""),
              row.sharesPair ? warningColour : textColour);
        text (typeColumn, typeNames[row.type]);
        text (driveColumn, juce::String (row.drive, 2) + " dB");
        text (outputColumn, juce::String (row.output, 2) + " dB");

        const auto bar = cell (levelColumn, rowHeight).reduced (0, 8).toFloat();
        g.setColour (headingColour);
        g.fillRect (bar);

        // level is a VU deflection, so its decibels are VU; a deflection of 0 or less reads as the
        // bottom of the bar. Deflection 1 gives 0 VU and a fraction of 20/23, about 0.87; 0.1
        // gives -20 and an empty bar. Any reading above 0 VU turns red, and anything past +3 fills
        // the bar.
        const auto reading = row.level > 0.0 ? juce::Decibels::gainToDecibels (row.level) : lowestReading;
        const auto fraction = juce::jlimit (0.0, 1.0, (reading - lowestReading) / (highestReading - lowestReading));
        g.setColour (reading > 0.0 ? warningColour : levelColour);
        g.fillRect (bar.withWidth (bar.getWidth() * (float) fraction));

        // 0 VU.
        g.setColour (dimTextColour);
        // 0 VU sits 20/23 of the way across the bar, at about 83.5 px of a 96 px bar.
        const auto zero = bar.getX() + bar.getWidth() * (float) (-lowestReading / (highestReading - lowestReading));
        g.drawVerticalLine (juce::roundToInt (zero), bar.getY() - 2.0f, bar.getBottom() + 2.0f);
    }

    ConsoleView& view;
};

//==============================================================================
ConsoleView::ConsoleView (GroupMembership& ownMembership)
    : own (ownMembership),
      registry (ConsoleGroups::acquire()),
      list (std::make_unique<RowList> (*this))
{
    // The button only reports the click; the owner decides what onClose does, and an unset onClose
    // is skipped.
    backButton.setButtonText (juce::String::fromUTF8 ("\xe2\x97\x80 Channel"));
    backButton.onClick = [this] {
        if (onClose != nullptr)
            onClose();
    };
    addAndMakeVisible (backButton);

    // The viewport is told not to delete the list, because the unique_ptr member owns it; only a
    // vertical scroll bar is shown.
    viewport.setViewedComponent (list.get(), false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);

    // Rows are read once up front so that the first paint has content before the first timer tick.
    refresh();
    startTimerHz (50);
}

ConsoleView::~ConsoleView() = default;

void ConsoleView::timerCallback()
{
    // While hidden nothing is read, so followers keep their read positions until the page shows
    // again.
    if (isShowing())
        refresh();
}

// The needle advances one step per tap segment, driven by the louder of the two channels at the
// default alignment, not at the instance's own alignment setting. If nothing arrives for over
// silenceAfterSeconds, it takes zero steps for the time since the previous refresh: with 5 ms
// segments, a 20 ms gap gives 4 steps, capped at 2000. On the first refresh lastRefresh is -1, so
// no silent steps are taken.
double ConsoleView::follow (LevelFollower& follower, const MeterTap& levels, double nowSeconds)
{
    const auto stepSeconds = levels.getSegmentSeconds();
    follower.needle.setStepSeconds (stepSeconds);

    const auto previous = follower.position;
    follower.position = levels.read (follower.position, [&] (const MeterTap::Segment& segment) {
        const auto louder = juce::jmax (segment.meanMagnitude[0], segment.meanMagnitude[1]);
        follower.needle.step (MeterBridge::deflectionFor (louder, MeterSettings::defaultAlignment));
    });

    if (follower.position != previous)
        follower.lastArrival = nowSeconds;
    else if (lastRefresh >= 0.0 && nowSeconds - follower.lastArrival > silenceAfterSeconds)
        for (auto steps = juce::jmin (2000, juce::roundToInt ((nowSeconds - lastRefresh) / stepSeconds)); --steps >= 0;)
            follower.needle.step (0.0);

    return follower.needle.getDeflection();
}

void ConsoleView::refresh()
{
    const auto nowSeconds = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    auto byGroup = readInstances (nowSeconds);
    // Set only after readInstances, because follow measures the silent gap from the previous
    // refresh.
    lastRefresh = nowSeconds;
    auto newRows = withHeadings (byGroup);

    if (newRows == rows)
        return;

    // The list is resized only when the row count changes; its width is the viewport's visible
    // width, which leaves room for the scroll bar.
    const auto sizeChanged = newRows.size() != rows.size();
    rows = std::move (newRows);

    if (sizeChanged)
        list->setSize (viewport.getMaximumVisibleWidth(), (int) rows.size() * rowHeight);

    list->repaint();
}

/** Every instance's row, by group, with its level followed on; followers of instances gone are dropped. */
ConsoleView::RowsByGroup ConsoleView::readInstances (double nowSeconds)
{
    RowsByGroup byGroup;
    // Each visited instance's follower is extracted from followers into stillThere; replacing
    // followers at the end discards the followers of instances that were not visited.
    std::map<int, LevelFollower> stillThere;

    registry->visitInstances ([&] (const ConsoleGroups::Instance& instance) {
        auto follower = followers.extract (instance.number);
        auto& kept = stillThere[instance.number];

        // A new follower starts at the tap's current segment count, so segments written before the
        // page saw the instance are not replayed.
        if (follower.empty())
            kept.position = instance.levels != nullptr ? instance.levels->getSegmentCount() : 0;
        else
            kept = std::move (follower.mapped());

        Row row;
        // Group, pair and type are clamped so that byGroup and the name tables are always indexed
        // in range.
        row.group = juce::jlimit (0, GroupMembership::numGroups, instance.group);
        row.number = instance.number;
        row.pair = juce::jlimit (0, channelChoices.size() - 1, instance.pair);
        row.type = juce::jlimit (0, typeNames.size() - 1, instance.type);
        row.drive = instance.drive;
        row.output = instance.output;
        // Tracks whose name is empty are shown as "Instance <number>".
        row.name = instance.track.name.isNotEmpty() ? instance.track.name : "Instance " + juce::String (instance.number);
        row.colour = instance.track.colour;
        row.level = instance.levels != nullptr ? follow (kept, *instance.levels, nowSeconds) : 0.0;
        row.isOwn = instance.number == own.getInstanceNumber();
        byGroup[(size_t) row.group].push_back (row);
    });

    followers = std::move (stillThere);
    return byGroup;
}

/** The groups in order, each under its heading and with its shared pairs marked, then the
    ungrouped instances in the order they were made; a group's are in the order they joined. */
std::vector<ConsoleView::Row> ConsoleView::withHeadings (RowsByGroup& byGroup)
{
    // Only the ungrouped instances are sorted by number; the grouped keep the order the registry
    // visits them in.
    auto& ungrouped = byGroup[0];
    std::sort (ungrouped.begin(), ungrouped.end(), [] (const Row& a, const Row& b) { return a.number < b.number; });

    std::vector<Row> newRows;

    // Bucket numGroups + 1 wraps to 0, so the groups come in order and the ungrouped come last;
    // were numGroups 4, the buckets would be read as 1, 2, 3, 4, 0.
    for (int group = 1; group <= GroupMembership::numGroups + 1; ++group)
    {
        auto& members = byGroup[(size_t) (group % (GroupMembership::numGroups + 1))];

        if (members.empty())
            continue;

        // A pair is marked as shared only inside a real group, when at least two of its members
        // use it.
        for (auto& row : members)
            row.sharesPair = group <= GroupMembership::numGroups
                             && std::count_if (members.begin(), members.end(), [&] (const Row& r) { return r.pair == row.pair; }) > 1;

        Row heading;
        heading.isHeading = true;
        // Each bucket holds only rows of one group, so the first member's group is the bucket's.
        heading.group = members.front().group;
        newRows.push_back (heading);
        newRows.insert (newRows.end(), members.begin(), members.end());
    }

    return newRows;
}

void ConsoleView::showMenuFor (const Row& row, int x)
{
    // The menu callbacks run later, when the view may already be deleted; the SafePointer turns
    // them into no-ops then.
    const juce::Component::SafePointer<ConsoleView> safeThis (this);

    if (row.isHeading)
    {
        if (row.group != 0 && x >= levelColumn.x - 20)
            spreadPairs (row.group);

        return;
    }

    juce::PopupMenu menu;
    // The instance number is captured rather than the row, because a refresh may replace the rows
    // before the menu item is chosen.
    const auto number = row.number;

    // Only the group and pair cells open menus, each listing every choice with the current one
    // ticked; a click in any other cell does nothing.
    if (groupColumn.x <= x && x < groupColumn.x + groupColumn.width)
    {
        for (int group = 0; group <= GroupMembership::numGroups; ++group)
            menu.addItem (groupText (group), true, group == row.group, [safeThis, number, group] {
                if (safeThis != nullptr)
                    safeThis->setGroupOf (number, group);
            });
    }
    else if (pairColumn.x <= x && x < pairColumn.x + pairColumn.width)
    {
        for (int pair = 0; pair < channelChoices.size(); ++pair)
            menu.addItem (channelChoices[pair].trim(), true, pair == row.pair, [safeThis, number, pair] {
                if (safeThis != nullptr)
                    safeThis->setPairOf (number, pair);
            });
    }
    else
    {
        return;
    }

    menu.showMenuAsync (juce::PopupMenu::Options().withMaximumNumColumns (3).withMousePosition());
}

void ConsoleView::setGroupOf (int instanceNumber, int group)
{
    // Refreshes straight away so the change shows without waiting for the timer.
    registry->setGroupOf (instanceNumber, group);
    refresh();
}

void ConsoleView::setPairOf (int instanceNumber, int pairIndex)
{
    registry->setPairOf (instanceNumber, pairIndex);
    refresh();
}

void ConsoleView::spreadPairs (int group)
{
    // The group as shown: its first member keeps its pair.
    const auto first = std::find_if (rows.begin(), rows.end(), [group] (const Row& r) { return ! r.isHeading && r.group == group; });

    if (first != rows.end())
        registry->spreadPairsFrom (first->number);

    refresh();
}

void ConsoleView::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
    g.setColour (textColour);
    g.setFont (juce::FontOptions (22.0f, juce::Font::bold));
    g.drawText ("CONSOLE", 16, 0, 300, headerHeight, juce::Justification::centredLeft);

    g.setColour (dimTextColour);
    g.setFont (juce::FontOptions (13.0f));

    // Headings are shifted by the viewport's x so they line up with the list's cells.
    for (const auto* column : columns)
        g.drawText (column->heading, viewport.getX() + column->x + 2, headerHeight, column->width, columnHeadingHeight,
                    juce::Justification::centredLeft);
}

void ConsoleView::resized()
{
    backButton.setBounds (getWidth() - 124, 10, 108, 24);
    // The viewport sits below the title and headings, inset 8 px at the sides and bottom; the list
    // is then sized to its visible width and to one rowHeight per row.
    viewport.setBounds (getLocalBounds().withTrimmedTop (headerHeight + columnHeadingHeight).reduced (8, 0).withTrimmedBottom (8));
    list->setSize (viewport.getMaximumVisibleWidth(), (int) rows.size() * rowHeight);
}
