/*
 * A slow, plain model of the effect chain that the product's output is compared against. Each
 * process call copies the host buffer twice. The wet copy is driven, filtered through the left or
 * right console chain, saturated at the oversampled rate and given noise. The dry copy is delayed
 * by the oversampler's latency, and the two are mixed and scaled by the output gain. prepare must
 * run before process, and set only moves targets, which the smoothers then follow as each stage
 * reads them.
 */
#pragma once

#include "PluginProcessor.h"
#include "SaturationCurve.h"

/** The saturation written plainly: every sample of channel 0, then of channel 1, through the
    curve of the type of that moment and std::tanh. */
template <typename Block>
void saturatePlainly (Block& block, juce::SmoothedValue<float>& type)
{
    // 10^0.125 ≈ 1.334, a fixed 2.5 dB gain after tanh.
    const auto gain = std::pow (10.0f, 0.125f);

    for (size_t c = 0; c < block.getNumChannels(); ++c)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const auto x = block.getSample ((int) c, (int) i);
            // The type smoother steps once per sample of every channel, so a stereo block of 64
            // samples advances it 128 steps.
            const auto t = (int) type.getNextValue();
            auto y = x;

            // A type equal to none of the three leaves x unshaped, so only tanh and the gain
            // apply.
            if (t == saturation::typeN)
                y = (float) (0.8 * (double) x + 0.2 * (double) std::abs (x));
            else if (t == saturation::typeA)
                y = (float) (0.8 * (double) x + 0.2 * (double) (x * x));
            else if (t == saturation::typeT)
                y = (float) (0.8 * (double) x + 0.2 * (double) ((x * x) * x));

            block.setSample ((int) c, (int) i, gain * std::tanh (y));
        }
}

/** The processing chain written out the plain way, with JUCE's own filter objects,
    designs, delay line and fresh buffers in every block. The product's optimised chain
    must give the same samples; the console data is read from the product's model. */
class ReferenceChain
{
public:
    explicit ReferenceChain (BrownNoise noiseToUse)
        : noise (std::move (noiseToUse))
    {
    }

    struct Settings
    {
        // Mix is a percentage, so the default 100 sends only the wet path out; oversample is a
        // stage count from 0 to 4, as only four oversamplers exist.
        float channel = 0, drive = 0, type = 0, noise = 0, output = 0, oversample = 0, mix = 100;
    };

    void prepare (double rate, int maximumBlock, int channels, const Settings& settings)
    {
        sampleRate = rate;

        for (auto* f : allFilters())
            f->reset();

        updateEQCurves();

        // SmoothedValue ramps over floor(0.0002 × rate) steps: 9 at 48 kHz, 8 at 44.1 kHz.
        for (auto* s : { &smoothedChannel, &smoothedDrive, &smoothedType, &smoothedNoise, &smoothedOutput })
            s->reset (sampleRate, 0.0002);

        for (int i = 0; i < 4; ++i)
        {
            // Slot i holds i + 1 halving stages, so s stages use slot s − 1 at 2^s times the rate:
            // 3 stages turn 64 samples into 512.
            oversamplers[(size_t) i] = std::make_unique<juce::dsp::Oversampling<float>> (
                (size_t) channels, (size_t) i + 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
            oversamplers[(size_t) i]->initProcessing ((size_t) maximumBlock);
        }

        dryDelay.setMaximumDelayInSamples (16);
        dryDelay.prepare ({ rate, (juce::uint32) maximumBlock, (juce::uint32) channels });

        // set fixes the targets and the unsmoothed settings; each smoother then jumps to its
        // target, so the first block has no ramp.
        set (settings);
        smoothedChannel.setCurrentAndTargetValue (settings.channel);
        smoothedDrive.setCurrentAndTargetValue (settings.drive);
        smoothedType.setCurrentAndTargetValue (settings.type);
        smoothedNoise.setCurrentAndTargetValue (settings.noise);
        smoothedOutput.setCurrentAndTargetValue (settings.output);
        // Without this, the first block's gain ramps would start from the zero-initialised pairs.
        firstBlock = true;
    }

    void set (const Settings& s)
    {
        current = s;
        smoothedChannel.setTargetValue (s.channel);
        smoothedDrive.setTargetValue (s.drive);
        smoothedType.setTargetValue (s.type);
        smoothedNoise.setTargetValue (s.noise);
        smoothedOutput.setTargetValue (s.output);
    }

    void process (juce::AudioBuffer<float>& buffer, int numInputChannels)
    {
        juce::ScopedNoDenormals noDenormals;

        // The dry copy keeps the input while the wet copy is rewritten stage by stage, and the
        // host buffer is written only at the end.
        juce::AudioBuffer<float> dryBuffer, wetBuffer;
        dryBuffer.makeCopyOf (buffer);
        wetBuffer.makeCopyOf (buffer);

        advanceGainRamps();
        applyDrive (wetBuffer);

        // The stage count is not smoothed, and a fractional setting truncates.
        const auto stages = (int) current.oversample;
        delayDry (dryBuffer, stages);

        juce::dsp::AudioBlock<float> wetBlock (wetBuffer);
        filterThroughConsole (wetBlock);
        saturateAtRate (wetBlock, stages);
        // A mono input in a stereo buffer gets noise only on channel 0.
        addNoise (wetBuffer, numInputChannels);
        mixIntoOutput (buffer, dryBuffer, wetBuffer);
    }

private:
    using Filter = juce::dsp::IIR::Filter<double>;
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    using GainRamp = std::pair<float, float>;

    // Each gain moves linearly from the previous block's value to this block's.
    void advanceGainRamps()
    {
        const auto ramp = [this] (GainRamp& gain, float target) {
            // The previous block's end becomes this block's start: after a block ending at 0.5
            // with target 0.8, the pair is (0.5, 0.8).
            gain = { firstBlock ? target : gain.second, target };
        };
        // These smoothers step once per block, so a drive change settles only after as many blocks
        // as the ramp has steps.
        ramp (drive, juce::Decibels::decibelsToGain (smoothedDrive.getNextValue()));
        ramp (output, juce::Decibels::decibelsToGain (smoothedOutput.getNextValue()));
        // Mix has no smoother; the whole change happens within one block's ramp.
        ramp (mix, current.mix / 100.0f);
        firstBlock = false;
    }

    static float gainAt (const GainRamp& gain, int i, int numSamples)
    {
        // Sample i gets (i + 1)/n of the way, so the last sample lands on the target: from 0 to 1
        // over 4 samples gives 0.25, 0.5, 0.75 and 1. Callers use it only inside loops over n
        // samples, so n is never 0.
        return gain.first + (gain.second - gain.first) * (float) (i + 1) / (float) numSamples;
    }

    void applyDrive (juce::AudioBuffer<float>& wetBuffer) const
    {
        const auto n = wetBuffer.getNumSamples();

        for (int c = 0; c < wetBuffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                wetBuffer.setSample (c, i, wetBuffer.getSample (c, i) * gainAt (drive, i, n));
    }

    // With oversampling, the dry copy is delayed by the oversampler's latency.
    void delayDry (juce::AudioBuffer<float>& dryBuffer, int stages)
    {
        // The latency may be fractional; the Thiran interpolation delays by it as given.
        dryDelay.setDelay (stages > 0 ? oversamplers[(size_t) stages - 1]->getLatencyInSamples() : 0.0f);

        for (int c = 0; c < dryBuffer.getNumChannels(); ++c)
            for (int i = 0; i < dryBuffer.getNumSamples(); ++i)
            {
                // Samples pass through the delay even without oversampling, so switching it on
                // mid-stream delays real past input rather than silence.
                dryDelay.pushSample (c, dryBuffer.getSample (c, i));
                const auto delayed = dryDelay.popSample (c);

                if (stages > 0)
                    dryBuffer.setSample (c, i, delayed);
            }
    }

    void filterThroughConsole (juce::dsp::AudioBlock<float>& wetBlock)
    {
        updateEQCurves();
        // This read advances the channel smoother again after updateEQCurves; k selects the level
        // trim.
        const auto k = (int) smoothedChannel.getNextValue();

        for (size_t c = 0; c < wetBlock.getNumChannels(); ++c)
        {
            for (size_t i = 0; i < wetBlock.getNumSamples(); ++i)
            {
                auto x = (double) wetBlock.getSample ((int) c, (int) i);
                const auto left = c % 2 == 0;

                for (auto* f : left ? leftChain() : rightChain())
                    x = f->processSample (x);

                // Trims are left/right pairs per console channel: k = 3 reads entries 6 and 7.
                const auto trim = data.levelTrimDb[(size_t) (left ? 2 * k : 2 * k + 1)];
                wetBlock.setSample ((int) c, (int) i, (float) (x * (double) juce::Decibels::decibelsToGain (trim)));
            }
        }
    }

    void saturateAtRate (juce::dsp::AudioBlock<float>& wetBlock, int stages)
    {
        if (stages > 0)
        {
            auto& os = *oversamplers[(size_t) stages - 1];
            // The upsampled block lives inside the oversampler at 2^stages times the length;
            // processSamplesDown writes the decimated result back over wetBlock.
            auto up = os.processSamplesUp (wetBlock);
            saturate (up);
            os.processSamplesDown (wetBlock);
        }
        else
        {
            saturate (wetBlock);
        }
    }

    void addNoise (juce::AudioBuffer<float>& wetBuffer, int numInputChannels)
    {
        for (int c = 0; c < numInputChannels; ++c)
            for (int i = 0; i < wetBuffer.getNumSamples(); ++i)
            {
                // One noise source feeds the channels in turn, channel 0's block first, and the
                // noise smoother steps per sample per channel; at setting 100 each sample gains
                // 0.01 times the noise value.
                const auto x = noise.getNextSample();
                const auto g = smoothedNoise.getNextValue();
                wetBuffer.setSample (c, i, wetBuffer.getSample (c, i) + (0.01f * x) * (g / 100.0f));
            }
    }

    void mixIntoOutput (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dryBuffer, const juce::AudioBuffer<float>& wetBuffer) const
    {
        const auto n = buffer.getNumSamples();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto m = gainAt (mix, i, n);
                // At m = 0.25 the result is 0.75 dry plus 0.25 wet, times the output ramp.
                buffer.setSample (c, i, ((1.0f - m) * dryBuffer.getSample (c, i) + m * wetBuffer.getSample (c, i)) * gainAt (output, i, n));
            }
    }

    // The series order is high-pass, high shelf, then the five peaks; the peaks' index 0 is the
    // left side.
    std::vector<Filter*> leftChain() { return { &highPassLeft, &highShelfLeft, &peak[0][0], &peak[1][0], &peak[2][0], &peak[3][0], &peak[4][0] }; }
    std::vector<Filter*> rightChain() { return { &highPassRight, &highShelfRight, &peak[0][1], &peak[1][1], &peak[2][1], &peak[3][1], &peak[4][1] }; }

    std::vector<Filter*> allFilters()
    {
        auto all = leftChain();
        const auto right = rightChain();
        all.insert (all.end(), right.begin(), right.end());
        return all;
    }

    void updateEQCurves()
    {
        // Console channel k designs from table entries 2k and 2k + 1: k = 2 uses entries 4 and 5.
        const auto k = (int) smoothedChannel.getNextValue();
        const auto iL = 2 * k, iR = 2 * k + 1;
        const auto at = [] (const Morvane<float>::ChannelTable& table, int i) { return (double) table[(size_t) i]; };

        auto hpL = juce::dsp::FilterDesign<double>::designIIRHighpassHighOrderButterworthMethod (at (data.highPassFrequency, iL), sampleRate, 6);
        auto hpR = juce::dsp::FilterDesign<double>::designIIRHighpassHighOrderButterworthMethod (at (data.highPassFrequency, iR), sampleRate, 6);
        highPassLeft.coefficients = hpL[0];
        highPassRight.coefficients = hpR[0];

        *highShelfLeft.coefficients = *Coefficients::makeHighShelf (sampleRate, shelfFrequency (at (data.highShelfFrequency, iL)),
                                                                    at (data.highShelfQ, iL), at (data.highShelfGain, iL));
        *highShelfRight.coefficients = *Coefficients::makeHighShelf (sampleRate, shelfFrequency (at (data.highShelfFrequency, iR)),
                                                                     at (data.highShelfQ, iR), at (data.highShelfGain, iR));

        const auto t = (size_t) smoothedType.getNextValue();
        const Morvane<float>::TypeArray* bands[5][3] = {
            { &data.peak1Frequency, &data.peak1Q, &data.peak1Gain }, { &data.peak2Frequency, &data.peak2Q, &data.peak2Gain }, { &data.peak3Frequency, &data.peak3Q, &data.peak3Gain }, { &data.peak4Frequency, &data.peak4Q, &data.peak4Gain }, { &data.peak5Frequency, &data.peak5Q, &data.peak5Gain }
        };

        for (size_t b = 0; b < 5; ++b)
            for (size_t side = 0; side < 2; ++side)
            {
                // Peak tables hold the right side five entries after the left: type 2 reads entry
                // 2 on the left and 7 on the right.
                const auto e = t + 5 * side;
                *peak[b][side].coefficients = *Coefficients::makePeakFilter (sampleRate, shelfFrequency ((*bands[b][0])[e]),
                                                                             (double) (*bands[b][1])[e], (double) (*bands[b][2])[e]);
            }
    }

    // Rates below 44.1 kHz would put design corners at or above Nyquist; the product keeps them under it.
    double shelfFrequency (double f) const { return juce::jmin (f, 0.45 * sampleRate); }

    template <typename Block>
    void saturate (Block& block)
    {
        saturatePlainly (block, smoothedType);
    }

    const Morvane<float> data;
    BrownNoise noise;
    Settings current;
    double sampleRate = 44100.0;
    bool firstBlock = true;
    std::pair<float, float> drive, output, mix;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> dryDelay;
    juce::SmoothedValue<float> smoothedChannel, smoothedDrive, smoothedType, smoothedNoise, smoothedOutput;
    Filter highPassLeft, highPassRight, highShelfLeft, highShelfRight;
    Filter peak[5][2];
    // Empty until prepare runs.
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 4> oversamplers;
};
