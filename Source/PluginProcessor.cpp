#include "PluginProcessor.h"
#include "FactoryPresets.h"
#include "NameListParameter.h"
#include "PluginEditor.h"
#include "SaturationCurve.h"
#include "StateDocument.h"

//==============================================================================
KestruneAudioProcessor::KestruneAudioProcessor()
    : KestruneAudioProcessor (BrownNoise())
{
}

KestruneAudioProcessor::KestruneAudioProcessor (BrownNoise noiseSource)
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout (wrapperType == wrapperType_LV2)),
      brownNoise (std::move (noiseSource)),
      oversampleValue (valueTreeState.getRawParameterValue (oversampleID)),
      mixValue (valueTreeState.getRawParameterValue (mixID))
{
    for (const auto& info : parameterTable)
    {
        if (info.smoothedAs != ParameterInfo::notSmoothed)
            targets[(size_t) info.smoothedAs].parameter = valueTreeState.getRawParameterValue (info.id);

        valueTreeState.addParameterListener (info.id, this);
    }

    groupMembership.setOutputLevels (consoleTap);
}

KestruneAudioProcessor::~KestruneAudioProcessor()
{
    for (const auto& info : parameterTable)
        valueTreeState.removeParameterListener (info.id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout KestruneAudioProcessor::createParameterLayout (bool withUnitLabels)
{
    const auto makeParameter = [withUnitLabels] (const ParameterInfo& info) -> std::unique_ptr<juce::RangedAudioParameter> {
        const juce::ParameterID id { info.id, 1 };
        const juce::NormalisableRange<float> range (info.start, info.end, info.interval, 1.0f);

        switch (info.kind)
        {
            case ParameterInfo::Kind::choice:
                return std::make_unique<juce::AudioParameterChoice> (id, info.name, *info.texts, (int) info.defaultValue);

            case ParameterInfo::Kind::nameList:
                return std::make_unique<NameListParameter> (id, info.name, range, info.defaultValue, *info.texts);

            case ParameterInfo::Kind::number:
                break;
        }

        return std::make_unique<juce::AudioParameterFloat> (id, info.name, range, info.defaultValue,
                                                            juce::AudioParameterFloatAttributes().withLabel (withUnitLabels ? info.unit : ""));
    };

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    for (const auto& info : parameterTable)
        parameters.push_back (makeParameter (info));

    return { parameters.begin(), parameters.end() };
}

//==============================================================================
const juce::String KestruneAudioProcessor::getName() const { return "Morvane Analog Console"; }
double KestruneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KestruneAudioProcessor::acceptsMidi() const { return false; }
bool KestruneAudioProcessor::producesMidi() const { return false; }
bool KestruneAudioProcessor::isMidiEffect() const { return false; }
bool KestruneAudioProcessor::hasEditor() const { return true; }
// LV2 hosts list a plug-in's programs as its presets. VST3 hosts list the .vstpreset files
// instead; a VST3 program list would also add a program parameter to every host's list.
bool KestruneAudioProcessor::hostListsPrograms() const noexcept { return wrapperType == wrapperType_LV2; }

int KestruneAudioProcessor::getNumPrograms() { return hostListsPrograms() ? (int) factoryPresets.size() : 1; }

int KestruneAudioProcessor::getCurrentProgram()
{
    const auto name = currentPreset.getName();
    const auto found = std::find_if (factoryPresets.begin(), factoryPresets.end(), [&] (const auto& preset) { return name == preset.name; });
    return hostListsPrograms() && found != factoryPresets.end() ? (int) std::distance (factoryPresets.begin(), found) : 0;
}

void KestruneAudioProcessor::setCurrentProgram (int index)
{
    if (hostListsPrograms() && juce::isPositiveAndBelow (index, (int) factoryPresets.size()))
        loadPreset (factoryPresets[(size_t) index].name, factoryPresets[(size_t) index].values);
}

const juce::String KestruneAudioProcessor::getProgramName (int index)
{
    return hostListsPrograms() && juce::isPositiveAndBelow (index, (int) factoryPresets.size()) ? factoryPresets[(size_t) index].name : "";
}

void KestruneAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* KestruneAudioProcessor::createEditor()
{
    return new KestruneAudioProcessorEditor (*this);
}

bool KestruneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void KestruneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, true);
}

void KestruneAudioProcessor::writeState (juce::MemoryBlock& destData, bool withInstanceSettings)
{
    if (const auto xml = valueTreeState.copyState().createXml())
    {
        // Only a state after a preset says so: any other is byte for byte what it always was.
        if (const auto name = currentPreset.getName(); name.isNotEmpty())
            xml->setAttribute (StateDocument::presetAttribute, name);

        if (withInstanceSettings)
        {
            // Only a member says so: a state without a group is byte for byte what it always was.
            if (const auto group = groupMembership.getGroup(); group != 0)
                xml->setAttribute (StateDocument::groupAttribute, group);

            meterSettings.writeTo (*xml);
        }

        copyXmlToBinary (*xml, destData);
    }
}

juce::NamedValueSet KestruneAudioProcessor::currentValuesById() const
{
    juce::NamedValueSet values;

    for (const auto& info : parameterTable)
        values.set (info.id, valueTreeState.getRawParameterValue (info.id)->load());

    return values;
}

void KestruneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto restored = StateDocument::read (data, sizeInBytes, valueTreeState.state.getType(), currentValuesById()))
    {
        valueTreeState.replaceState (restored->parameters);
        currentPreset.setName (restored->presetName);

        // A preset holds no group or meters: loaded onto a group's member, it leaves the
        // instance in its group, whose members follow its settings as they follow a knob.
        const auto isPreset = restored->presetName.isNotEmpty() && ! restored->namesGroup;

        if (! isPreset)
            groupMembership.restore (restored->group);

        if (! isPreset || restored->meterSource.isNotEmpty() || restored->meterAlignment.isNotEmpty())
            meterSettings.restore (restored->meterSource, restored->meterAlignment);
    }
}

//==============================================================================
std::array<float, parameterTable.size()> KestruneAudioProcessor::currentValues() const
{
    std::array<float, parameterTable.size()> values {};

    for (size_t i = 0; i < parameterTable.size(); ++i)
        values[i] = valueTreeState.getRawParameterValue (parameterTable[i].id)->load();

    return values;
}

std::optional<std::array<float, parameterTable.size()>> KestruneAudioProcessor::readValues (const void* data, int sizeInBytes) const
{
    const auto restored = StateDocument::read (data, sizeInBytes, valueTreeState.state.getType(), currentValuesById());

    if (! restored)
        return {};

    auto values = currentValues();

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto* parameter = valueTreeState.getParameter (parameterTable[i].id);
        const auto saved = restored->parameters.getChildWithProperty ("id", parameterTable[i].id).getProperty ("value");
        values[i] = parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) saved));
    }

    return values;
}

void KestruneAudioProcessor::loadPreset (const juce::String& name, const std::array<float, parameterTable.size()>& values)
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        auto* parameter = valueTreeState.getParameter (parameterTable[i].id);

        if (const auto normalised = parameter->convertTo0to1 (values[i]); ! juce::exactlyEqual (normalised, parameter->getValue()))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();
        }
    }

    currentPreset.setName (name);
}

bool KestruneAudioProcessor::loadPresetState (const juce::String& name, const juce::MemoryBlock& state)
{
    const auto values = readValues (state.getData(), (int) state.getSize());

    if (values)
        loadPreset (name, *values);

    return values.has_value();
}

juce::MemoryBlock KestruneAudioProcessor::createPresetState (const juce::String& name)
{
    currentPreset.setName (name);
    juce::MemoryBlock state;
    writeState (state, false);
    return state;
}

//==============================================================================
void KestruneAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    updateParameters();
    groupMembership.noteChange (parameterID, newValue);
}

void KestruneAudioProcessor::updateParameters()
{
    for (auto& target : targets)
        target.value.store (target.parameter->load());
}

SmoothedSettings::Values KestruneAudioProcessor::pendingTargets() const noexcept
{
    SmoothedSettings::Values values {};

    for (size_t s = 0; s < values.size(); ++s)
        values[s] = targets[s].value.load();

    return values;
}

//==============================================================================
void KestruneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    console.prepare (sampleRate);

    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    preparedChannels = juce::jmax (1, getTotalNumOutputChannels());

    auto makeOversampler = [this] (int stages) {
        auto oversampler = std::make_unique<StereoOversampler> (stages);
        oversampler->prepare (preparedBlockSize);
        return oversampler;
    };

    auto longestLatency = 0.0f;

    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        oversamplers[i] = makeOversampler ((int) i + 1);
        longestLatency = juce::jmax (longestLatency, oversamplers[i]->getLatencyInSamples());
    }

    oversampledSaturation.prepare (oversamplers.back()->getFactor() * preparedBlockSize);
    wetBuffer.setSize (preparedChannels, preparedBlockSize);

    dryDelay.prepare (preparedChannels, longestLatency);
    meterTap.prepare (sampleRate);
    consoleTap.prepare (sampleRate);

    audioPlayedSincePrepare = false;
    updateParameters();
    smoothed.prepare (sampleRate, pendingTargets());
}

void KestruneAudioProcessor::releaseResources()
{
}

void KestruneAudioProcessor::reset()
{
    // A host that stops and starts again without preparing: the next block starts from
    // silence, as after prepareToPlay, and the settings play from its first sample.
    clearFilterStates();
    dryDelay.reset();
    meterTap.reset();
    consoleTap.reset();
    audioPlayedSincePrepare = false;
}

StereoOversampler* KestruneAudioProcessor::oversamplerFor (int choice) const noexcept
{
    // The choice counts the 2x stages: 0 is off.
    const auto stages = juce::jlimit (0, (int) oversamplers.size(), choice);
    return stages > 0 ? oversamplers[(size_t) stages - 1].get() : nullptr;
}

void KestruneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels();
         channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (preparedBlockSize == 0)
        return;

    if (audioPlayedSincePrepare)
        smoothed.setTargets (pendingTargets());
    else
        smoothed.jumpTo (pendingTargets());

    const auto meteringInput = meterSettings.showsInput();
    const auto meteredChannels = juce::jmin (buffer.getNumChannels(), meteringInput ? getTotalNumInputChannels() : getTotalNumOutputChannels());

    if (meteringInput)
        meterTap.process (buffer.getArrayOfReadPointers(), meteredChannels, numSamples);

    // Blocks longer than prepared run in prepared-size pieces, as if the host had sent them so.
    auto start = 0;

    do
    {
        const auto length = juce::jmin (numSamples - start, preparedBlockSize);
        processChunk (buffer, start, length);
        audioPlayedSincePrepare = audioPlayedSincePrepare || length > 0;
        start += length;
    } while (start < numSamples);

    const auto outputChannels = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());

    if (! meteringInput)
        meterTap.process (buffer.getArrayOfReadPointers(), meteredChannels, numSamples);

    consoleTap.process (buffer.getArrayOfReadPointers(), outputChannels, numSamples);
}

void KestruneAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // A fully transparent colour is how some hosts (Ardour 7.3 for tracks without one) say none.
    const auto colour = properties.colour && ! properties.colour->isTransparent() ? properties.colour : std::nullopt;
    groupMembership.setTrack (properties.name.value_or (juce::String()), colour);
}

void KestruneAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), preparedChannels);

    juce::dsp::AudioBlock<float> wetBlock (wetBuffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    const auto hostBlock = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) numChannels).getSubBlock ((size_t) startSample, (size_t) numSamples);

    const auto steps = smoothed.stepBlock();
    const auto jump = ! audioPlayedSincePrepare;
    driveGain.moveTo (juce::Decibels::decibelsToGain (steps.driveDb), jump);
    outputGain.moveTo (juce::Decibels::decibelsToGain (steps.outputDb), jump);
    mixGain.moveTo (mixValue->load() / 100.0f, jump);
    console.updateEQCurves (steps.designPair, steps.designType);
    const auto pairIndex = steps.trimPair;

    for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
    {
        auto* wet = wetBlock.getChannelPointer (channel);
        const auto* in = hostBlock.getChannelPointer (channel);

        if (driveGain.isSteady())
            juce::FloatVectorOperations::copyWithMultiply (wet, in, driveGain.end, numSamples);
        else
            for (int i = 0; i < numSamples; ++i)
                wet[i] = in[i] * driveGain.at (i, numSamples);
    }

    // The oversampled wet path comes out late; the dry copy is made as late to match it.
    auto* oversampler = oversamplerFor ((int) oversampleValue->load());
    dryDelay.setDelay (oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f);

    size_t dryChannel = 0;

    if (numChannels >= 2)
    {
        dryDelay.processPair (hostBlock.getChannelPointer (0), hostBlock.getChannelPointer (1), numSamples);
        dryChannel = 2;
    }

    for (; dryChannel < (size_t) numChannels; ++dryChannel)
        dryDelay.process (hostBlock.getChannelPointer (dryChannel), numSamples, (int) dryChannel);

    if (numSamples == 0)
        return;

    applyConsoleChannel (wetBlock, pairIndex);

    if (oversampler != nullptr)
        saturateOversampled (wetBlock, *oversampler);

    recoverFromNonFiniteInput();
    finishWetAndMix (hostBlock, wetBlock, getTotalNumInputChannels(), oversampler == nullptr);
}

void KestruneAudioProcessor::finishWetAndMix (const juce::dsp::AudioBlock<float>& hostBlock,
                                              const juce::dsp::AudioBlock<float>& wetBlock,
                                              int numInputChannels, bool saturateHere) noexcept
{
    auto& type = smoothed.typePerSample();
    auto& noise = smoothed.noisePerSample();
    const auto steadyCurve = saturation::curveOf ((int) type.getTargetValue());
    const auto level = noise.getTargetValue() / 100.0f;
    const auto numSamples = wetBlock.getNumSamples();
    const auto blockLength = (int) numSamples;
    const auto gainsSteady = mixGain.isSteady() && outputGain.isSteady();
    const auto one = Float4::broadcast (1.0f);

    for (size_t channel = 0; channel < wetBlock.getNumChannels(); ++channel)
    {
        auto* out = hostBlock.getChannelPointer (channel);
        const auto* wet = wetBlock.getChannelPointer (channel);
        const auto takesNoise = (int) channel < numInputChannels;
        const auto ramping = [&] {
            return ! gainsSteady || (saturateHere && type.isSmoothing()) || (takesNoise && noise.isSmoothing());
        };

        // Silent noise still moves the stream on by the samples it would have served.
        auto silentSamples = 0;
        size_t i = 0;

        // While anything moves, every sample takes its own type, noise and gains, drawn in the
        // order of the samples. -0 leaves a sample as it is, so it stands for no noise.
        for (; i < numSamples && ramping(); i += 4)
        {
            const auto count = juce::jmin ((size_t) 4, numSamples - i);
            std::array<float, 4> dry {}, shaped {}, drawn { -0.0f, -0.0f, -0.0f, -0.0f }, mix {}, gain {};

            for (size_t k = 0; k < count; ++k)
            {
                const auto index = i + k;
                dry[k] = out[index];
                shaped[k] = saturateHere ? saturation::shape (wet[index], type.isSmoothing() ? saturation::curveOf ((int) type.getNextValue()) : steadyCurve)
                                         : wet[index];

                if (takesNoise && noise.isSmoothing())
                {
                    const auto n = brownNoise.getNextSample();
                    drawn[k] = (0.01f * n) * (noise.getNextValue() / 100.0f);
                }
                else if (takesNoise && ! juce::exactlyEqual (level, 0.0f))
                {
                    drawn[k] = (0.01f * brownNoise.getNextSample()) * level;
                }
                else if (takesNoise)
                {
                    ++silentSamples;
                }

                mix[k] = mixGain.at ((int) index, blockLength);
                gain[k] = outputGain.at ((int) index, blockLength);
            }

            auto sample = Float4::fromLanes (shaped);

            if (saturateHere)
                sample = saturation::saturateShaped (sample);

            const auto m = Float4::fromLanes (mix);
            const auto lanes = (((one - m) * Float4::fromLanes (dry) + m * (sample + Float4::fromLanes (drawn))) * Float4::fromLanes (gain)).toLanes();
            std::copy (lanes.begin(), lanes.begin() + (std::ptrdiff_t) count, out + i);
        }

        const auto withNoise = takesNoise && ! juce::exactlyEqual (level, 0.0f);

        if (takesNoise && ! withNoise)
            silentSamples += (int) (numSamples - i);

        const auto dryWeight = Float4::broadcast (1.0f - mixGain.end), wetWeight = Float4::broadcast (mixGain.end);
        const auto outputWeight = Float4::broadcast (outputGain.end);

        // Settled: four samples at a time with the curve fixed; the noise is drawn one sample
        // after another, exactly as many as there are samples, so the stream stays where it would be.
        const auto mixFour = [&] (auto finishWet, Float4 dryFour, Float4 wetFour, size_t count) {
            auto sample = finishWet (wetFour);

            if (withNoise)
            {
                std::array<float, 4> drawn {};

                for (size_t k = 0; k < count; ++k)
                    drawn[k] = (0.01f * brownNoise.getNextSample()) * level;

                sample = sample + Float4::fromLanes (drawn);
            }

            return ((dryWeight * dryFour) + (wetWeight * sample)) * outputWeight;
        };

        const auto mixSteady = [&] (auto finishWet) {
            for (; i + 4 <= numSamples; i += 4)
                mixFour (finishWet, Float4::load (out + i), Float4::load (wet + i), 4).store (out + i);

            if (i >= numSamples)
                return;

            const auto count = numSamples - i;
            std::array<float, 4> dry {}, shaped {};
            std::copy (out + i, out + numSamples, dry.begin());
            std::copy (wet + i, wet + numSamples, shaped.begin());

            const auto lanes = mixFour (finishWet, Float4::fromLanes (dry), Float4::fromLanes (shaped), count).toLanes();
            std::copy (lanes.begin(), lanes.begin() + (std::ptrdiff_t) count, out + i);
        };

        // Where the oversampler has saturated the wet signal already, it passes as it is.
        if (saturateHere)
            saturation::withCurve (steadyCurve, [&] (auto curve) {
                mixSteady ([] (Float4 x) { return saturation::saturate<decltype (curve)::value> (x); });
            });
        else
            mixSteady ([] (Float4 x) { return x; });

        brownNoise.skip (silentSamples);
    }
}

void KestruneAudioProcessor::applyConsoleChannel (juce::dsp::AudioBlock<float>& block, int pairIndex) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    size_t channel = 0;

    if (block.getNumChannels() >= 2)
    {
        console.processPair (block.getChannelPointer (0), block.getChannelPointer (1), numSamples,
                             2 * pairIndex, 2 * pairIndex + 1);
        channel = 2;
    }

    for (; channel < block.getNumChannels(); ++channel)
    {
        if (channel % 2 == 0)
            console.processLeft (block.getChannelPointer (channel), numSamples, 2 * pairIndex);
        else
            console.processRight (block.getChannelPointer (channel), numSamples, 2 * pairIndex + 1);
    }
}

void KestruneAudioProcessor::saturateOversampled (juce::dsp::AudioBlock<float>& block, StereoOversampler& oversampler) noexcept
{
    if (block.getNumChannels() == 0)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;

    // The type advances over every channel the oversampler was prepared for, as it
    // did over the whole oversampled block.
    oversampledSaturation.processOversampled (oversampler, left, right, (int) block.getNumSamples(), preparedChannels, smoothed.typePerSample());
}

void KestruneAudioProcessor::recoverFromNonFiniteInput() noexcept
{
    // A NaN or infinity in the input leaves the filter states non-finite for good;
    // start them afresh so that the next finite block sounds again.
    if (! console.statesAreFinite())
        clearFilterStates();
}

void KestruneAudioProcessor::clearFilterStates() noexcept
{
    console.reset();

    for (const auto& oversampler : oversamplers)
        if (oversampler != nullptr)
            oversampler->reset();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestruneAudioProcessor();
}
