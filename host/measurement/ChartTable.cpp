#include "ChartTable.h"

namespace ChartTable
{
juce::String format (const Chart& chart)
{
    // A stream, as a table of every pair and type runs to megabytes.
    juce::MemoryOutputStream text;
    text << chart.horizontalColumn;

    for (const auto& panel : chart.panels)
        for (const auto& curve : panel.curves)
            text << "," << curve.name;

    for (size_t row = 0; row < chart.horizontal.size(); ++row)
    {
        text << "\n"
             << juce::String (chart.horizontal[row], 4);

        for (const auto& panel : chart.panels)
            for (const auto& curve : panel.curves)
                text << "," << juce::String (curve.values[row], 4);
    }

    text << "\n";
    return text.toString();
}
}
