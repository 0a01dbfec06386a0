/*
 * Renders a Chart into an image: a title and note across the top, a legend down the right, and the
 * panels in a grid of chart.columns columns, each with its own grid, labels and curves. draw()
 * first computes one vertical Range per range group with rangeOf(), so every panel of a group uses
 * the same scale. It then lays out each panel and draws it with drawPanel(), which builds a Plot
 * mapping values to pixels and hands it to drawGrid() and drawCurves(). getBounds() gives the
 * image size the layout fills, and encodePng() writes the drawn image as PNG bytes. All sizes are
 * in pixels.
 */
#include "ChartPicture.h"

namespace
{
// These are the outer layout and the margins around each panel's plot area; getBounds() and draw()
// both build on them.
constexpr int headerHeight = 64, footerHeight = 12, sideMargin = 12, legendWidth = 190;
constexpr int plotLeft = 58, plotRight = 14, plotTop = 30, plotBottom = 42;
constexpr int legendRowHeight = 15;

const juce::Colour background { 0xfffdfdfb }, plotBackground { 0xffffffff }, ink { 0xff2b2b2b },
    quietInk { 0xff6b6b6b }, minorGrid { 0xffeeeeec }, majorGrid { 0xffd4d4d0 }, frame { 0xffa8a8a4 };

juce::Font font (float height, bool bold = false)
{
    return juce::Font (juce::FontOptions ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain));
}

/** The vertical range of each group: what its curves span, a little more, in whole grid steps. */
struct Range
{
    double low = 0.0, high = 1.0, step = 1.0;
};

// Tries 1, 2 and 5 times each power of ten from 0.001 upward and takes the first step that gives
// at most maximumLines intervals. Example: for span 22 and 10 lines, 1 gives 22 intervals, 2 gives
// 11 and 5 gives 4.4, so the step is 5.
double niceStep (double span, int maximumLines)
{
    for (auto scale = 1.0e-3;; scale *= 10.0)
        for (const auto factor : { 1.0, 2.0, 5.0 })
            if (span / (factor * scale) <= maximumLines)
                return factor * scale;
}

Range rangeOf (const Chart& chart, int group)
{
    // Starting from the opposite extremes lets the first counted value set both ends; if no value
    // is counted, low stays above high.
    auto low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();

    for (const auto& panel : chart.panels)
        if (panel.rangeGroup == group)
            for (const auto& curve : panel.curves)
                for (const auto value : curve.values)
                {
                    // Silence is -200 dB, which only leaves the plot.
                    if (value > -199.0)
                    {
                        low = juce::jmin (low, value);
                        high = juce::jmax (high, value);
                    }
                }

    // A group with no values, or only silent ones, gets the range -1 to 1.
    if (low > high)
    {
        low = -1.0;
        high = 1.0;
    }

    // The limit keeps the top of the range and cuts the bottom: high 0, low -150 and maximumSpan
    // 60 give low -60.
    if (chart.maximumSpan > 0.0)
        low = juce::jmax (low, high - chart.maximumSpan);

    // A flat curve still gets a few grid lines around it.
    const auto centre = (low + high) / 2.0;
    // Example: values from -3 to 12 give centre 4.5 and span 16.5. The step is 2, since steps of 1
    // give 16.5 intervals, too many. The range then runs from floor(-1.875) * 2 = -4 to
    // ceil(6.375) * 2 = 14.
    const auto span = juce::jmax (high - low, 2.0) * 1.1;
    const auto step = niceStep (span, 10);
    return { std::floor ((centre - span / 2.0) / step) * step, std::ceil ((centre + span / 2.0) / step) * step, step };
}

juce::String numberText (double value)
{
    // A value such as 2000 prints as 2k, keeping wide numbers short under their ticks.
    if (std::abs (value) >= 1000.0)
        return juce::String (value / 1000.0) + "k";

    // A grid value reached by repeated addition can land a hair off zero; it prints as 0 instead.
    return juce::String (std::abs (value) < 1.0e-9 ? 0.0 : value);
}

/** Maps the horizontal axis to the plot's width. */
struct HorizontalAxis
{
    double low, high;
    bool logarithmic;

    float toX (double value, juce::Rectangle<float> area) const
    {
        // On a logarithmic axis, the position is the log of the value's ratio to low over the log
        // of high to low. Example: from 20 to 20000, 632 sits about halfway, since 632 / 20 ≈ 31.6
        // and 20000 / 20 = 1000.
        const auto fraction = logarithmic ? std::log (value / low) / std::log (high / low) : (value - low) / (high - low);
        return area.getX() + (float) fraction * area.getWidth();
    }

    /** The grid's values, each marked as labelled or not. */
    std::vector<std::pair<double, bool>> ticks() const
    {
        std::vector<std::pair<double, bool>> result;

        if (logarithmic)
        {
            // The decades start at the power of ten at or below low, and the 0.999 and 1.001
            // tolerances keep ticks at the ends despite rounding. From 20 to 20000 the ticks run
            // 20, 30 … 90, 100 … 20000, with labels on multiples 1, 2 and 5.
            for (auto decade = std::pow (10.0, std::floor (std::log10 (low))); decade <= high; decade *= 10.0)
                for (int multiple = 1; multiple < 10; ++multiple)
                    if (const auto value = decade * multiple; value >= low * 0.999 && value <= high * 1.001)
                        result.push_back ({ value, multiple == 1 || multiple == 2 || multiple == 5 });

            return result;
        }

        // A linear axis gets at most 14 intervals, starting at the first whole step at or above
        // low; the 1e-9 lets the last tick reach high despite rounding.
        const auto step = niceStep (high - low, 14);

        for (auto value = std::ceil (low / step) * step; value <= high + 1.0e-9; value += step)
            result.push_back ({ value, true });

        return result;
    }
};

void drawRotatedText (juce::Graphics& g, const juce::String& text, juce::Point<float> centre)
{
    juce::Graphics::ScopedSaveState saved (g);
    // Rotates a quarter turn counter-clockwise about the centre so the label reads upward; the
    // saved state undoes the transform on return.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.drawText (text, juce::Rectangle<float> (300.0f, 16.0f).withCentre (centre), juce::Justification::centred);
}

void strokeCurve (juce::Graphics& g, const juce::Path& path, const juce::Colour& colour, bool dashed)
{
    g.setColour (colour);

    if (! dashed)
    {
        g.strokePath (path, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    const float dashes[] { 5.0f, 3.0f };
    juce::Path dashedPath;
    // The dashed stroke comes back as an outline path of 5-pixel dashes and 3-pixel gaps, so it is
    // filled rather than stroked.
    juce::PathStrokeType (1.2f).createDashedStroke (dashedPath, path, dashes, 2);
    g.fillPath (dashedPath);
}

/** Where a panel's values lie in its plot area. */
struct Plot
{
    juce::Rectangle<float> area;
    HorizontalAxis axis;
    Range range;

    float toX (double value) const { return axis.toX (value, area); }
    // range.low maps to the bottom edge and range.high to the top, since screen y grows downward.
    float toY (double value) const { return area.getBottom() - (float) ((value - range.low) / (range.high - range.low)) * area.getHeight(); }
};

void drawGrid (juce::Graphics& g, const Plot& plot)
{
    const auto& area = plot.area;
    const auto& range = plot.range;
    // The plot background is filled first, so the grid and curves land on top of it.
    g.setColour (plotBackground);
    g.fillRect (area);
    g.setFont (font (11.0f));

    for (const auto& [value, labelled] : plot.axis.ticks())
    {
        const auto x = plot.toX (value);
        g.setColour (labelled ? majorGrid : minorGrid);
        g.drawVerticalLine (juce::roundToInt (x), area.getY(), area.getBottom());

        if (labelled)
        {
            g.setColour (quietInk);
            g.drawText (numberText (value), juce::Rectangle<float> (x - 30.0f, area.getBottom() + 3.0f, 60.0f, 14.0f), juce::Justification::centredTop);
        }
    }

    // The range's ends are whole steps, so the lines run from low to high inclusive; the tiny
    // tolerance keeps the top line despite accumulated rounding.
    for (auto value = range.low; value <= range.high + range.step * 1.0e-6; value += range.step)
    {
        const auto y = plot.toY (value);
        // The line at zero is drawn in the frame colour so it stands out from the other grid
        // lines.
        g.setColour (std::abs (value) < range.step * 1.0e-6 ? frame : majorGrid);
        g.drawHorizontalLine (juce::roundToInt (y), area.getX(), area.getRight());
        g.setColour (quietInk);
        g.drawText (numberText (value), juce::Rectangle<float> (area.getX() - 44.0f, y - 7.0f, 40.0f, 14.0f), juce::Justification::centredRight);
    }
}

void drawCurves (juce::Graphics& g, const std::vector<double>& horizontal, const std::vector<Chart::Curve>& curves, const Plot& plot)
{
    const auto& area = plot.area;
    juce::Graphics::ScopedSaveState saved (g);
    // Clipping keeps segments that run past the range inside the plot.
    g.reduceClipRegion (area.toNearestInt());

    for (const auto& curve : curves)
    {
        juce::Path path;

        // Value i is drawn at horizontal[i], so a curve holds no more values than the axis.
        for (size_t i = 0; i < curve.values.size(); ++i)
        {
            // Far outside the range a point only needs to leave the plot.
            const juce::Point<float> point { plot.toX (horizontal[i]),
                                             juce::jlimit (area.getY() - 10.0f, area.getBottom() + 10.0f, plot.toY (curve.values[i])) };

            // The first point starts the path and each later point adds a straight segment to it.
            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }

        strokeCurve (g, path, curve.colour, curve.dashed);
    }
}

void drawPanel (juce::Graphics& g, const Chart& chart, const Chart::Panel& panel, const Range& range, juce::Rectangle<int> bounds)
{
    const auto area = bounds.toFloat().withTrimmedLeft ((float) plotLeft).withTrimmedRight ((float) plotRight).withTrimmedTop ((float) plotTop).withTrimmedBottom ((float) plotBottom);
    // The axis runs from the first horizontal value to the last, so horizontal must be non-empty
    // and in order.
    const Plot plot { area, { chart.horizontal.front(), chart.horizontal.back(), chart.logarithmic }, range };

    g.setColour (ink);
    g.setFont (font (14.0f, true));
    // The title goes in the strip above the plot, aligned with the plot's left edge.
    g.drawText (panel.title, bounds.withHeight (plotTop - 4).withTrimmedLeft (plotLeft), juce::Justification::centredLeft);

    drawGrid (g, plot);

    g.setColour (ink);
    g.drawText (chart.horizontalLabel, juce::Rectangle<float> (area.getX(), area.getBottom() + 20.0f, area.getWidth(), 16.0f), juce::Justification::centred);
    drawRotatedText (g, panel.verticalLabel, { (float) bounds.getX() + 10.0f, area.getCentreY() });

    // Curves are drawn after the grid and labels, and the frame comes last so it sits over curve
    // ends at the plot's edges.
    drawCurves (g, chart.horizontal, panel.curves, plot);

    g.setColour (frame);
    g.drawRect (area, 1.0f);
}

void drawLegend (juce::Graphics& g, const Chart& chart, juce::Rectangle<int> bounds)
{
    g.setColour (ink);
    g.setFont (font (12.0f, true));
    // The heading may wrap to two lines within its 36-pixel strip.
    g.drawFittedText (chart.legendTitle, bounds.removeFromTop (36).reduced (4, 0), juce::Justification::bottomLeft, 2, 1.0f);
    bounds.removeFromTop (6);

    // Entries fill a column top to bottom, then move to the next. Example: 25 entries with room
    // for 20 rows make 2 columns of 95 pixels across the 190-pixel legend, and entry i = 20 starts
    // the second column.
    const auto rowsPerColumn = juce::jmax (1, bounds.getHeight() / legendRowHeight);
    const auto numColumns = ((int) chart.legend.size() + rowsPerColumn - 1) / rowsPerColumn;
    const auto columnWidth = bounds.getWidth() / juce::jmax (1, numColumns);
    g.setFont (font (11.0f));

    for (size_t i = 0; i < chart.legend.size(); ++i)
    {
        const auto& entry = chart.legend[i];
        const auto row = juce::Rectangle<int> (bounds.getX() + (int) i / rowsPerColumn * columnWidth,
                                               bounds.getY() + (int) i % rowsPerColumn * legendRowHeight, columnWidth, legendRowHeight);
        juce::Path sample;
        // Each row shows a 22-pixel sample of the line style, then the text from 32 pixels in.
        sample.startNewSubPath ((float) row.getX() + 4.0f, (float) row.getCentreY());
        sample.lineTo ((float) row.getX() + 26.0f, (float) row.getCentreY());
        strokeCurve (g, sample, entry.colour, entry.dashed);
        g.setColour (ink);
        g.drawText (entry.text, row.withTrimmedLeft (32), juce::Justification::centredLeft);
    }
}
}

juce::Rectangle<int> ChartPicture::getBounds (const Chart& chart)
{
    const auto numPanels = (int) chart.panels.size();
    // Rows round up: 3 panels in 2 columns need 2 rows, and at 720 by 420 pixels per panel the
    // image is 24 + 1440 + 190 = 1654 by 64 + 840 + 12 = 916.
    const auto rows = (numPanels + chart.columns - 1) / chart.columns;
    return { 2 * sideMargin + chart.columns * chart.panelWidth + legendWidth, headerHeight + rows * chart.panelHeight + footerHeight };
}

juce::Image ChartPicture::draw (const Chart& chart)
{
    auto bounds = getBounds (chart);
    // The image starts transparent and is then filled with the background colour.
    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);

    // Side margins come off both sides. The header then takes the top 64 pixels: the title goes in
    // its top 36 less 10, and the note in the rest.
    bounds.reduce (sideMargin, 0);
    auto header = bounds.removeFromTop (headerHeight);
    g.setColour (ink);
    g.setFont (font (17.0f, true));
    g.drawFittedText (chart.title, header.removeFromTop (36).withTrimmedTop (10), juce::Justification::centredLeft, 1);
    g.setColour (quietInk);
    g.setFont (font (12.0f));
    g.drawFittedText (chart.note, header, juce::Justification::centredLeft, 1);

    // The legend is cut from the right before panel positions are taken, so the panels start at
    // the left margin.
    drawLegend (g, chart, bounds.removeFromRight (legendWidth).withTrimmedBottom (footerHeight));

    std::map<int, Range> ranges;

    // Each group's range is computed once, before any panel is drawn, so all panels of a group
    // share it.
    for (const auto& panel : chart.panels)
        if (ranges.count (panel.rangeGroup) == 0)
            ranges[panel.rangeGroup] = rangeOf (chart, panel.rangeGroup);

    for (size_t i = 0; i < chart.panels.size(); ++i)
    {
        const auto column = (int) i % chart.columns, row = (int) i / chart.columns;
        const juce::Rectangle<int> panelBounds { bounds.getX() + column * chart.panelWidth, bounds.getY() + row * chart.panelHeight,
                                                 chart.panelWidth, chart.panelHeight };
        // Each panel cell is inset by 4 pixels on every side.
        drawPanel (g, chart, chart.panels[i], ranges[chart.panels[i].rangeGroup], panelBounds.reduced (4));
    }

    return image;
}

juce::MemoryBlock ChartPicture::encodePng (const Chart& chart)
{
    juce::MemoryOutputStream stream;
    // The PNG encoder writes into a memory stream, whose block is returned.
    juce::PNGImageFormat().writeImageToStream (draw (chart), stream);
    return stream.getMemoryBlock();
}
