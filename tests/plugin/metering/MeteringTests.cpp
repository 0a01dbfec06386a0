/*
 * Measures the meters end to end. A MeterTap is fed audio in blocks and read in segments, and a
 * VuNeedle steps once per segment with the deflection MeterBridge derives. MeterBridge turns
 * readings into needle angles and lamp states for the window. The ballistics test drives the tap
 * and needle directly, while the fixture plays buffers through the processor and updates a bridge
 * after each block at a clock advanced by the block length. The last test checks that source and
 * alignment are saved and restored with the processor state.
 */
#include "MeterBridge.h"
#include "ProcessorTest.h"
#include "WindowLayout.h"

namespace
{
// Every channel gets the same sine with its peak set from dBFS, so -18 dBFS gives an amplitude of
// about 0.126.
juce::AudioBuffer<float> sine (double frequency, float dBFS, double sampleRate, int length, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, length);
    const auto amplitude = juce::Decibels::decibelsToGain (dBFS);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return buffer;
}

/** The left needle's deflection after each segment, for a signal fed to the tap in blocks. */
std::vector<double> needleCourse (const juce::AudioBuffer<float>& signal, double sampleRate, int blockSize, int alignment)
{
    MeterTap tap;
    tap.prepare (sampleRate);
    VuNeedle needle;
    // The needle steps by the tap's segment length, so its response is the same whatever block
    // size feeds the tap.
    needle.setStepSeconds (tap.getSegmentSeconds());
    std::vector<double> course;
    std::uint64_t position = 0;

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);
        // Only the first two channels are passed, so the signal needs at least two.
        const float* channels[] { signal.getReadPointer (0, start), signal.getReadPointer (1, start) };
        tap.process (channels, 2, length);
        // read is given the position it returned last time, so each reading resumes where the
        // previous one stopped.
        position = tap.read (position, [&] (const MeterTap::Segment& segment) {
            // Only channel 0's mean magnitude moves the needle, so the course is the left
            // needle's.
            needle.step (MeterBridge::deflectionFor (segment.meanMagnitude[0], alignment));
            course.push_back (needle.getDeflection());
        });
    }

    return course;
}

double readingOf (double deflection)
{
    // A deflection of 1 reads 0 dB, and 0.5 reads about -6.02 dB.
    return 20.0 * std::log10 (deflection);
}

// Near 0 VU the printed scale gives a decibel this many degrees.
const auto degreesPerDecibel = WindowLayout::vuAngles[7] - WindowLayout::vuAngles[6];
}

// IEC 60268-17: a sine step reaches 99 % of its reading in 300 ms (within 10 %) and
// overshoots by 1 to 1.5 %; the sine at the alignment level reads 0 VU. The same course at
// any block size.
TEST (VuBallisticsTests, StepResponseAndReadingAtEveryRateAndBlockSize)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<double> first;

        for (const auto blockSize : { 32, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            // Two seconds of a 1 kHz sine at -18 dBFS, with the alignment at -18, so the settled
            // needle should read 0 VU.
            const auto course = needleCourse (sine (1000.0, -18.0f, rate, (int) (2.0 * rate)), rate, blockSize, -18);
            ASSERT_GT (course.size(), 400u);

            const auto final = course.back();
            EXPECT_NEAR (readingOf (final), 0.0, 0.1);

            // The segment length comes from the count: two seconds over 500 segments would give 4
            // ms.
            const auto segmentSeconds = 2.0 / (double) course.size();
            const auto reaches = std::find_if (course.begin(), course.end(), [&] (double d) { return d >= 0.99 * final; });
            // The index is zero-based, so one is added to count the segment that first reaches 99
            // % of the final deflection.
            const auto seconds = (double) (reaches - course.begin() + 1) * segmentSeconds;
            EXPECT_NEAR (seconds, 0.3, 0.03);

            // Overshoot is the peak divided by the final deflection, less one; a peak 1.012 times
            // the final is 1.2 %.
            const auto overshoot = *std::max_element (course.begin(), course.end()) / final - 1.0;
            EXPECT_GE (overshoot, 0.01);
            EXPECT_LE (overshoot, 0.015);

            // The first block size's course is the reference, and every other block size must
            // reproduce it exactly, not just closely.
            if (first.empty())
                first = course;
            else
                EXPECT_EQ (course, first);
        }
    }
}

class MeteringTests : public ProcessorTest
{
protected:
    /** Plays the signal through the processor with a window's meters reading as it plays. */
    MeterBridge& play (const juce::AudioBuffer<float>& signal, int blockSize)
    {
        // Each call prepares the processor again and replaces the bridge with a new one on the
        // processor's tap and settings.
        processor.prepareToPlay (48000.0, blockSize);
        bridge = std::make_unique<MeterBridge> (processor.getMeterTap(), processor.getMeterSettings());
        juce::MidiBuffer midi;
        auto audio = signal;
        auto now = 0.0;

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            // The block refers to the copy's channel data at an offset without copying, so
            // processing writes into the copy and the caller's signal is unchanged.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                            juce::jmin (blockSize, audio.getNumSamples() - start));
            processor.processBlock (block, midi);
            // The clock advances by the full block size even when the last block is shorter.
            now += blockSize / 48000.0;
            bridge->update (now);
        }

        return *bridge;
    }

    std::unique_ptr<MeterBridge> bridge;
};

TEST_F (MeteringTests, EachAlignmentReadsItsSineAtZeroVu)
{
    setPlainValue (mixID, 0.0f);

    // Each alignment plays a 1 kHz sine at its own level for two seconds, and both needles must
    // land within a tenth of a decibel's worth of angle of 0 VU.
    for (const auto alignment : MeterSettings::alignments)
    {
        processor.getMeterSettings().setAlignment (alignment);
        const auto& meters = play (sine (1000.0, (float) alignment, 48000.0, 96000), 512);

        for (int meter = 0; meter < 2; ++meter)
            EXPECT_NEAR (meters.getNeedleAngle (meter), MeterBridge::angleFor (1.0), 0.1 * degreesPerDecibel) << alignment << " dBFS, meter " << meter;
    }

    EXPECT_DOUBLE_EQ (MeterBridge::angleFor (1.0), WindowLayout::vuAngles[7]);
    EXPECT_DOUBLE_EQ (MeterBridge::angleFor (0.0), WindowLayout::vuRestAngle);
}

// Drive 6 dB and output -6 dB with a dry mix: the input reads the sine, the output 6 dB less.
TEST_F (MeteringTests, TheInputIsReadBeforeDriveAndTheOutputAfterTheOutputLevel)
{
    setPlainValue (driveID, 6.0f);
    setPlainValue (outputID, -6.0f);
    setPlainValue (mixID, 0.0f);
    const auto signal = sine (1000.0, -18.0f, 48000.0, 96000);

    for (const auto input : { true, false })
    {
        processor.getMeterSettings().showInput (input);
        const auto& meters = play (signal, 4096);
        // The input meter should read the -18 dBFS sine at a deflection of 1, and the output 6 dB
        // lower, at a deflection of about 0.501.
        const auto expected = MeterBridge::angleFor (juce::Decibels::decibelsToGain (input ? 0.0 : -6.0));
        EXPECT_NEAR (meters.getNeedleAngle (0), expected, 0.1 * degreesPerDecibel) << (input ? "input" : "output");
    }
}

TEST_F (MeteringTests, NeedlesRestInSilenceAndLampsLightAtMinusOneDbfs)
{
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto& silent = play (silence, 512);
    EXPECT_DOUBLE_EQ (silent.getNeedleAngle (0), WindowLayout::vuRestAngle);
    EXPECT_FALSE (silent.isLampLit (0));

    processor.getMeterSettings().showInput (true);
    auto hot = sine (1000.0, -18.0f, 48000.0, 48000);
    // One right-channel sample of -0.9, about -0.92 dBFS, lies over -1 dBFS while the left stays
    // near -18 dBFS, so only lamp 1 should light.
    hot.setSample (1, 24000, -0.9f);
    const auto& meters = play (hot, 512);
    EXPECT_FALSE (meters.isLampLit (0));
    EXPECT_TRUE (meters.isLampLit (1));

    // A second later, with the host no longer processing, the lamp is out and the needles fall.
    bridge->update (2.0);
    // The signal ended after about one second, and the bridge is then updated at two and three
    // seconds with no audio in between.
    bridge->update (3.0);
    EXPECT_FALSE (meters.isLampLit (1));
    EXPECT_NEAR (meters.getNeedleAngle (1), WindowLayout::vuRestAngle, 0.01);
}

TEST_F (MeteringTests, SourceAndAlignmentAreSavedOnlyWhenChanged)
{
    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);
    // At defaults the state carries no meter settings at all.
    EXPECT_FALSE (defaults.toString().contains ("meter"));

    processor.getMeterSettings().showInput (true);
    processor.getMeterSettings().setAlignment (-20);
    juce::MemoryBlock changed;
    processor.getStateInformation (changed);

    KestruneAudioProcessor reopened;
    reopened.setStateInformation (changed.getData(), (int) changed.getSize());
    EXPECT_TRUE (reopened.getMeterSettings().showsInput());
    EXPECT_EQ (reopened.getMeterSettings().getAlignment(), -20);

    juce::MemoryBlock again;
    reopened.getStateInformation (again);
    // Saving the restored instance gives the same bytes, so a save and restore loses nothing.
    EXPECT_EQ (again, changed);

    // A state of the defaults sets them back; an unknown alignment is the default.
    reopened.setStateInformation (defaults.getData(), (int) defaults.getSize());
    EXPECT_FALSE (reopened.getMeterSettings().showsInput());
    EXPECT_EQ (reopened.getMeterSettings().getAlignment(), -18);
    // restore takes the source and the alignment as text, and -19 counts as unknown here.
    reopened.getMeterSettings().restore ("input", "-19");
    EXPECT_EQ (reopened.getMeterSettings().getAlignment(), -18);
}
