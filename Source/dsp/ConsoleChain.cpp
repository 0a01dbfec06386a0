/*
 * Runs one instance's signal path block by block. process cuts the host block into pieces no
 * longer than the prepared size. For each piece, processPiece steps the smoothed settings, writes
 * the driven input into wetBuffer, and delays the dry input in place in the host block. It then
 * runs the console filters and the saturation on the wet copy, adds noise, and mixes the wet
 * signal back over the dry channels. prepare sizes the wet buffer, the oversamplers and the dry
 * delay, and process does nothing until it has run.
 */
#include "ConsoleChain.h"
#include "SaturationCurve.h"

namespace
{
/** Runs function on the first count (one to four) of four samples in place, in padded lanes
    when there are fewer than four. Lanes are independent, so the padding never reaches a sample. */
template <typename Function>
void inFourLanes (float* samples, int count, Function&& function) noexcept
{
    if (count == 4)
    {
        function (samples);
        return;
    }

    std::array<float, 4> lanes {};
    std::copy (samples, samples + count, lanes.begin());
    function (lanes.data());
    std::copy (lanes.begin(), lanes.begin() + count, samples);
}
}

ConsoleChain::ConsoleChain (BrownNoise noiseSource)
    : brownNoise (std::move (noiseSource))
{
}

void ConsoleChain::prepare (const juce::dsp::ProcessSpec& spec)
{
    console.prepare (spec.sampleRate);
    preparedBlockSize = juce::jmax (1, (int) spec.maximumBlockSize);
    const auto numChannels = juce::jmax (1, (int) spec.numChannels);
    auto longestLatency = 0.0f;

    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        // Oversampler i has i + 1 stages, so index 3 is 16x, and the dry delay is sized for the
        // largest latency among them.
        oversamplers[i] = std::make_unique<StereoOversampler> ((int) i + 1);
        oversamplers[i]->prepare (preparedBlockSize);
        longestLatency = juce::jmax (longestLatency, oversamplers[i]->getLatencyInSamples());
    }

    // This is sized for the largest factor, since the stage count may change from block to block.
    oversampledSaturation.prepare (oversamplers.back()->getFactor() * preparedBlockSize);
    wetBuffer.setSize (numChannels, preparedBlockSize);
    dryDelay.prepare (numChannels, longestLatency);

    audioPlayedSincePrepare = false;
    smoothed.prepare (spec.sampleRate, settings.smoothed);
}

void ConsoleChain::reset() noexcept
{
    clearFilterStates();
    dryDelay.reset();
    audioPlayedSincePrepare = false;
}

void ConsoleChain::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! isPrepared())
        return;

    if (audioPlayedSincePrepare)
        smoothed.setTargets (settings.smoothed);
    else
        smoothed.jumpTo (settings.smoothed);

    const auto& block = context.getOutputBlock();
    // Channels past the prepared count pass through untouched.
    const auto channels = block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), (size_t) wetBuffer.getNumChannels()));
    const auto numSamples = (int) block.getNumSamples();
    auto start = 0;

    // A do-while, so that an empty block still steps the settings once; 1000 samples at a prepared
    // size of 512 run as pieces of 512 and 488.
    do
    {
        const auto length = juce::jmin (numSamples - start, preparedBlockSize);
        processPiece (channels.getSubBlock ((size_t) start, (size_t) length));
        // Only a piece with samples ends the jump to the settings.
        audioPlayedSincePrepare = audioPlayedSincePrepare || length > 0;
        start += length;
    } while (start < numSamples);
}

void ConsoleChain::processPiece (const juce::dsp::AudioBlock<float>& hostBlock) noexcept
{
    const auto numSamples = (int) hostBlock.getNumSamples();
    juce::dsp::AudioBlock<float> wetBlock (wetBuffer.getArrayOfWritePointers(), hostBlock.getNumChannels(), (size_t) numSamples);

    const auto pairIndex = stepSettings();
    applyDrive (hostBlock, wetBlock);

    // The oversampled wet path comes out late; the dry copy is made as late to match it.
    auto* oversampler = oversamplerFor (settings.oversamplingStages);
    delayDry (hostBlock, oversampler);

    // The settings step and the dry delay come before this return, so even an empty piece advances
    // them.
    if (numSamples == 0)
        return;

    applyConsoleChannel (wetBlock, pairIndex);

    if (oversampler != nullptr)
        saturateOversampled (wetBlock, *oversampler);

    // This runs after the console and any oversampling on this piece and before the noise; a
    // non-finite console state also clears the oversamplers.
    recoverFromNonFiniteInput();

    for (size_t channel = 0; channel < wetBlock.getNumChannels(); ++channel)
    {
        auto* wet = wetBlock.getChannelPointer (channel);

        // Where the oversampler has saturated the wet signal already, it passes as it is.
        if (oversampler == nullptr)
            saturateAtHostRate (wet, numSamples);

        // All noise channels draw consecutive values from the one stream, channel after channel.
        if ((int) channel < settings.noiseChannels)
            addNoise (wet, numSamples);

        // The host block holds the delayed dry signal, and the mix overwrites it with the result.
        mixIntoOutput (hostBlock.getChannelPointer (channel), wet, numSamples);
    }
}

/** Takes the block's steps of the smoothed settings and gains; returns the level trim's pair. */
int ConsoleChain::stepSettings() noexcept
{
    const auto steps = smoothed.stepBlock();
    // Before any audio has played, start equals end, so every gain reads as steady.
    const auto jump = ! audioPlayedSincePrepare;
    driveGain.moveTo (juce::Decibels::decibelsToGain (steps.driveDb), jump);
    outputGain.moveTo (juce::Decibels::decibelsToGain (steps.outputDb), jump);
    mixGain.moveTo (settings.mix, jump);
    console.updateEQCurves (steps.designPair, steps.designType);
    return steps.trimPair;
}

void ConsoleChain::applyDrive (const juce::dsp::AudioBlock<float>& hostBlock, juce::dsp::AudioBlock<float>& wetBlock) const noexcept
{
    const auto numSamples = (int) hostBlock.getNumSamples();

    for (size_t channel = 0; channel < hostBlock.getNumChannels(); ++channel)
    {
        auto* wet = wetBlock.getChannelPointer (channel);
        const auto* in = hostBlock.getChannelPointer (channel);

        // A steady gain multiplies in a single vector call, while a moving gain takes its ramp
        // value at each sample.
        if (driveGain.isSteady())
            juce::FloatVectorOperations::copyWithMultiply (wet, in, driveGain.end, numSamples);
        else
            for (int i = 0; i < numSamples; ++i)
                wet[i] = in[i] * driveGain.at (i, numSamples);
    }
}

void ConsoleChain::delayDry (const juce::dsp::AudioBlock<float>& hostBlock, const StereoOversampler* oversampler) noexcept
{
    const auto numSamples = (int) hostBlock.getNumSamples();
    // The delay is set on every piece because the stage count may change between blocks; without
    // oversampling the dry path gets no delay.
    dryDelay.setDelay (oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f);
    size_t channel = 0;

    // The first two channels are delayed together through the stereo path, and any further
    // channels one by one under their own index.
    if (hostBlock.getNumChannels() >= 2)
    {
        dryDelay.processPair (hostBlock.getChannelPointer (0), hostBlock.getChannelPointer (1), numSamples);
        channel = 2;
    }

    for (; channel < hostBlock.getNumChannels(); ++channel)
        dryDelay.process (hostBlock.getChannelPointer (channel), numSamples, (int) channel);
}

void ConsoleChain::applyConsoleChannel (juce::dsp::AudioBlock<float>& block, int pairIndex) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    size_t channel = 0;

    if (block.getNumChannels() >= 2)
    {
        // Pair p uses filters 2p and 2p + 1, so pair 3 runs filters 6 and 7.
        console.processPair (block.getChannelPointer (0), block.getChannelPointer (1), numSamples,
                             2 * pairIndex, 2 * pairIndex + 1);
        channel = 2;
    }

    for (; channel < block.getNumChannels(); ++channel)
    {
        // Further channels alternate between the pair's left and right filters by parity.
        if (channel % 2 == 0)
            console.processLeft (block.getChannelPointer (channel), numSamples, 2 * pairIndex);
        else
            console.processRight (block.getChannelPointer (channel), numSamples, 2 * pairIndex + 1);
    }
}

void ConsoleChain::saturateOversampled (juce::dsp::AudioBlock<float>& block, StereoOversampler& oversampler) noexcept
{
    auto* left = block.getChannelPointer (0);
    // A mono block passes no right channel.
    auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;

    // The type advances over every channel the oversampler was prepared for, as it
    // did over the whole oversampled block.
    oversampledSaturation.processOversampled (oversampler, left, right, (int) block.getNumSamples(), wetBuffer.getNumChannels(),
                                              smoothed.typePerSample());
}

void ConsoleChain::saturateAtHostRate (float* wet, int numSamples) noexcept
{
    auto& type = smoothed.typePerSample();
    // The target's curve is found once and reused for every sample after the ramp.
    const auto steadyCurve = saturation::curveOf ((int) type.getTargetValue());
    auto rampEnd = 0;

    // While the type moves, each sample takes its own curve, drawn in the order of the samples.
    for (; rampEnd < numSamples && type.isSmoothing(); rampEnd += 4)
    {
        const auto count = juce::jmin (4, numSamples - rampEnd);
        inFourLanes (wet + rampEnd, count, [&] (float* four) {
            saturation::saturateWithCurves (four, count, [&] {
                return type.isSmoothing() ? saturation::curveOf ((int) type.getNextValue()) : steadyCurve;
            });
        });
    }

    // saturateWholeLanes returns how many samples it handled, and any rest goes through
    // zero-padded lanes.
    const auto saturated = rampEnd + saturation::saturateWholeLanes<Float4, 4> (wet + rampEnd, numSamples - rampEnd, steadyCurve);

    if (saturated < numSamples)
        inFourLanes (wet + saturated, numSamples - saturated,
                     [steadyCurve] (float* four) { saturation::saturateWholeLanes<Float4, 4> (four, 4, steadyCurve); });
}

void ConsoleChain::addNoise (float* wet, int numSamples) noexcept
{
    auto& noise = smoothed.noisePerSample();
    // Noise levels are percentages: at 50, a noise sample of 0.8 adds 0.01 * 0.8 * 0.5 = 0.004.
    const auto level = noise.getTargetValue() / 100.0f;
    const auto draw = [this] (float sampleLevel) { return (0.01f * brownNoise.getNextSample()) * sampleLevel; };
    auto i = 0;

    for (; i < numSamples && noise.isSmoothing(); ++i)
        wet[i] += draw (noise.getNextValue() / 100.0f);

    // Silent noise still moves the stream on by the samples it would have served.
    if (juce::exactlyEqual (level, 0.0f))
        brownNoise.skip (numSamples - i);
    else
        for (; i < numSamples; ++i)
            wet[i] += draw (level);
}

void ConsoleChain::mixIntoOutput (float* out, const float* wet, int numSamples) const noexcept
{
    const auto one = Float4::broadcast (1.0f);

    // weightsAt (first) gives the mix and output gain of four samples from the first on.
    const auto mixAll = [&] (auto weightsAt) {
        const auto mixFour = [&] (float* dry, const float* wetFour, int first) {
            // The result is ((1 - mix) * dry + mix * wet) * gain: mix 0.25, dry 1, wet 0.2 and
            // gain 2 give (0.75 + 0.05) * 2 = 1.6.
            const auto [mix, gain] = weightsAt (first);
            (((one - mix) * Float4::load (dry) + mix * Float4::load (wetFour)) * gain).store (dry);
        };

        auto i = 0;

        for (; i + 4 <= numSamples; i += 4)
            mixFour (out + i, wet + i, i);

        if (i < numSamples)
        {
            // The wet tail is copied into zeroed lanes, so the four-sample load stays inside the
            // array.
            std::array<float, 4> wetLanes {};
            std::copy (wet + i, wet + numSamples, wetLanes.begin());
            inFourLanes (out + i, numSamples - i, [&] (float* dry) { mixFour (dry, wetLanes.data(), i); });
        }
    };

    if (mixGain.isSteady() && outputGain.isSteady())
    {
        const auto steady = std::pair (Float4::broadcast (mixGain.end), Float4::broadcast (outputGain.end));
        mixAll ([&steady] (int) { return steady; });
        return;
    }

    // While a gain moves, every sample takes its own.
    const auto lanesOf = [numSamples] (const BlockGain& blockGain, int first) {
        std::array<float, 4> lanes {};

        // In the tail, padding lanes take positions past the block, and their results are dropped.
        for (int k = 0; k < 4; ++k)
            lanes[(size_t) k] = blockGain.at (first + k, numSamples);

        return Float4::fromLanes (lanes);
    };

    mixAll ([&] (int first) { return std::pair (lanesOf (mixGain, first), lanesOf (outputGain, first)); });
}

void ConsoleChain::recoverFromNonFiniteInput() noexcept
{
    // A NaN or infinity in the input leaves the filter states non-finite for good;
    // start them afresh so that the next finite block sounds again.
    if (! console.statesAreFinite())
        clearFilterStates();
}

void ConsoleChain::clearFilterStates() noexcept
{
    // The oversamplers hold filter states too, so they are cleared together with the console.
    console.reset();

    for (const auto& oversampler : oversamplers)
        if (oversampler != nullptr)
            oversampler->reset();
}

StereoOversampler* ConsoleChain::oversamplerFor (int stages) const noexcept
{
    // Stages are clamped to the range 0 to 4: 0 returns null, and 5 gives index 3, the 16x
    // oversampler.
    const auto clamped = juce::jlimit (0, (int) oversamplers.size(), stages);
    return clamped > 0 ? oversamplers[(size_t) clamped - 1].get() : nullptr;
}
