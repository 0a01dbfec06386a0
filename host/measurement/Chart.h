#pragma once

#include <juce_graphics/juce_graphics.h>

/** Measured curves over one shared horizontal axis, in panels laid out in a grid, as
    both the picture and the table show them. */
struct Chart
{
    struct Curve
    {
        /** The table's column name, e.g. "S 1 | 2 left dB". */
        juce::String name;
        juce::Colour colour;

        /** Drawn dashed, as the second line of a pair. */
        bool dashed = false;
        std::vector<double> values;
    };

    struct Panel
    {
        juce::String title, verticalLabel;

        /** Panels of one group share their vertical range, so that they compare at a glance. */
        int rangeGroup = 0;
        std::vector<Curve> curves;
    };

    struct LegendEntry
    {
        juce::String text;
        juce::Colour colour;
        bool dashed = false;
    };

    juce::String title, note;
    juce::String horizontalLabel, horizontalColumn;
    bool logarithmic = false;
    std::vector<double> horizontal;
    std::vector<Panel> panels;
    int columns = 1;
    int panelWidth = 720, panelHeight = 420;

    /** The legend's heading and entries, beside the panels. */
    juce::String legendTitle;
    std::vector<LegendEntry> legend;

    /** The most a range group spans, so that a steep edge does not flatten the rest; 0 for no limit. */
    double maximumSpan = 0.0;
};
