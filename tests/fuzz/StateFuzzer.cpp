#include "PluginProcessor.h"

// Arbitrary bytes as a saved state. Restoring them must neither crash, hang nor touch
// memory it does not own; whatever the processor then saves has to restore to the very
// same values in a second instance, which still gives finite sound afterwards.
namespace
{
constexpr int blockSize = 64;

[[noreturn]] void fail (const juce::String& what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what.toRawUTF8());
    std::abort();
}

std::array<float, 7> valuesOf (KestruneAudioProcessor& processor)
{
    const juce::String ids[] = { channelID, driveID, typeID, noiseID, outputID, oversampleID, mixID };
    std::array<float, 7> values {};

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto value = processor.valueTreeState.getRawParameterValue (ids[i])->load();
        const auto& range = processor.valueTreeState.getParameterRange (ids[i]);

        if (! (std::isfinite (value) && range.start <= value && value <= range.end))
            fail (ids[i] + " reads " + juce::String (value));

        values[i] = value;
    }

    return values;
}

juce::String describe (const std::array<float, 7>& values)
{
    juce::StringArray texts;

    for (const auto value : values)
        texts.add (juce::String (value));

    return texts.joinIntoString (" ");
}

void restore (KestruneAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

class StateRoundTrip
{
public:
    StateRoundTrip()
    {
        first.prepareToPlay (48000.0, blockSize);
        second.prepareToPlay (48000.0, blockSize);
        first.getStateInformation (freshState);

        // The second instance starts every round away from the defaults, so that a saved
        // state that leaves a value out cannot pass for one that restores it.
        for (auto* parameter : second.getParameters())
            parameter->setValueNotifyingHost (0.37f);

        second.getStateInformation (otherState);
    }

    void run (const uint8_t* data, size_t size)
    {
        restore (first, freshState);
        first.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
        const auto restored = valuesOf (first);

        juce::MemoryBlock saved;
        first.getStateInformation (saved);

        if (saved.isEmpty())
            fail ("nothing saved");

        restore (second, otherState);
        restore (second, saved);

        if (const auto again = valuesOf (second); again != restored)
            fail ("the saved state restores to other values: " + describe (restored) + " became " + describe (again)
                  + " through " + juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9));

        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.9f * std::sin (0.1f * (float) (i + c)));

        second.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    fail ("non-finite output after the restore");
    }

private:
    juce::ScopedJuceInitialiser_GUI juce;
    KestruneAudioProcessor first, second;
    juce::MemoryBlock freshState, otherState;
    juce::MidiBuffer midi;
};
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static StateRoundTrip roundTrip;
    roundTrip.run (data, size);
    return 0;
}
