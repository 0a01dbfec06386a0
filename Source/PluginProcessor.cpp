/*
 * Connects the host to the console chain: seven parameters built from the parameter table feed,
 * through listener callbacks, atomic targets that processBlock reads each block and hands to
 * ConsoleChain along with the oversampling and mix values. prepareToPlay must run before audio
 * goes through the chain; until then processBlock returns with the input left in place. State is
 * saved as the parameter tree's XML plus a preset name and, for full saves, the instance's group
 * and meter settings; presets take the same path without those. Only LV2 hosts see the factory
 * presets as programs.
 */
#include "PluginProcessor.h"
#include "FactoryPresets.h"
#include "NameListParameter.h"
#include "PluginEditor.h"
#include "StateDocument.h"

//==============================================================================
KestruneAudioProcessor::KestruneAudioProcessor()
    : KestruneAudioProcessor (BrownNoise())
{
}

// Unit labels go into the layout only under the LV2 wrapper; the noise source is moved into the
// chain, and the raw value pointers are taken once so the audio thread reads them without lookups.
KestruneAudioProcessor::KestruneAudioProcessor (BrownNoise noiseSource)
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout (wrapperType == wrapperType_LV2)),
      chain (std::move (noiseSource)),
      oversampleValue (valueTreeState.getRawParameterValue (oversampleID)),
      mixValue (valueTreeState.getRawParameterValue (mixID))
{
    // The parameter each smoothed setting follows, in the order of SmoothedSettings::Setting.
    const std::array<const juce::String*, SmoothedSettings::numSettings> smoothedParameters { &channelID, &driveID, &typeID, &noiseID, &outputID };

    // Pairs each target with its parameter's atomic value by position, so smoothedParameters must
    // stay in the order of SmoothedSettings::Setting.
    for (size_t s = 0; s < targets.size(); ++s)
        targets[s].parameter = valueTreeState.getRawParameterValue (*smoothedParameters[s]);

    // Every parameter is listened to, so any change refreshes the targets and is noted for the
    // console group.
    for (const auto& info : parameterTable)
        valueTreeState.addParameterListener (info.id, this);

    // Gives the membership the tap that measures the chain's output, the level the console view
    // shows.
    groupMembership.setOutputLevels (consoleTap);
}

KestruneAudioProcessor::~KestruneAudioProcessor()
{
    // Listeners are removed here, while the targets and membership that parameterChanged touches
    // still exist.
    for (const auto& info : parameterTable)
        valueTreeState.removeParameterListener (info.id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout KestruneAudioProcessor::createParameterLayout (bool withUnitLabels)
{
    const auto makeParameter = [withUnitLabels] (const ParameterInfo& info) -> std::unique_ptr<juce::RangedAudioParameter> {
        // Version hint 1 for every parameter.
        const juce::ParameterID id { info.id, 1 };
        // A skew of 1 keeps each range linear.
        const juce::NormalisableRange<float> range (info.start, info.end, info.interval, 1.0f);

        switch (info.kind)
        {
            case ParameterInfo::Kind::choice:
                // The default value is used as the index of the default choice, e.g. 0 selects "1
                // | 2".
                return std::make_unique<juce::AudioParameterChoice> (id, info.name, *info.texts, (int) info.defaultValue);

            case ParameterInfo::Kind::nameList:
                return std::make_unique<NameListParameter> (id, info.name, range, info.defaultValue, *info.texts);

            case ParameterInfo::Kind::number:
                break;
        }

        // The number kind breaks out of the switch and lands here; only with unit labels does the
        // parameter carry "dB" or "%".
        return std::make_unique<juce::AudioParameterFloat> (id, info.name, range, info.defaultValue,
                                                            juce::AudioParameterFloatAttributes().withLabel (withUnitLabels ? info.unit : ""));
    };

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    for (const auto& info : parameterTable)
        parameters.push_back (makeParameter (info));

    // The layout receives the parameters in table order, the order hosts list them.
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

// Non-LV2 hosts see a single program, so the factory presets stay hidden from them.
int KestruneAudioProcessor::getNumPrograms() { return hostListsPrograms() ? (int) factoryPresets.size() : 1; }

int KestruneAudioProcessor::getCurrentProgram()
{
    const auto name = currentPreset.getName();
    const auto found = std::find_if (factoryPresets.begin(), factoryPresets.end(), [&] (const auto& preset) { return name == preset.name; });
    // The program index is found by the current preset's name; any name not among the factory
    // presets, or any non-LV2 host, gives 0.
    return hostListsPrograms() && found != factoryPresets.end() ? (int) std::distance (factoryPresets.begin(), found) : 0;
}

void KestruneAudioProcessor::setCurrentProgram (int index)
{
    // Out-of-range indices and non-LV2 hosts are ignored, leaving the parameters unchanged.
    if (hostListsPrograms() && juce::isPositiveAndBelow (index, (int) factoryPresets.size()))
        loadPreset (factoryPresets[(size_t) index].name, factoryPresets[(size_t) index].values);
}

const juce::String KestruneAudioProcessor::getProgramName (int index)
{
    return hostListsPrograms() && juce::isPositiveAndBelow (index, (int) factoryPresets.size()) ? factoryPresets[(size_t) index].name : "";
}

// Factory program names are fixed, so a rename is ignored.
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

    // Both sides must match, so mono in with stereo out is refused; a supported layout has equal
    // input and output channel counts.
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void KestruneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A host's save includes the instance settings, unlike a preset.
    writeState (destData, true);
}

void KestruneAudioProcessor::writeState (juce::MemoryBlock& destData, bool withInstanceSettings)
{
    if (const auto xml = valueTreeState.copyState().createXml())
    {
        // Only a state after a preset says so: any other is byte for byte what it always was.
        if (const auto name = currentPreset.getName(); name.isNotEmpty())
            xml->setAttribute (StateDocument::presetAttribute, name);

        // Presets pass false here, so a preset carries neither the group nor the meter settings.
        if (withInstanceSettings)
        {
            // Only a member says so: a state without a group is byte for byte what it always was.
            if (const auto group = groupMembership.getGroup(); group != 0)
                xml->setAttribute (StateDocument::groupAttribute, group);

            meterSettings.writeTo (*xml);
        }

        // Stores the XML in JUCE's binary wrapper, which setStateInformation reads back through
        // StateDocument::read.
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
    // Reads the saved state against the tree's type and the current values; when read gives
    // nothing, nothing is changed.
    if (const auto restored = StateDocument::read (data, sizeInBytes, valueTreeState.state.getType(), currentValuesById()))
    {
        valueTreeState.replaceState (restored->parameters);
        currentPreset.setName (restored->presetName);

        // A preset holds no group or meters: loaded onto a group's member, it leaves the
        // instance in its group, whose members follow its settings as they follow a knob.
        const auto isPreset = restored->presetName.isNotEmpty() && ! restored->namesGroup;

        // A session state restores its group, including 0 for a state saved outside any group.
        if (! isPreset)
            groupMembership.restore (restored->group);

        // Meter settings come back from any session state, and from a preset only when it holds
        // meter data.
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
        // The round trip through the normalised range clamps and snaps a saved value to the
        // parameter's range and step, e.g. a drive of 20 reads as 12.
        values[i] = parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) saved));
    }

    return values;
}

void KestruneAudioProcessor::loadPreset (const juce::String& name, const std::array<float, parameterTable.size()>& values)
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        auto* parameter = valueTreeState.getParameter (parameterTable[i].id);

        // Only parameters whose normalised value differs get a gesture, so an unchanged setting
        // sends the host nothing.
        if (const auto normalised = parameter->convertTo0to1 (values[i]); ! juce::exactlyEqual (normalised, parameter->getValue()))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();
        }
    }

    // The name is kept even when no value changed.
    currentPreset.setName (name);
}

bool KestruneAudioProcessor::loadPresetState (const juce::String& name, const juce::MemoryBlock& state)
{
    const auto values = readValues (state.getData(), (int) state.getSize());

    // A refused state changes neither the values nor the preset name.
    if (values)
        loadPreset (name, *values);

    return values.has_value();
}

juce::MemoryBlock KestruneAudioProcessor::createPresetState (const juce::String& name)
{
    // The name is set first so writeState records it; this also makes it the current preset.
    currentPreset.setName (name);
    juce::MemoryBlock state;
    writeState (state, false);
    return state;
}

//==============================================================================
void KestruneAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Runs on whichever thread changed the parameter, so it only stores into atomics and notes the
    // change for the group.
    updateParameters();
    groupMembership.noteChange (parameterID, newValue);
}

void KestruneAudioProcessor::updateParameters()
{
    // All five targets are refreshed, not only the one that changed.
    for (auto& target : targets)
        target.value.store (target.parameter->load());
}

ConsoleChain::Settings KestruneAudioProcessor::chainSettings() const noexcept
{
    ConsoleChain::Settings settings;

    for (size_t s = 0; s < settings.smoothed.size(); ++s)
        settings.smoothed[s] = targets[s].value.load();

    // The stage count is the choice index, so "OFF" gives 0 and "16x" gives 4.
    settings.oversamplingStages = (int) oversampleValue->load();
    // The percentage becomes a fraction, e.g. 50 gives 0.5 and the default 100 gives 1.
    settings.mix = mixValue->load() / 100.0f;
    // The noise is given one channel per input channel.
    settings.noiseChannels = getTotalNumInputChannels();
    return settings;
}

//==============================================================================
void KestruneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Targets and settings are taken before prepare, so the chain starts from the current values.
    updateParameters();
    chain.setSettings (chainSettings());
    // Sizes of at least 1 keep the spec non-zero even when a host reports zero samples or
    // channels.
    chain.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) });
    meterTap.prepare (sampleRate);
    consoleTap.prepare (sampleRate);
}

void KestruneAudioProcessor::releaseResources()
{
}

void KestruneAudioProcessor::reset()
{
    // A host that stops and starts again without preparing: the next block starts from
    // silence, as after prepareToPlay, and the settings play from its first sample.
    chain.reset();
    meterTap.reset();
    consoleTap.reset();
}

void KestruneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormals to zero for this block, so tiny filter tails don't slow the processing.
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    // Clears output channels that have no input; with the matching layouts required above, the
    // loop usually does nothing.
    for (auto channel = getTotalNumInputChannels();
         channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Until prepareToPlay has run, the input passes through unprocessed and the meters see
    // nothing.
    if (! chain.isPrepared())
        return;

    // The latest targets are taken once per block, so parameter changes act from the next block
    // boundary.
    chain.setSettings (chainSettings());

    const auto meteringInput = meterSettings.showsInput();
    // Meters count input channels when showing input and output channels otherwise, never more
    // than the buffer holds.
    const auto meteredChannels = juce::jmin (buffer.getNumChannels(), meteringInput ? getTotalNumInputChannels() : getTotalNumOutputChannels());

    // Input metering reads the buffer before the chain overwrites it in place.
    if (meteringInput)
        meterTap.process (buffer.getArrayOfReadPointers(), meteredChannels, numSamples);

    juce::dsp::AudioBlock<float> block (buffer);
    chain.process (juce::dsp::ProcessContextReplacing<float> (block));

    const auto outputChannels = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());

    if (! meteringInput)
        meterTap.process (buffer.getArrayOfReadPointers(), meteredChannels, numSamples);

    // The console tap always measures the output, whatever the meters show.
    consoleTap.process (buffer.getArrayOfReadPointers(), outputChannels, numSamples);
}

void KestruneAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // A fully transparent colour is how some hosts (Ardour 7.3 for tracks without one) say none.
    const auto colour = properties.colour && ! properties.colour->isTransparent() ? properties.colour : std::nullopt;
    // A host that gives no name passes an empty one.
    groupMembership.setTrack (properties.name.value_or (juce::String()), colour);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host's factory: a processor whose noise is seeded from the system.
    return new KestruneAudioProcessor();
}
