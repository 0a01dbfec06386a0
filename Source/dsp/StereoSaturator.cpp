/*
 * Picks at prepare which wide saturation routines this processor runs, and keeps per channel the
 * curves of a type ramp. process draws the ramped curves from the smoothed type, the left channel
 * first and then the right, saturates the ramped frames four lanes at a time with a curve per
 * lane, and passes the rest to saturateSamples with the target's curve. saturateSamples chains the
 * AVX-512, AVX2 and Float4 routines, each starting where the last stopped. processOversampled
 * picks three passes while the type glides and one fused oversampler pass once it has settled.
 */
#include "StereoSaturator.h"
#include "SaturationAvx2.h"
#include "SaturationAvx512.h"

void StereoSaturator::prepare (int maximumFrames)
{
    hasAvx2 = MORVANE_FLOAT4_SSE2 && canSaturateWithAvx2();
    // hasAvx512 implies hasAvx2.
    hasAvx512 = hasAvx2 && canSaturateWithAvx512();

    // A negative maximumFrames leaves the vectors empty.
    for (auto& curves : rampCurves)
        curves.assign ((size_t) juce::jmax (0, maximumFrames), saturation::Curve::plain);
}

void StereoSaturator::process (float* frames, int numFrames, int numChannels, juce::SmoothedValue<float>& type) noexcept
{
    using namespace saturation;
    jassert (numFrames % 2 == 0 && (size_t) numFrames <= rampCurves[0].size());

    std::array<int, 2> rampLength {};

    // One type object steps left for up to numFrames samples, then carries on for right; if it
    // settles first, right draws nothing, and with one channel right's ramp is empty.
    for (size_t channel = 0; channel < (size_t) juce::jlimit (0, 2, numChannels); ++channel)
    {
        auto& length = rampLength[channel];

        for (; length < numFrames && type.isSmoothing(); ++length)
            rampCurves[channel][(size_t) length] = curveOf ((int) type.getNextValue());
    }

    // Past each channel's ramp the type rests at its target, so the target's curve applies there.
    const auto steadyCurve = curveOf ((int) type.getTargetValue());
    const auto rampEnd = juce::jmax (rampLength[0], rampLength[1]);
    auto frame = 0;

    // Example: 5 ramp steps in an 8-frame block give rampLength { 5, 0 }; this loop covers frames
    // 0 to 5 in three pairs, and saturateSamples the last four samples.
    for (; frame < rampEnd; frame += 2)
    {
        auto lane = 0;

        // Lanes run L, R of frame, then L, R of frame + 1; lane counts the calls, its parity
        // giving the channel and its half the frame.
        saturateWithCurves (frames + 2 * frame, 4, [&] {
            const auto channel = (size_t) (lane % 2);
            const auto laneFrame = frame + lane / 2;
            ++lane;
            return laneFrame < rampLength[channel] ? rampCurves[channel][(size_t) laneFrame] : steadyCurve;
        });
    }

    saturateSamples (frames + 2 * frame, 2 * (numFrames - frame), steadyCurve);
}

void StereoSaturator::saturateSamples (float* samples, int numSamples, saturation::Curve curve) const noexcept
{
    // Each routine returns how many samples it did, and the next starts at that offset.
    auto done = hasAvx512 ? saturateWithAvx512 (samples, numSamples, curve) : 0;

    if (hasAvx2)
        done += saturateWithAvx2 (samples + done, numSamples - done, curve);

    // numSamples being a multiple of four, Float4 finishes whatever the wider routines left.
    saturation::saturateWholeLanes<Float4, 4> (samples + done, numSamples - done, curve);
}

void StereoSaturator::processOversampled (StereoOversampler& oversampler, float* left, float* right, int numSamples,
                                          int numChannels, juce::SmoothedValue<float>& type) noexcept
{
    // Per-lane ramp curves need the whole oversampled block at once, so up, shaping and down run
    // as separate passes.
    if (type.isSmoothing())
    {
        oversampler.processSamplesUp (left, right, numSamples);
        process (oversampler.getOversampledFrames(), oversampler.getFactor() * numSamples, numChannels, type);
        oversampler.processSamplesDown (left, right, numSamples);
        return;
    }

    const auto steadyCurve = saturation::curveOf ((int) type.getTargetValue());

    // The fused pass calls this on runs of 2 * factor * run-length floats, always a multiple of
    // four.
    oversampler.process (left, right, numSamples, [this, steadyCurve] (float* samples, int count) noexcept {
        saturateSamples (samples, count, steadyCurve);
    });
}
