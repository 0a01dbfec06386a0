/*
 * Turns a chart into CSV text. The header is the horizontal column's name, then every curve's
 * name, panel by panel. Each row is one horizontal value and each curve's value at that index, all
 * to four decimal places.
 */
#include "ChartTable.h"

namespace ChartTable
{
juce::String format (const Chart& chart)
{
    juce::StringArray header { chart.horizontalColumn };

    for (const auto& panel : chart.panels)
        for (const auto& curve : panel.curves)
            header.add (curve.name);

    juce::String text = header.joinIntoString (",") + "\n";

    for (size_t row = 0; row < chart.horizontal.size(); ++row)
    {
        juce::StringArray cells { juce::String (chart.horizontal[row], 4) };

        for (const auto& panel : chart.panels)
            for (const auto& curve : panel.curves)
                cells.add (juce::String (curve.values[row], 4));

        text << cells.joinIntoString (",") << "\n";
    }

    return text;
}
}
