#include "HostBuffer.h"
#include "ProcessorTest.h"

// A single NaN or infinity from the host may spoil the block it arrives in, but must not
// stay in the filter or oversampler states: finite input has to sound again right after.
class NonFiniteInputTests : public ProcessorTest
{
protected:
    static constexpr int blockSize = 256;

    void SetUp() override
    {
        setPlainValue (driveID, 6.0f);
        setPlainValue (noiseID, 20.0f);
    }

    /** Processes the next block of a sine; with a channel given, one of its samples is badValue. */
    juce::AudioBuffer<float> processSine (int channel = -1, int position = 0, float badValue = 0.0f)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.7f * std::sin (0.03f * (float) (c + 1) * (float) (phase + i)));

        if (channel >= 0)
            buffer.setSample (channel, position, badValue);

        phase += blockSize;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    juce::MidiBuffer midi;
    int phase = 0;
};

TEST_F (NonFiniteInputTests, FiniteInputSoundsAgainFromTheNextBlock)
{
    struct Bad
    {
        const char* name;
        float value;
    };
    const Bad bads[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+inf", std::numeric_limits<float>::infinity() },
        { "-inf", -std::numeric_limits<float>::infinity() },
    };

    for (int factor = 0; factor < 5; ++factor)
        for (int factorAfter = 0; factorAfter < 5; ++factorAfter)
            for (int channel = 0; channel < 2; ++channel)
                for (const auto position : { 0, 100, blockSize - 1 })
                    for (const auto& bad : bads)
                    {
                        SCOPED_TRACE (testing::Message() << bad.name << " at sample " << position << " of channel " << channel
                                                         << ", factor " << factor << " then " << factorAfter);

                        processor.prepareToPlay (48000.0, blockSize);
                        setPlainValue (oversampleID, (float) factor);
                        processSine();
                        processSine (channel, position, bad.value);

                        setPlainValue (oversampleID, (float) factorAfter);

                        for (int block = 0; block < 3; ++block)
                            ASSERT_TRUE (isFiniteAndWithin (processSine(), 4.0f)) << "block " << block;

                        // The oversampler that took the bad sample is in use again.
                        setPlainValue (oversampleID, (float) factor);

                        for (int block = 0; block < 2; ++block)
                            ASSERT_TRUE (isFiniteAndWithin (processSine(), 4.0f)) << "back, block " << block;
                    }
}
