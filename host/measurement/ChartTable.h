#pragma once

#include "Chart.h"

/** A chart's numbers as CSV: a header line, then one row per point of the horizontal
    axis with one column per curve, panel after panel. */
namespace ChartTable
{
juce::String format (const Chart& chart);
}
