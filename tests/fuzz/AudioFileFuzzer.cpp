#include "AudioFileOpener.h"

// Arbitrary bytes as an input file of the renderer. Opening, checking and reading them
// must neither crash, hang nor touch memory it does not own, whatever the chunks say.
namespace
{
// The renderer takes mono and stereo only; more channels are only opened and described.
constexpr unsigned int mostChannelsRead = 2;
constexpr juce::int64 mostSamplesRead = 1 << 16;
constexpr int blockSize = 1024;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    AudioFileOpener::Opened opened;
    AudioFileOpener::open (std::make_unique<juce::MemoryInputStream> (data, size, false), opened);

    juce::MemoryInputStream stream (data, size, false);
    opened.layout.describeMetadata (stream);

    if (opened.reader == nullptr || opened.reader->numChannels > mostChannelsRead)
        return 0;

    auto& reader = *opened.reader;
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, blockSize);
    const auto length = juce::jmin (reader.lengthInSamples, mostSamplesRead);

    for (juce::int64 position = 0; position < length; position += blockSize)
        reader.read (&buffer, 0, (int) juce::jmin ((juce::int64) blockSize, length - position), position, true, true);

    return 0;
}
