#include "PluginProcessor.h"
#include <pthread.h>
#include <random>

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

std::array<float, parameterTable.size()> valuesOf (KestruneAudioProcessor& processor)
{
    std::array<float, parameterTable.size()> values {};

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& id = parameterTable[i].id;
        const auto value = processor.getValueTreeState().getRawParameterValue (id)->load();
        const auto& range = processor.getValueTreeState().getParameterRange (id);

        if (! (std::isfinite (value) && range.start <= value && value <= range.end))
            fail (id + " reads " + juce::String (value));

        values[i] = value;
    }

    return values;
}

juce::String describe (const std::array<float, parameterTable.size()>& values)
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

// Hosts may restore a state on a thread with no more than 512 KB of stack, as macOS gives
// its secondary threads; there recursion a few thousand levels deep overflows already, so
// inputs of a few kilobytes show what a deeper document would do on any thread.
template <typename Function>
void onSmallStack (Function&& function)
{
    using Callable = std::remove_reference_t<Function>;
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, 512 * 1024);
    pthread_t thread;
    const auto started = pthread_create (
        &thread, &attributes, [] (void* callable) -> void* {
            (*static_cast<Callable*> (callable))();
            return nullptr;
        },
        &function);
    pthread_attr_destroy (&attributes);

    if (started != 0)
        fail ("no thread to restore on");

    pthread_join (thread, nullptr);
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
extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);
extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

// Byte-wise mutations never build a document thousands of levels deep. So now and then a
// run of one piece of markup is put in, either a short slice of the input repeated in place
// or a tag, which turns "<a>" into deep nesting and "/>" or "</" into a run that a careless
// depth count takes for closing tags; the length field then follows the text, so that the
// whole run is read.
extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand random (seed);

    if (size < 2 || size >= maxSize || random() % 3 != 0)
        return LLVMFuzzerMutate (data, size, maxSize);

    static constexpr std::string_view tags[] = { "<a>", "< a>", "<a/>", "</a>", "</", "/>" };
    const auto start = (size_t) random() % size;
    const auto fromInput = random() % 2 == 0;
    const auto piece = fromInput ? std::string_view (reinterpret_cast<const char*> (data) + start, 1 + (size_t) random() % std::min<size_t> (8, size - start))
                                 : tags[(size_t) random() % std::size (tags)];
    const auto length = piece.size();
    const auto copies = 1 + (size_t) random() % ((maxSize - size) / length + 1);
    const auto added = std::min (copies * length, maxSize - size) / length * length;
    const auto at = fromInput ? start + length : start;
    const std::string run (piece);

    std::memmove (data + at + added, data + at, size - at);

    for (size_t offset = 0; offset < added; offset += length)
        std::memcpy (data + at + offset, run.data(), length);

    size += added;

    if (size > 9 && std::memcmp (data, "VC2!", 4) == 0)
        for (size_t i = 0; i < 4; ++i)
            data[4 + i] = (uint8_t) ((size - 9) >> (8 * i));

    return size;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static StateRoundTrip roundTrip;
    onSmallStack ([&] { roundTrip.run (data, size); });
    return 0;
}
