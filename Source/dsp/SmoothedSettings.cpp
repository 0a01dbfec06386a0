#include "SmoothedSettings.h"

void SmoothedSettings::prepare (double sampleRate, const Values& start) noexcept
{
    // A ramp needs a positive rate; at any other the previous length stands.
    if (sampleRate > 0.0)
        for (auto& value : values)
            value.reset (sampleRate, 0.0002);

    jumpTo (start);
}

void SmoothedSettings::jumpTo (const Values& settings) noexcept
{
    for (size_t s = 0; s < values.size(); ++s)
        values[s].setCurrentAndTargetValue (settings[s]);
}

void SmoothedSettings::setTargets (const Values& targets) noexcept
{
    for (size_t s = 0; s < values.size(); ++s)
        values[s].setTargetValue (targets[s]);
}

SmoothedSettings::BlockSteps SmoothedSettings::stepBlock() noexcept
{
    BlockSteps steps {};
    steps.driveDb = values[drive].getNextValue();
    steps.outputDb = values[output].getNextValue();
    steps.designPair = (int) values[channel].getNextValue();
    steps.designType = (int) values[type].getNextValue();

    // The channel steps a second time after the design: the filters take one step's pair
    // and the level trim the next, as the console's design has it.
    steps.trimPair = (int) values[channel].getNextValue();
    return steps;
}
