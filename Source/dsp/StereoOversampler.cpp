/*
 * Builds the oversampler's stages from JUCE's half-band allpass designs, turning each design into
 * per-lane coefficient vectors and adding its group delay to the reported latency. The constructor
 * then checks the allpass counts against the fixed cascade sizes of the register path, prepare
 * sizes the frame buffer, and reset clears every state. processSamplesUp and processSamplesDown
 * are the general path: they view the stages as a tuple by level and walk each host sample through
 * the header's recursive up and down steps. The down pass reads frames in the same order the up
 * pass wrote them, from the start of the buffer, and each pass snaps its own tiny states to zero
 * after the block.
 */
#include "StereoOversampler.h"

namespace
{
using Design = juce::dsp::FilterDesign<float>;
using Structure = Design::IIRPolyphaseAllpassStructure;

/** The allpass coefficients of both branches, lane by lane; the shorter delayed branch
    (its first element, a pure delay, is the polyphase interleaving itself) gets
    coefficient 1 at the end. */
std::vector<Float4> laneCoefficients (const Structure& structure)
{
    // direct and delayed collect the first coefficient of each allpass section of their branch.
    std::vector<float> direct, delayed;

    for (const auto* section : structure.directPath)
        direct.push_back (section->coefficients[0]);

    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    // The loop below runs over direct.size() and pads only the delayed side, so a delayed branch
    // longer than the direct one would lose its extra sections.
    jassert (direct.size() >= delayed.size());
    std::vector<Float4> lanes;

    for (size_t n = 0; n < direct.size(); ++n)
    {
        // Example: three direct and two delayed sections give three Float4s, the last being { d2,
        // d2, 1, 1 }.
        const auto d = direct[n], q = n < delayed.size() ? delayed[n] : 1.0f;
        lanes.push_back (Float4::fromLanes ({ d, d, q, q }));
    }

    return lanes;
}

/** The group delay at DC of one half-band filter, in samples of its own rate, computed
    as juce::dsp::Oversampling does: from the product polynomials in float and the phase
    at a very low frequency. */
float latencyOf (const Structure& structure)
{
    using Polynomial = juce::dsp::Polynomial<float>;
    const auto one = 1.0f;

    // branch multiplies each section's numerator and denominator into running products, so a whole
    // path ends as one ratio; the denominators get a leading 1 and the section's remaining raw
    // coefficients.
    const auto branch = [one] (const auto& path, Polynomial& numerator, Polynomial& denominator) {
        for (const auto* section : path)
        {
            const auto* c = section->getRawCoefficients();

            if (section->getFilterOrder() == 1)
            {
                numerator = numerator.getProductWith (Polynomial ({ c[0], c[1] }));
                denominator = denominator.getProductWith (Polynomial ({ one, c[2] }));
            }
            else
            {
                numerator = numerator.getProductWith (Polynomial ({ c[0], c[1], c[2] }));
                denominator = denominator.getProductWith (Polynomial ({ one, c[3], c[4] }));
            }
        }
    };

    Polynomial numerator1 ({ one }), denominator1 ({ one }), numerator2 ({ one }), denominator2 ({ one });
    branch (structure.directPath, numerator1, denominator1);
    // Unlike laneCoefficients, this keeps the delayed path's first element, so its delay counts
    // toward the latency.
    branch (structure.delayedPath, numerator2, denominator2);

    // The two branches add: N1/D1 + N2/D2 = (N1 D2 + N2 D1) / (D1 D2).
    auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
    auto denominator = denominator1.getProductWith (denominator2);

    juce::dsp::IIR::Coefficients<float> coefficients;
    coefficients.coefficients.clear();
    // Every term is divided by the leading denominator term, which is then left out: numerator
    // terms first, denominator terms from index 1, the normalised layout that IIR::Coefficients
    // keeps.
    const auto inversion = one / denominator[0];

    for (int i = 0; i <= numerator.getOrder(); ++i)
        coefficients.coefficients.add (numerator[i] * inversion);

    for (int i = 1; i <= denominator.getOrder(); ++i)
        coefficients.coefficients.add (denominator[i] * inversion);

    // Near DC the phase is close to linear in frequency, so minus the phase over the angular
    // frequency (2π times 0.0001 at a rate of 1) approximates the group delay in samples.
    return static_cast<float> (-coefficients.getPhaseForFrequency (0.0001, 1.0) / (0.0001 * juce::MathConstants<double>::twoPi));
}
}

//==============================================================================
StereoOversampler::StereoOversampler (int numStages)
{
    // Counts outside 1 to 4 assert in debug builds and are clamped by the loop bound.
    jassert (numStages >= 1 && numStages <= 4);
    auto order = 1;

    for (int n = 0; n < juce::jlimit (1, 4, numStages); ++n)
    {
        // JUCE's maximum-quality settings: the first stage gets half the transition width.
        const auto widthScale = n == 0 ? 0.5f : 1.0f;
        // Each later stage gets a stopband 10 dB less deep: the up filters start at -90 dB, the
        // down filters at -75 dB with a wider transition.
        const auto up = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.10f * widthScale, -90.0f + 10.0f * (float) n);
        const auto down = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.12f * widthScale, -75.0f + 10.0f * (float) n);

        Stage stage;
        stage.upCoefficients = laneCoefficients (up);
        stage.downCoefficients = laneCoefficients (down);
        stage.upStates.resize (stage.upCoefficients.size());
        stage.downStates.resize (stage.downCoefficients.size());
        stages.push_back (std::move (stage));

        auto stageLatency = latencyOf (up);
        stageLatency += latencyOf (down);
        // order becomes this stage's rate as a multiple of the host rate, so dividing turns its
        // delay into host samples; the second stage's delay is divided by 4.
        order *= 2;
        latency += stageLatency / (float) order;
    }

    constexpr auto numDesigned = std::tuple_size_v<DesignedCascades>;
    // With more stages than designed or any mismatched count, hasDesignedCounts stays false and
    // process falls back to the separate passes, whose loops take their counts from the vectors.
    hasDesignedCounts = stages.size() <= numDesigned && matchesDesigns (std::make_index_sequence<numDesigned>());
    jassert (hasDesignedCounts);

    // This also zeroes downDelay, which resizing the state vectors does not touch.
    reset();
}

void StereoOversampler::prepare (int maximumBlockSize)
{
    // Two floats per frame and getFactor() frames per host sample: 16x with 512 samples gives
    // 16384 floats; jmax leaves room for at least one host sample.
    frames.assign ((size_t) (2 * getFactor() * juce::jmax (1, maximumBlockSize)), 0.0f);
    reset();
}

void StereoOversampler::reset() noexcept
{
    const auto zero = Float4::broadcast (0.0f);

    for (auto& stage : stages)
    {
        std::fill (stage.upStates.begin(), stage.upStates.end(), zero);
        std::fill (stage.downStates.begin(), stage.downStates.end(), zero);
        stage.downDelay = zero;
    }
}

//==============================================================================
void StereoOversampler::snapToZero (std::vector<Float4>& states) noexcept
{
    // As JUCE's snapToZero: magnitudes up to 1e-8, and NaN, become 0.
    const auto above = Float4::broadcast (1.0e-8f), below = Float4::broadcast (-1.0e-8f);

    // The compares give all-ones lanes outside ±1e-8 and NaN compares false both ways, so ANDing
    // with their OR clears small and NaN lanes.
    for (auto& state : states)
        state = Float4::bitAnd (Float4::bitOr (Float4::lessThan (state, below), Float4::greaterThan (state, above)), state);
}

//==============================================================================
void StereoOversampler::processSamplesUp (const float* left, const float* right, int numSamples) noexcept
{
    jassert ((size_t) (2 * getFactor() * numSamples) <= frames.size());

    withNumStages ([&] (auto numStages) {
        // walk ties references to the stages, so the recursion updates their states directly,
        // level by level, as the register path does.
        auto walk = stagesByLevel (std::make_index_sequence<decltype (numStages)::value>());
        auto* output = frames.data();

        for (int i = 0; i < numSamples; ++i)
            upThrough<0> (walk, hostFrame (left, right, i), output);
    });

    for (auto& stage : stages)
        snapToZero (stage.upStates);
}

void StereoOversampler::processSamplesDown (float* left, float* right, int numSamples) noexcept
{
    jassert ((size_t) (2 * getFactor() * numSamples) <= frames.size());

    withNumStages ([&] (auto numStages) {
        auto walk = stagesByLevel (std::make_index_sequence<decltype (numStages)::value>());
        // input starts where the up pass started, so the frames must come from an up pass over the
        // same numSamples.
        const auto* input = frames.data();

        for (int i = 0; i < numSamples; ++i)
            storeHostFrame (downThrough<0> (walk, input), left, right, i);
    });

    for (auto& stage : stages)
        snapToZero (stage.downStates);
}
