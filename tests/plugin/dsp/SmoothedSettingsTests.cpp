/*
 * Tests how SmoothedSettings ramps parameter changes block by block. prepare sets values at once,
 * setTargets starts ramps, and each stepBlock call advances them and returns the block's settings.
 * By the checks below, the five numbers of the settings aggregate are channel, drive, type, noise
 * and output.
 */
#include "SmoothedSettings.h"
#include <gtest/gtest.h>

TEST (SmoothedSettingsTests, AChangeRampsOneStepPerBlock)
{
    // Right after prepare the drive is already set; a later change at 48 kHz ramps over nine blocks.
    SmoothedSettings settings;
    settings.prepare (48000.0, { 0, 12, 0, 0, 0 });
    EXPECT_FLOAT_EQ (settings.stepBlock().driveDb, 12.0f);

    settings.setTargets ({ 0, 3, 0, 0, 0 });
    // Twelve down to three in nine blocks is 1 dB per block.
    EXPECT_FLOAT_EQ (settings.stepBlock().driveDb, 11.0f);

    for (int b = 2; b < 9; ++b)
        settings.stepBlock();

    EXPECT_FLOAT_EQ (settings.stepBlock().driveDb, 3.0f);
}

TEST (SmoothedSettingsTests, ABlockStepsTheChannelTwiceDriveOutputAndTypeOnceAndNoiseNot)
{
    SmoothedSettings settings;
    settings.prepare (48000.0, { 0, 3, 0, 0, 0 });
    settings.setTargets ({ 9, 12, 4, 90, -9 });

    const auto steps = settings.stepBlock();
    // Drive from 3 towards 12 and output from 0 towards -9 each move 1 dB. The channel ramp
    // advances twice, giving pair 1 for the design and 2 for the trim, and the type moves a ninth
    // of the way to 4.
    EXPECT_FLOAT_EQ (steps.driveDb, 3.0f + 1.0f);
    EXPECT_FLOAT_EQ (steps.outputDb, -1.0f);
    EXPECT_EQ (steps.designPair, 1);
    EXPECT_EQ (steps.trimPair, 2);
    EXPECT_EQ (steps.designType, 0);
    EXPECT_NEAR (settings.typePerSample().getCurrentValue(), 4.0f / 9.0f, 1.0e-6f);
    EXPECT_EQ (settings.noisePerSample().getCurrentValue(), 0.0f);
}

TEST (SmoothedSettingsTests, AChannelJumpDesignsEveryOtherRampValue)
{
    struct Case
    {
        double rate;
        std::vector<int> designPairs, trimPairs;
    };
    const Case cases[] = {
        { 44100.0, { 4, 13, 21, 30, 35 }, { 8, 17, 26, 35, 35 } },
        { 48000.0, { 3, 11, 19, 27, 35 }, { 7, 15, 23, 31, 35 } },
    };

    for (const auto& c : cases)
    {
        SmoothedSettings settings;
        // The channel starts at 0. The expected pairs are 35·k/8 at 44.1 kHz and 35·k/9 at 48 kHz,
        // rounded down, with the design taking odd steps k and the trim even ones, and both
        // holding 35 once reached.
        settings.prepare (c.rate, {});
        settings.setTargets ({ 35, 0, 0, 0, 0 });

        for (size_t b = 0; b < c.designPairs.size(); ++b)
        {
            const auto steps = settings.stepBlock();
            EXPECT_EQ (steps.designPair, c.designPairs[b]) << c.rate << " block " << b;
            EXPECT_EQ (steps.trimPair, c.trimPairs[b]) << c.rate << " block " << b;
        }
    }
}
