/*
 * Builds the cascade from JUCE's half-band polyphase allpass designs and runs it block by block.
 * The constructor designs each stage in use, packs its coefficients into four-lane values and adds
 * up the latency; stages past numStages are never designed. prepare must size the frame buffer
 * before any processing. processSamplesUp writes the oversampled frames that processSamplesDown
 * then reads back. Both work on a local copy of the stages, snap its states to zero at the end of
 * the block and copy them back, so state carries from one block to the next.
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
    std::vector<float> direct, delayed;

    for (const auto* section : structure.directPath)
        direct.push_back (section->coefficients[0]);

    // Index 0 of the delayed path is the pure delay, which the interleaving of lanes already
    // provides, so only the allpasses after it are taken.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    jassert (direct.size() >= delayed.size());
    std::vector<Float4> lanes;

    for (size_t n = 0; n < direct.size(); ++n)
    {
        // The delayed branch can be one allpass shorter; with four direct and three delayed
        // coefficients, the fourth value becomes { d, d, 1, 1 }.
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
    branch (structure.delayedPath, numerator2, denominator2);

    // The two branches add as N1/D1 + N2/D2, which is (N1·D2 + N2·D1) / (D1·D2).
    auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
    auto denominator = denominator1.getProductWith (denominator2);

    juce::dsp::IIR::Coefficients<float> coefficients;
    coefficients.coefficients.clear();
    // Every term is divided by denominator[0], so the leading denominator coefficient becomes 1;
    // that is why the loop below starts at index 1 and leaves it out.
    const auto inversion = one / denominator[0];

    for (int i = 0; i <= numerator.getOrder(); ++i)
        coefficients.coefficients.add (numerator[i] * inversion);

    for (int i = 1; i <= denominator.getOrder(); ++i)
        coefficients.coefficients.add (denominator[i] * inversion);

    // Group delay at DC, taken as minus the phase divided by the angular frequency at 0.0001 of a
    // sample rate of 1.
    return static_cast<float> (-coefficients.getPhaseForFrequency (0.0001, 1.0) / (0.0001 * juce::MathConstants<double>::twoPi));
}

/** Fills a stage's lanes from a design; a design shorter than the stage is padded with
    allpasses of coefficient 1, which pass their input exactly. */
template <size_t Count>
void copyDesign (std::array<Float4, Count>& lanes, const std::vector<Float4>& design)
{
    jassert (design.size() == Count);
    // Filling with 1 first keeps any lanes the design leaves empty as pass-through allpasses.
    lanes.fill (Float4::broadcast (1.0f));
    std::copy_n (design.begin(), std::min (Count, design.size()), lanes.begin());
}
}

//==============================================================================
StereoOversampler::StereoOversampler (int stagesToUse)
    : numStages (juce::jlimit (1, 4, stagesToUse))
{
    jassert (stagesToUse >= 1 && stagesToUse <= 4);
    auto n = 0;

    // n follows the tuple's cascade order and is incremented for every stage, whether it is in use
    // or not.
    const auto design = [this, &n] (auto& stage) {
        if (n < numStages)
        {
            // JUCE's maximum-quality settings: the first stage gets half the transition width.
            const auto widthScale = n == 0 ? 0.5f : 1.0f;
            // Stop-band attenuation rises by 10 dB per later stage: stage 0 up uses width 0.05 at
            // -90 dB, stage 1 up uses 0.10 at -80 dB.
            const auto up = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.10f * widthScale, -90.0f + 10.0f * (float) n);
            const auto down = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.12f * widthScale, -75.0f + 10.0f * (float) n);

            copyDesign (stage.upCoefficients, laneCoefficients (up));
            copyDesign (stage.downCoefficients, laneCoefficients (down));

            auto stageLatency = latencyOf (up);
            stageLatency += latencyOf (down);
            // Stage n runs at 2^(n+1) times the host rate, so its latency divides by 2 << n; stage
            // 0 divides by 2 and stage 1 by 4.
            latency += stageLatency / (float) (2 << n);
        }

        ++n;
    };

    std::apply ([&design] (auto&... stage) { (design (stage), ...); }, stages);
    reset();
}

void StereoOversampler::prepare (int maximumBlockSize)
{
    // Two floats, left and right, per oversampled sample: 4x with 512-sample blocks gives 4096
    // floats. jmax keeps the buffer from being empty.
    frames.assign ((size_t) (2 * getFactor() * juce::jmax (1, maximumBlockSize)), 0.0f);
    reset();
}

void StereoOversampler::reset() noexcept
{
    const auto zero = Float4::broadcast (0.0f);

    const auto clear = [zero] (auto& stage) {
        stage.upStates.fill (zero);
        stage.downStates.fill (zero);
        // The down stage's one-sample delay of the delayed branch is state too, and is cleared
        // along with the allpass states.
        stage.downDelay = zero;
    };

    std::apply ([&clear] (auto&... stage) { (clear (stage), ...); }, stages);
}

//==============================================================================
void StereoOversampler::snapToZero (Float4* states, size_t count) noexcept
{
    // As JUCE's snapToZero: magnitudes up to 1e-8, and NaN, become 0.
    const auto above = Float4::broadcast (1.0e-8f), below = Float4::broadcast (-1.0e-8f);

    // The comparisons give all-ones lanes only where the magnitude exceeds 1e-8, and the AND keeps
    // just those lanes. NaN fails both comparisons, so it becomes 0.
    for (size_t n = 0; n < count; ++n)
        states[n] = Float4::bitAnd (Float4::bitOr (Float4::lessThan (states[n], below), Float4::greaterThan (states[n], above)), states[n]);
}

//==============================================================================
void StereoOversampler::processSamplesUp (const float* left, const float* right, int numSamples) noexcept
{
    jassert ((size_t) (2 * getFactor() * numSamples) <= frames.size());

    withStageCount ([&] (auto count) {
        auto local = localStages<decltype (count)::value>();
        auto* output = frames.data();

        for (int i = 0; i < numSamples; ++i)
            upThrough<0> (local, hostFrame (left, right, i), output);

        // Snapping happens once per block, after all samples, as in JUCE's filters; keepStates
        // then writes the local states back to the members.
        std::apply ([] (auto&... stage) { (snapToZero (stage.upStates.data(), stage.upStates.size()), ...); }, local);
        keepStates (local);
    });
}

void StereoOversampler::processSamplesDown (float* left, float* right, int numSamples) noexcept
{
    jassert ((size_t) (2 * getFactor() * numSamples) <= frames.size());

    withStageCount ([&] (auto count) {
        auto local = localStages<decltype (count)::value>();
        const auto* input = frames.data();

        // Each call of downThrough consumes getFactor() frames from input, matching what
        // processSamplesUp wrote for that host sample.
        for (int i = 0; i < numSamples; ++i)
            storeHostFrame (downThrough<0> (local, input), left, right, i);

        std::apply ([] (auto&... stage) { (snapToZero (stage.downStates.data(), stage.downStates.size()), ...); }, local);
        keepStates (local);
    });
}
