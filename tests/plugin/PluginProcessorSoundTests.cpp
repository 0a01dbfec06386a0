/*
 * Compares the processor sample by sample with a plain ReferenceChain fed the same brown-noise
 * seed, across rates, channel counts, cycled block sizes and timed changes of settings. Other
 * tests pin down behaviour without a reference: mix 0 passes the input scaled only by the output
 * gain, and block splitting does not change the output. They also check that output stays bounded
 * at extreme rates, that settings made after prepare but before the first sample act as if made
 * before it, that reset forgets the past, that no DC offset remains, that gain changes ramp in
 * straight lines, and that half mix keeps its level at any oversampling. The helpers render
 * through fresh processors, so each case starts from the same state.
 */
#include "ProcessorTest.h"
#include "ReferenceChain.h"

namespace
{
using Settings = ReferenceChain::Settings;

/** Full-scale test material: a loud sine with a chirp and deterministic noise on top. */
void fillSignal (juce::AudioBuffer<float>& buffer, juce::int64 firstSample, double sampleRate)
{
    // Both channels get a 0.7 sine, at 110 Hz on channel 0 and 150 Hz on channel 1. A chirp of
    // 0.25 is added whose phase grows with t squared, so its frequency climbs at 6000 Hz per
    // second. A 0.05 noise layer goes on top, and the sum is clipped to ±1.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // Seeded from the block's first sample and the channel, so the same range filled again
        // gives the same noise.
        juce::Random random (firstSample * 7 + c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Time comes from the absolute sample position, so consecutive blocks join without a
            // jump.
            const auto t = (double) (firstSample + i) / sampleRate;
            const auto value = 0.7 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 40.0 * c) * t)
                               + 0.25 * std::sin (juce::MathConstants<double>::twoPi * 3000.0 * t * t)
                               + 0.05 * (random.nextDouble() * 2.0 - 1.0);
            buffer.setSample (c, i, (float) juce::jlimit (-1.0, 1.0, value));
        }
    }
}

struct ChainCase
{
    const char* name;
    double sampleRate;
    int channels;
    std::vector<int> blockSizes; // cycled through
    Settings initial;
    std::vector<std::pair<int, Settings>> changes; // applied before the given block
    int numBlocks;
};
}

class SoundTests : public ProcessorTest
{
protected:
    // The Settings fields are written here in the order the brace-initialised cases use: channel,
    // drive, type, noise, output, oversample, mix.
    static void setAll (KestruneAudioProcessor& p, const Settings& s)
    {
        ::setPlainValue (p, channelID, s.channel);
        ::setPlainValue (p, driveID, s.drive);
        ::setPlainValue (p, typeID, s.type);
        ::setPlainValue (p, noiseID, s.noise);
        ::setPlainValue (p, outputID, s.output);
        ::setPlainValue (p, oversampleID, s.oversample);
        ::setPlainValue (p, mixID, s.mix);
    }

    /** Largest difference between the product and the plain chain over the whole run. */
    static float runAgainstReference (const ChainCase& c)
    {
        constexpr juce::int64 seed = 1234;
        // Both noise sources start from the same seed, so with noise above 0 the two outputs can
        // still agree to within the tolerance.
        KestruneAudioProcessor product { BrownNoise (juce::Random (seed)) };
        ReferenceChain reference { BrownNoise (juce::Random (seed)) };

        const auto layout = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        product.setBusesLayout ({ { layout }, { layout } });

        // Both sides are prepared for the largest block in the cycle.
        const auto maximumBlock = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());
        // The product's settings go in before prepare and the reference's with prepare, so neither
        // starts with a ramp from defaults.
        setAll (product, c.initial);
        product.prepareToPlay (c.sampleRate, maximumBlock);
        reference.prepare (c.sampleRate, maximumBlock, c.channels, c.initial);

        float worst = 0.0f, loudest = 0.0f;
        juce::int64 position = 0;
        juce::MidiBuffer midi;

        for (int block = 0; block < c.numBlocks; ++block)
        {
            // A change listed for block n applies to both sides before block n is processed.
            for (const auto& [when, settings] : c.changes)
                if (when == block)
                {
                    setAll (product, settings);
                    reference.set (settings);
                }

            const auto length = c.blockSizes[(size_t) block % c.blockSizes.size()];
            // A length of 0 from the cycle gives empty buffers; both sides must handle those too.
            juce::AudioBuffer<float> ours (c.channels, length), theirs (c.channels, length);
            fillSignal (ours, position, c.sampleRate);
            theirs.makeCopyOf (ours);
            position += length;

            product.processBlock (ours, midi);
            reference.process (theirs, c.channels);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < length; ++i)
                    worst = std::max (worst, std::abs (ours.getSample (ch, i) - theirs.getSample (ch, i)));

            // getMagnitude covers all channels of the block.
            loudest = std::max (loudest, ours.getMagnitude (0, length));
        }

        // If the product's output stayed silent the whole run, a small difference would prove
        // nothing.
        EXPECT_GT (loudest, 0.1f) << c.name << ": the comparison ran on silence";
        return worst;
    }
};

TEST_F (SoundTests, ChainMatchesThePlainImplementationWithoutOversampling)
{
    // Channel 5, drive 6, type 2, noise 30, output -3 dB, no oversampling, mix 80.
    const Settings busy { 5, 6, 2, 30, -3, 0, 80 };
    // The odd-block case cycles 37, 1, 129, 0 and 64 samples. The automation cases change settings
    // at block starts, so ramps begin at different points of the cycle.
    const ChainCase cases[] = {
        { "44.1k stereo", 44100.0, 2, { 512 }, busy, {}, 60 },
        { "48k stereo odd blocks", 48000.0, 2, { 37, 1, 129, 0, 64 }, { 17, 12, 4, 100, 0, 0, 100 }, {}, 200 },
        { "96k mono", 96000.0, 1, { 480 }, { 20, 3, 1, 10, -12, 0, 50 }, {}, 50 },
        { "automation", 44100.0, 2, { 256, 100 }, { 0, 0, 0, 0, 0, 0, 100 }, { { 3, { 35, 0, 0, 0, 0, 0, 100 } }, { 6, { 35, 12, 4, 0, 0, 0, 100 } }, { 9, { 9, 12, 3, 50, -20, 0, 30 } }, { 12, { 1, 2, 1, 0, 0, 0, 0 } }, { 14, { 22, 8, 2, 100, -36, 0, 100 } } }, 40 },
        { "mix 0", 48000.0, 2, { 512 }, { 12, 12, 4, 100, -6, 0, 0 }, {}, 20 },
        { "ramps across short and empty blocks", 44100.0, 2, { 16, 0, 5 }, { 0, 3, 0, 0, 0, 0, 100 }, { { 2, { 35, 12, 4, 0, -9, 0, 100 } }, { 9, { 9, 0, 1, 0, 0, 0, 60 } }, { 16, { 20, 6, 3, 0, -3, 0, 100 } } }, 30 },
    };

    for (const auto& c : cases)
        EXPECT_LT (runAgainstReference (c), 1.0e-6f) << c.name;
}

TEST_F (SoundTests, ChainMatchesThePlainImplementationAtEveryOversamplingFactor)
{
    // Indices 1 to 4 are 2x, 4x, 8x and 16x, as printed with 1 << factor.
    for (int factor = 1; factor <= 4; ++factor)
    {
        const auto f = (float) factor;
        const ChainCase c { "oversampled", 48000.0, 2, { 512, 77 }, { 8, 9, 3, 20, -2, f, 100 }, { { 4, { 30, 4, 4, 20, -2, f, 70 } } }, 30 };
        // The tolerance is 1e-4 rather than 1e-6 once the oversampling filters are in the path.
        EXPECT_LT (runAgainstReference (c), 1.0e-4f) << "factor " << (1 << factor);
    }

    // The factor moves 0, 2, 4, 1, 0 at blocks 3, 6, 9 and 12, with all other settings held.
    const ChainCase switching { "factor changes", 44100.0, 2, { 256, 31 }, { 3, 6, 1, 0, -1, 0, 50 }, { { 3, { 3, 6, 1, 0, -1, 2, 50 } }, { 6, { 3, 6, 1, 0, -1, 4, 50 } }, { 9, { 3, 6, 1, 0, -1, 1, 50 } }, { 12, { 3, 6, 1, 0, -1, 0, 50 } } }, 16 };
    EXPECT_LT (runAgainstReference (switching), 1.0e-4f) << switching.name;
}

// The loudest wet settings are used with the mix at 0. For the output to match exactly from the
// first block, no wet signal may leak, the dry path must come out undelayed, and the -6 dB gain
// must hold from the first sample, since it was set before prepare.
TEST_F (SoundTests, MixZeroIsTheInputTimesTheOutputGain)
{
    setPlainValue (mixID, 0.0f);
    setPlainValue (driveID, 12.0f);
    setPlainValue (typeID, 4.0f);
    setPlainValue (noiseID, 100.0f);
    setPlainValue (outputID, -6.0f);
    processor.prepareToPlay (48000.0, 256);

    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        // Starting at b * 256 makes the 20 blocks one continuous signal.
        fillSignal (buffer, b * 256, 48000.0);
        juce::AudioBuffer<float> input;
        input.makeCopyOf (buffer);
        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i) * juce::Decibels::decibelsToGain (-6.0f));
    }
}

TEST_F (SoundTests, LongBlocksSoundAsThePreparedSizeWould)
{
    KestruneAudioProcessor other;
    for (auto* p : { &processor, &other })
    {
        // Normalised values, so both processors get identical settings without naming plain units.
        p->getValueTreeState().getParameter (driveID)->setValueNotifyingHost (0.5f);
        p->getValueTreeState().getParameter (oversampleID)->setValueNotifyingHost (0.5f);
        p->prepareToPlay (48000.0, 64);
    }

    juce::AudioBuffer<float> whole (2, 1000);
    fillSignal (whole, 0, 48000.0);
    juce::AudioBuffer<float> pieces;
    pieces.makeCopyOf (whole);

    juce::MidiBuffer midi;
    processor.processBlock (whole, midi);

    for (int start = 0; start < 1000; start += 64)
    {
        // A view into pieces at start, so processing writes back in place. The last piece is 1000
        // - 960 = 40 samples.
        juce::AudioBuffer<float> piece (pieces.getArrayOfWritePointers(), 2, start, juce::jmin (64, 1000 - start));
        other.processBlock (piece, midi);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (whole.getSample (c, i), pieces.getSample (c, i)) << i;
}

TEST_F (SoundTests, FullScaleSineStaysBoundedAtEverySampleRate)
{
    // Includes rates far from the common ones, each at no oversampling and at the highest factor.
    for (const auto rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 96000.0, 192000.0, 384000.0 })
        for (const auto oversample : { 0.0f, 4.0f })
        {
            KestruneAudioProcessor p;
            p.getValueTreeState().getParameter (channelID)->setValueNotifyingHost (0.0f);
            p.getValueTreeState().getParameter (driveID)->setValueNotifyingHost (1.0f);
            p.getValueTreeState().getParameter (typeID)->setValueNotifyingHost (1.0f);
            // oversample / 4 maps 0 and 4 to normalised 0 and 1.
            p.getValueTreeState().getParameter (oversampleID)->setValueNotifyingHost (oversample / 4.0f);
            p.prepareToPlay (rate, 512);

            juce::MidiBuffer midi;
            juce::AudioBuffer<float> buffer (2, 512);
            float peak = 0.0f;
            // The count is truncated: at 8000 Hz, 8000 * 3 / 512 = 46.875 gives 46 blocks; at
            // 384000 Hz it gives 2250.
            const auto blocks = (int) (rate * 3.0 / 512); // three seconds

            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, (float) std::sin (juce::MathConstants<double>::twoPi * 0.37 * 0.5 * (b * 512 + i)));

                p.processBlock (buffer, midi);
                peak = std::max (peak, buffer.getMagnitude (0, 512));
            }

            EXPECT_TRUE (std::isfinite (peak)) << rate;
            EXPECT_LE (peak, 4.0f) << rate << " Hz, oversample " << oversample;
        }
}

//==============================================================================
namespace
{
/** Renders input through a fresh processor whose settings are made before prepareToPlay,
    in blocks whose sizes cycle through blockSizes. */
juce::AudioBuffer<float> render (const Settings& s, double sampleRate, const std::vector<int>& blockSizes,
                                 const juce::AudioBuffer<float>& input)
{
    KestruneAudioProcessor p;
    const std::pair<juce::String, float> values[] = { { channelID, s.channel }, { driveID, s.drive }, { typeID, s.type }, { noiseID, s.noise }, { outputID, s.output }, { oversampleID, s.oversample }, { mixID, s.mix } };
    for (const auto& [id, value] : values)
    {
        auto& parameter = *p.getValueTreeState().getParameter (id);
        // convertTo0to1 lets Settings hold plain values while the host-facing call takes
        // normalised ones.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }

    p.prepareToPlay (sampleRate, *std::max_element (blockSizes.begin(), blockSizes.end()));

    juce::AudioBuffer<float> output;
    output.makeCopyOf (input);
    juce::MidiBuffer midi;

    // The last block is cut to what remains. A 0 in blockSizes gives an empty block; the cycle
    // then moves on, since b still advances.
    for (int start = 0, b = 0; start < output.getNumSamples(); ++b)
    {
        const auto length = juce::jmin (blockSizes[(size_t) b % blockSizes.size()], output.getNumSamples() - start);
        // A view into output at start, so the rendered copy of input is processed in place.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        p.processBlock (block, midi);
        start += length;
    }

    return output;
}

float rmsDecibels (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    // Silence reads as -200 dB instead of minus infinity, so differences stay finite.
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (channel, start, length), -200.0f);
}

juce::AudioBuffer<float> sine (double frequency, float amplitude, double sampleRate, int length)
{
    juce::AudioBuffer<float> buffer (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return buffer;
}
}

// Half a second of a 1 kHz sine. 480 samples at 48 kHz is exactly ten cycles, and 19200 is a whole
// number of cycles in, so both windows are compared on whole periods. A fade-in from default
// settings would show as a lower first window.
TEST_F (SoundTests, TheFirstBlockAlreadyPlaysAtTheSetLevel)
{
    const auto input = sine (1000.0, 0.25f, 48000.0, 24000);

    // One case sets output -36 dB at drive 0; the other sets drive 12 at output 0 dB.
    for (const auto& settings : { Settings { 0, 0, 0, 0, -36, 0, 100 }, Settings { 0, 12, 0, 0, 0, 0, 100 } })
    {
        const auto output = render (settings, 48000.0, { 512 }, input);

        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (rmsDecibels (output, c, 0, 480), rmsDecibels (output, c, 19200, 480), 0.2f)
                << "drive " << settings.drive << ", output " << settings.output << ", channel " << c;
    }
}

// Hosts that prepare first and only then restore a project's state or send parameters:
// whatever arrives before a sample has played plays from the first sample, as if it had
// come before prepare. An empty block plays no sample.
TEST_F (SoundTests, SettingsArrivingBeforeTheFirstSamplesPlayAsIfSetBeforePrepare)
{
    // Channel 18, drive 6, type 1, noise 40, output -36 dB, oversample index 2, mix 80.
    const Settings settings { 18, 6, 1, 40, -36, 2, 80 };
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> input (2, 8 * blockSize);
    fillSignal (input, 0, 48000.0);

    const auto renderWith = [&] (const std::function<void (KestruneAudioProcessor&)>& afterPrepare) {
        // The same noise seed in every render, so noise 40 cannot make outputs differ.
        KestruneAudioProcessor p { BrownNoise (juce::Random (99)) };
        juce::AudioBuffer<float> output;
        output.makeCopyOf (input);
        juce::MidiBuffer midi;

        // With no afterPrepare, settings go in before prepare; this render is the expected one.
        if (afterPrepare == nullptr)
            setAll (p, settings);

        p.prepareToPlay (48000.0, blockSize);

        if (afterPrepare != nullptr)
            afterPrepare (p);

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
            p.processBlock (block, midi);
        }

        return output;
    };

    // The donor is destroyed at the end of the scope; only the state block outlives it.
    juce::MemoryBlock state;
    {
        KestruneAudioProcessor donor;
        setAll (donor, settings);
        donor.getStateInformation (state);
    }

    const std::pair<const char*, std::function<void (KestruneAudioProcessor&)>> cases[] = {
        { "parameters", [&] (auto& p) { setAll (p, settings); } },
        { "state", [&] (auto& p) { p.setStateInformation (state.getData(), (int) state.getSize()); } },
        { "parameters after an empty block", [&] (auto& p) {
             // A zero-length block plays no sample, so settings made after it must still count as
             // arriving before the first sample.
             juce::AudioBuffer<float> empty (2, 0);
             juce::MidiBuffer midi;
             p.processBlock (empty, midi);
             setAll (p, settings);
         } },
    };

    const auto expected = renderWith (nullptr);

    for (const auto& [name, afterPrepare] : cases)
    {
        const auto output = renderWith (afterPrepare);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i)) << name << ": channel " << c << ", sample " << i;
    }
}

// A host that stops processing and starts again without preparing (VST3's setProcessing)
// hears nothing of what played before the stop, at any oversampling and with a pending
// change: the filters, the oversamplers, the dry delay and the ramps start afresh.
TEST_F (SoundTests, AfterResetTheNextInputPlaysAsInAFreshlyPreparedInstance)
{
    constexpr int blockSize = 256;
    juce::AudioBuffer<float> before (2, 6 * blockSize), after (2, 6 * blockSize);
    fillSignal (before, 0, 48000.0);
    // A different start position gives a different signal and different noise from before.
    fillSignal (after, 12345, 48000.0);

    const auto play = [] (KestruneAudioProcessor& p, juce::AudioBuffer<float>& audio) {
        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, blockSize);
            p.processBlock (block, midi);
        }
    };

    for (const auto oversample : { 0.0f, 1.0f, 4.0f })
    {
        // next differs from played in everything but oversample and noise, so a change is pending
        // when reset is called.
        const Settings played { 7, 9, 2, 0, -6, oversample, 70 }, next { 30, 3, 4, 0, -12, oversample, 90 };

        KestruneAudioProcessor used;
        setAll (used, played);
        used.prepareToPlay (48000.0, blockSize);
        // Copies, because play works in place and before and after are reused for every factor.
        auto scratch = before;
        play (used, scratch);
        setAll (used, next);
        // Called after next is set. The resumed output must match a fresh instance prepared with
        // next, so no ramp from played may remain.
        used.reset();
        auto resumed = after;
        play (used, resumed);

        KestruneAudioProcessor fresh;
        setAll (fresh, next);
        fresh.prepareToPlay (48000.0, blockSize);
        auto expected = after;
        play (fresh, expected);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < resumed.getNumSamples(); ++i)
                ASSERT_EQ (resumed.getSample (c, i), expected.getSample (c, i)) << "oversample " << oversample << ", channel " << c << ", sample " << i;
    }
}

TEST_F (SoundTests, NoOffsetIsLeftAfterTheSignalStopsAtHighRates)
{
    for (const auto rate : { 96000.0, 192000.0 })
    {
        // At 96 kHz: 960000 samples of noise, 96000 of silence, and a 9600-sample window at the
        // very end.
        const auto sound = (int) (10.0 * rate), silence = (int) rate, window = (int) (0.1 * rate);
        juce::AudioBuffer<float> input (2, sound + silence);
        input.clear();
        juce::Random random (3);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < sound; ++i)
                input.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);

        for (int pair = 0; pair < 36; ++pair)
        {
            // Only the pair changes, across all 36, with drive, type, noise and output at 0 and
            // full mix.
            const auto output = render ({ (float) pair, 0, 0, 0, 0, 0, 100 }, rate, { 4096 }, input);

            for (int c = 0; c < 2; ++c)
            {
                double sum = 0.0;
                for (int i = sound + silence - window; i < sound + silence; ++i)
                    sum += output.getSample (c, i);

                // The window's mean is its DC offset; it must fall below 1e-6 after a second of
                // silence.
                EXPECT_LT (std::abs (sum / window), 1.0e-6) << rate << " Hz, pair " << pair << ", channel " << c;
            }
        }
    }
}

TEST_F (SoundTests, RendersDoNotDependOnTheHostsBlockSize)
{
    juce::AudioBuffer<float> input (2, 48000);
    fillSignal (input, 0, 48000.0);

    for (const auto oversample : { 0.0f, 2.0f })
    {
        const Settings settings { 0, 9, 2, 0, -20, oversample, 70 };
        // render prepares for the largest size in each list, so the cycle 1, 127, 33, 999, 7 runs
        // prepared for 999 and is compared with a 512-block render.
        const auto reference = render (settings, 48000.0, { 512 }, input);

        for (const auto& blocks : std::vector<std::vector<int>> { { 32 }, { 4096 }, { 1, 127, 33, 999, 7 } })
        {
            const auto other = render (settings, 48000.0, blocks, input);
            float worst = 0.0f;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    worst = std::max (worst, std::abs (other.getSample (c, i) - reference.getSample (c, i)));

            EXPECT_LT (worst, 1.0e-6f) << "oversample " << oversample << ", blocks of " << blocks.front();
        }
    }
}

TEST_F (SoundTests, GainChangesMoveInStraightLinesWithoutSteps)
{
    struct Case
    {
        const char* name;
        juce::String id;
        float from, to;
    };
    // One case moves the output gain and the other moves the mix from full to none.
    const Case cases[] = { { "output 0 to -36 dB", outputID, 0.0f, -36.0f }, { "mix 100 to 0", mixID, 100.0f, 0.0f } };
    constexpr int blockSize = 256;
    constexpr float input = 0.5f;

    for (const auto& c : cases)
    {
        KestruneAudioProcessor p;
        auto& parameter = *p.getValueTreeState().getParameter (c.id);
        // The mix starts at 0 for the output case, so the output is just the input times the
        // output gain; the mix case starts at full mix.
        p.getValueTreeState().getParameter (mixID)->setValueNotifyingHost (c.id == mixID ? 1.0f : 0.0f);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (c.from));
        p.prepareToPlay (48000.0, blockSize);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);

        // The output case reads the gain reached at the block's end from its last sample. The mix
        // case reads the parameter itself, so in that case gain is the target, not the ramp state.
        const auto gainNow = [&] {
            // With the mix at 0 the output is the input times the output gain.
            return c.id == outputID ? block.getSample (0, blockSize - 1) / input
                                    : p.getValueTreeState().getRawParameterValue (mixID)->load() / 100.0f;
        };
        // worstExcess starts below 0, so it only rises if a checked sample moves too far.
        float previousSample = 0.0f, previousGain = 0.0f, worstExcess = -1.0f;

        // A second of the first setting lets the high-pass take the constant out of the wet path.
        for (int b = 0; b < 200; ++b)
        {
            if (b == 190)
                parameter.setValueNotifyingHost (parameter.convertTo0to1 (c.to));

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), input, blockSize);

            p.processBlock (block, midi);
            const auto gain = gainNow();
            // A change of gain spread evenly over a block moves each sample by the same amount.
            // From 1 to 0 in one block that is 1 * 0.5 / 256 ≈ 0.00195, plus 1e-5 of slack. A step
            // or a curve exceeds this on some sample.
            const auto allowed = std::abs (gain - previousGain) * input / blockSize + 1.0e-5f;

            // Checking starts at block 181, after the high-pass has settled.
            for (int i = 0; i < blockSize && b > 180; ++i)
            {
                // The first sample of a block is compared with the last of the one before, so a
                // jump at a block boundary counts.
                const auto before = i == 0 ? previousSample : block.getSample (0, i - 1);
                worstExcess = std::max (worstExcess, std::abs (block.getSample (0, i) - before) - allowed);
            }

            previousSample = block.getSample (0, blockSize - 1);
            previousGain = gain;
        }

        EXPECT_LT (worstExcess, 0.0f) << c.name;
    }
}

TEST_F (SoundTests, HalfMixKeepsItsLevelAtEveryOversamplingFactor)
{
    for (const auto frequency : { 100.0, 1000.0, 5000.0 })
    {
        // Quiet enough for the saturation to stay close to linear.
        const auto input = sine (frequency, 0.01f, 48000.0, 24000);
        const auto levelAt = [&] (float oversample) {
            // RMS of channel 0 over the second half, samples 12000 to 23999, clear of the start.
            return rmsDecibels (render ({ 0, 0, 0, 0, 0, oversample, 50 }, 48000.0, { 512 }, input), 0, 12000, 12000);
        };

        const auto off = levelAt (0.0f);

        for (const auto oversample : { 1.0f, 2.0f, 3.0f, 4.0f })
            EXPECT_NEAR (levelAt (oversample), off, 1.0f) << frequency << " Hz, factor " << (1 << (int) oversample);
    }
}
