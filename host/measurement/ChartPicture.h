#pragma once

#include "Chart.h"

/** Draws a chart with JUCE's graphics, off-screen: the title and the note over a grid of
    panels, each with its title, labelled axes and a grid, and the legend beside them. */
class ChartPicture
{
public:
    static juce::Image draw (const Chart& chart);

    /** The picture's size for a chart with this many panels. */
    static juce::Rectangle<int> getBounds (const Chart& chart);

    /** The picture as PNG data. */
    static juce::MemoryBlock encodePng (const Chart& chart);
};
