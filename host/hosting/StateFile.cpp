#include "StateFile.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include "RegularFile.h"
#include "StateDocument.h"

namespace StateFile
{
namespace
{
// What juce::AudioProcessor::copyXmlToBinary() writes: a magic number, the text's length,
// the text and a terminating zero.
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
constexpr size_t headerSize = 8;

struct Document
{
    std::unique_ptr<juce::XmlElement> root;
    juce::String problem;
};

// The plug-in's own state may be followed by its framework's private data, so only the
// outer document has to end where its length says.
Document parseBinaryXml (const void* data, size_t size, bool mustEndWithText)
{
    const auto* bytes = static_cast<const char*> (data);

    if (size < headerSize + 1 || juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return { nullptr, "not a saved state" };

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length == 0)
        return { nullptr, "not a saved state (no text)" };

    if (length > size - headerSize - (mustEndWithText ? 1 : 0))
        return { nullptr, "truncated (" + juce::String (size) + " bytes; its header promises " + juce::String (length + headerSize + 1) + ")" };

    if (mustEndWithText && (size != headerSize + length + 1 || bytes[size - 1] != 0))
        return { nullptr, "damaged (" + juce::String (size - headerSize - length - 1) + " bytes past the end its header gives)" };

    if (! StateDocument::isSafeToParse (bytes + headerSize, length))
        return { nullptr, "damaged or unsafe markup (malformed text, nesting past 64 levels, a document type or an unknown entity)" };

    Document document;
    document.root = juce::parseXML (juce::String::fromUTF8 (bytes + headerSize, (int) length));

    if (document.root == nullptr)
        document.problem = "damaged markup";

    return document;
}

// JUCE's base64 form, "size.characters"; its decoder believes the size, whatever it is,
// and skips characters it does not know.
std::optional<juce::MemoryBlock> decodeBase64 (const juce::String& text)
{
    static const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    const auto sizeText = text.upToFirstOccurrenceOf (".", false, false);
    const auto characters = text.fromFirstOccurrenceOf (".", false, false);

    if (! text.containsChar ('.') || sizeText.isEmpty() || sizeText.length() > 7 || ! sizeText.containsOnly ("0123456789")
        || ! characters.containsOnly (alphabet))
        return std::nullopt;

    const auto size = (size_t) sizeText.getLargeIntValue();

    if (size > largestStateFile || (size_t) characters.length() != (size * 8 + 5) / 6)
        return std::nullopt;

    juce::MemoryBlock decoded;
    return decoded.fromBase64Encoding (text) ? std::optional (decoded) : std::nullopt;
}

Document parsePluginState (const void* data, size_t size)
{
    auto outer = parseBinaryXml (data, size, true);

    if (outer.root == nullptr)
        return outer;

    const auto* component = outer.root->hasTagName ("VST3PluginState") ? outer.root->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return { nullptr, "not a saved state of a VST3 plug-in" };

    for (const auto* part : outer.root->getChildIterator())
        if (! decodeBase64 (part->getAllSubText()))
            return { nullptr, "damaged: its " + part->getTagName() + " part is not the base64 text a save writes" };

    const auto inner = decodeBase64 (component->getAllSubText());
    auto plugin = parseBinaryXml (inner->getData(), inner->getSize(), false);

    if (plugin.root == nullptr)
        plugin.problem = "damaged: the plug-in's state inside is " + plugin.problem;

    return plugin;
}
}

juce::String findProblem (const void* data, size_t size, const juce::String& pluginTag)
{
    const auto plugin = parsePluginState (data, size);

    if (plugin.root == nullptr)
        return plugin.problem;

    if (pluginTag.isNotEmpty() && ! plugin.root->hasTagName (pluginTag))
        return "a state of another plug-in (its state is <" + plugin.root->getTagName() + ">, this plug-in's <" + pluginTag + ">)";

    return {};
}

juce::String pluginTagOf (const juce::MemoryBlock& state)
{
    const auto plugin = parsePluginState (state.getData(), state.getSize());
    return plugin.root != nullptr ? plugin.root->getTagName() : juce::String();
}

juce::Result read (const juce::File& file, const juce::String& pluginTag, juce::MemoryBlock& state)
{
    const auto fail = [&] (const juce::String& why) { return juce::Result::fail (file.getFullPathName() + ": " + why); };

    if (! file.exists())
        return fail ("no such state file");

    if (const auto result = RegularFile::check (file); result.failed())
        return result;

    if (file.getSize() > (juce::int64) largestStateFile)
        return fail ("larger than a saved state can be (" + juce::String (largestStateFile / 1024) + " KB)");

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return fail ("cannot read it (" + stream.getStatus().getErrorMessage() + ")");

    state.reset();

    // Read up to one byte past the limit, in case the file grew since its size was asked.
    if (stream.readIntoMemoryBlock (state, (ssize_t) largestStateFile + 1); state.getSize() > largestStateFile)
        return fail ("larger than a saved state can be (" + juce::String (largestStateFile / 1024) + " KB)");

    if (const auto problem = findProblem (state.getData(), state.getSize(), pluginTag); problem.isNotEmpty())
        return fail (problem);

    return juce::Result::ok();
}

bool holdsState (const juce::File& file)
{
    juce::MemoryBlock state;
    return read (file, {}, state).wasOk();
}

bool namesConsoleGroup (const juce::MemoryBlock& state)
{
    const auto plugin = parsePluginState (state.getData(), state.getSize());
    return plugin.root != nullptr && plugin.root->hasAttribute ("group");
}

juce::MemoryBlock outsideAnyConsoleGroup (const juce::String& pluginTag)
{
    juce::MemoryBlock pluginState, state;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement (pluginTag), pluginState);

    juce::XmlElement document ("VST3PluginState");
    document.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (document, state);
    return state;
}
}
