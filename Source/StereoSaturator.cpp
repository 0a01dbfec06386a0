/*
 * Saturates interleaved stereo frames in place: each sample is shaped by the curve of its type,
 * then scaled by gain times fastTanh. While the smoothed type still moves, process records each
 * frame's type per channel in rampTypes and shapes those frames lane by lane. The frames after the
 * ramp go to shapeSamples, which tries AVX-512, then AVX2, then Float4 lanes on one steady type.
 * prepare must come first, because it sizes rampTypes and sets the instruction-set flags.
 */
#include "StereoSaturator.h"
#include "SaturationAvx2.h"
#include "SaturationAvx512.h"
#include "SaturationCurve.h"

void StereoSaturator::prepare (int maximumFrames)
{
    hasAvx2 = MORVANE_FLOAT4_SSE2 && canShapeWithAvx2();
    hasAvx512 = hasAvx2 && canShapeWithAvx512();

    for (auto& types : rampTypes)
        types.assign ((size_t) juce::jmax (0, maximumFrames), 0);
}

void StereoSaturator::process (float* frames, int numFrames, int numChannels, juce::SmoothedValue<float>& type) noexcept
{
    using namespace saturation;
    jassert (numFrames % 2 == 0 && (size_t) numFrames <= rampTypes[0].size());

    std::array<int, 2> rampLength {};

    for (size_t channel = 0; channel < (size_t) juce::jlimit (0, 2, numChannels); ++channel)
    {
        auto& length = rampLength[channel];

        // Both channels draw from the same smoothed value in turn: with 10 steps left and 16
        // frames, channel 0 records 10 types and channel 1 records none.
        for (; length < numFrames && type.isSmoothing(); ++length)
            rampTypes[channel][(size_t) length] = (std::int8_t) (int) type.getNextValue();
    }

    const auto steadyType = (int) type.getTargetValue();
    const auto rampEnd = juce::jmax (rampLength[0], rampLength[1]);
    const auto gain = Float4::broadcast (saturationGain);
    auto frame = 0;

    for (; frame < rampEnd; frame += 2)
    {
        // Samples are interleaved, so the four lanes hold left and right of frame and frame + 1;
        // an even numFrames keeps every group whole.
        auto* samples = frames + 2 * frame;

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto channel = (size_t) (lane % 2);
            const auto laneFrame = frame + lane / 2;
            const auto laneType = laneFrame < rampLength[channel] ? (int) rampTypes[channel][(size_t) laneFrame] : steadyType;
            samples[lane] = shapeForType (samples[lane], laneType);
        }

        (gain * fastTanh (Float4::load (samples))).store (samples);
    }

    // frame is even here, so the remaining sample count is a multiple of four, which matches the
    // four-sample steps of the Float4 loop in shapeSamples.
    shapeSamples (frames + 2 * frame, 2 * (numFrames - frame), steadyType);
}

void StereoSaturator::shapeSamples (float* samples, int numSamples, int type) const noexcept
{
    using namespace saturation;
    auto done = hasAvx512 ? shapeSamplesWithAvx512 (samples, numSamples, type) : 0;

    if (hasAvx2)
        done += shapeSamplesWithAvx2 (samples + done, numSamples - done, type);

    const auto gain = Float4::broadcast (saturationGain);

    withCurve (type, [&] (auto curve) {
        for (int i = done; i < numSamples; i += 4)
            (gain * fastTanh (shapeForType<decltype (curve)::value> (Float4::load (samples + i)))).store (samples + i);
    });
}

void StereoSaturator::processOversampled (StereoOversampler& oversampler, float* left, float* right, int numSamples,
                                          int numChannels, juce::SmoothedValue<float>& type) noexcept
{
    using namespace saturation;

    // A moving type needs a type per frame, so the whole upsampled block goes through process;
    // otherwise the oversampler calls back with runs to shape at the target type.
    if (type.isSmoothing())
    {
        oversampler.processSamplesUp (left, right, numSamples);
        process (oversampler.getOversampledFrames(), oversampler.getFactor() * numSamples, numChannels, type);
        oversampler.processSamplesDown (left, right, numSamples);
        return;
    }

    const auto steadyType = (int) type.getTargetValue();

    oversampler.process (left, right, numSamples, [this, steadyType] (float* samples, int count) noexcept {
        shapeSamples (samples, count, steadyType);
    });
}
