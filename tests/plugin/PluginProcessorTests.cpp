/*
 * Checks the fixed answers the processor gives a host, and which input and output bus layouts it
 * accepts. Each layout case is named and checked against checkBusesLayoutSupported.
 */
#include "ProcessorTest.h"
#include "BusLayouts.h"

using PluginProcessorTests = ProcessorTest;

TEST_F (PluginProcessorTests, FixedAnswersToTheHost)
{
    EXPECT_EQ (processor.getName(), "Morvane Analog Console");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    // There is one program and it cannot be renamed: its name stays empty after changeProgramName.
    processor.setCurrentProgram (0);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "");

    // Even with oversampling set to 4 before prepareToPlay, the processor reports zero latency
    // samples.
    setPlainValue (oversampleID, 4.0f);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST_F (PluginProcessorTests, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    const auto layout = busesLayout;

    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    // Only matching mono or matching stereo pairs are accepted; mixed channel counts, a disabled
    // bus and 5.1 are refused.
    const Case cases[] = {
        { "mono to mono", layout (Set::mono(), Set::mono()), true },
        { "stereo to stereo", layout (Set::stereo(), Set::stereo()), true },
        { "mono to stereo", layout (Set::mono(), Set::stereo()), false },
        { "stereo to mono", layout (Set::stereo(), Set::mono()), false },
        { "disabled to stereo", layout (Set::disabled(), Set::stereo()), false },
        { "5.1 to 5.1", layout (Set::create5point1(), Set::create5point1()), false },
        { "stereo to 5.1", layout (Set::stereo(), Set::create5point1()), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}
