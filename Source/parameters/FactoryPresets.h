#pragma once

#include "Parameters.h"

/** The starting points the plug-in ships: the window lists them, LV2 hosts get them as the
    plug-in's programs, and the build writes each as a .vstpreset for the VST3 folders. */
struct FactoryPreset
{
    const char* name;
    const char* description;

    /** Each parameter's value, in the parameter table's order and units. */
    std::array<float, parameterTable.size()> values;
};

extern const std::array<FactoryPreset, 8> factoryPresets;
