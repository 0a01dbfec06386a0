/*
 * Reads, checks and builds a two-layer saved state. The outer layer is a binary-headed XML host
 * document, and its IComponent child carries the plug-in's own state as base64, itself a
 * binary-headed XML document. parseBinaryXml checks one layer's header, length and markup before
 * parsing, and decodeBase64 checks the base64 form before JUCE decodes it. parsePluginState
 * applies both to the outer layer, then the inner one. check(), pluginTagOf() and
 * namesConsoleGroup() all go through parsePluginState, read() adds file-level checks, and
 * wrapPluginState() and outsideAnyConsoleGroup() build documents in the same layout with
 * copyXmlToBinary.
 */
#include "StateFile.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include "MarkupCheck.h"
#include "RegularFile.h"
#include "StateDocument.h"

namespace StateFile
{
namespace
{
// The plug-in's own state may be followed by its framework's private data, so only the
// outer document has to end where its length says.
juce::Result parseBinaryXml (const void* data, size_t size, bool mustEndWithText, std::unique_ptr<juce::XmlElement>& root)
{
    // What juce::AudioProcessor::copyXmlToBinary() writes: the header, the text and a
    // terminating zero.
    const auto* bytes = static_cast<const char*> (data);
    constexpr auto headerSize = StateDocument::headerSize;
    // root is cleared first, so on any failure the caller holds no element.
    root.reset();

    const auto promised = StateDocument::readHeader (bytes, size);

    if (! promised)
        return juce::Result::fail ("not a saved state");

    const auto length = (size_t) *promised;

    if (length == 0)
        return juce::Result::fail ("not a saved state (no text)");

    // When mustEndWithText is set, the trailing zero needs one byte of room, so the text may take
    // at most size minus header minus one. The message reports the full size the header promises:
    // header plus text plus that zero.
    if (length > size - headerSize - (mustEndWithText ? 1 : 0))
        return juce::Result::fail ("truncated (" + juce::String (size) + " bytes; its header promises " + juce::String (length + headerSize + 1) + ")");

    // Nothing may follow the outer layer: size must equal header + length + 1 exactly, and the
    // last byte must be zero. The reported excess is size minus that sum.
    if (mustEndWithText && (size != headerSize + length + 1 || bytes[size - 1] != 0))
        return juce::Result::fail ("damaged (" + juce::String (size - headerSize - length - 1) + " bytes past the end its header gives)");

    // The markup is checked here before juce::parseXML, which recurses, ever sees it.
    if (! MarkupCheck::isSafeToParse (bytes + headerSize, length))
        return juce::Result::fail ("damaged or unsafe markup (malformed text, nesting past 64 levels, a document type or an unknown entity)");

    // Only length bytes are converted, so the trailing zero and any framework data after the text
    // stay out of the parse.
    root = juce::parseXML (juce::String::fromUTF8 (bytes + headerSize, (int) length));
    return root != nullptr ? juce::Result::ok() : juce::Result::fail ("damaged markup");
}

// JUCE's base64 form, "size.characters"; its decoder believes the size, whatever it is,
// and skips characters it does not know.
std::optional<juce::MemoryBlock> decodeBase64 (const juce::String& text)
{
    static const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    const auto sizeText = text.upToFirstOccurrenceOf (".", false, false);
    const auto characters = text.fromFirstOccurrenceOf (".", false, false);

    // The size part must be one to seven digits, so it fits getLargeIntValue before it is compared
    // with the limit. Every character must be in the alphabet, because the decoder would silently
    // skip any other.
    if (! text.containsChar ('.') || sizeText.isEmpty() || sizeText.length() > 7 || ! sizeText.containsOnly ("0123456789")
        || ! characters.containsOnly (alphabet))
        return std::nullopt;

    const auto size = (size_t) sizeText.getLargeIntValue();

    // The character count must match the size exactly: 3 bytes need (24 + 5) / 6 = 4 characters
    // and 1 byte needs (8 + 5) / 6 = 2. This way the decoder is never handed a size its text does
    // not fill.
    if (size > largestStateFile || (size_t) characters.length() != (size * 8 + 5) / 6)
        return std::nullopt;

    juce::MemoryBlock decoded;
    return decoded.fromBase64Encoding (text) ? std::optional (decoded) : std::nullopt;
}

/** The plug-in's own state inside a saved state, as its root element. */
juce::Result parsePluginState (const void* data, size_t size, std::unique_ptr<juce::XmlElement>& plugin)
{
    plugin.reset();
    std::unique_ptr<juce::XmlElement> outer;

    if (const auto parsed = parseBinaryXml (data, size, true, outer); parsed.failed())
        return parsed;

    // The outer root must be VST3PluginState with an IComponent child; other children are allowed
    // but are checked below.
    const auto* component = outer->hasTagName ("VST3PluginState") ? outer->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return juce::Result::fail ("not a saved state of a VST3 plug-in");

    // Every child, not only IComponent, must be well-formed base64, so a damaged part anywhere
    // refuses the whole file.
    for (const auto* part : outer->getChildIterator())
        if (! decodeBase64 (part->getAllSubText()))
            return juce::Result::fail ("damaged: its " + part->getTagName() + " part is not the base64 text a save writes");

    // IComponent is among the children checked above, so this decode succeeds and inner holds a
    // value.
    const auto inner = decodeBase64 (component->getAllSubText());

    // The inner layer need not end with its text, since the plug-in's state may be followed by
    // framework data.
    if (const auto parsed = parseBinaryXml (inner->getData(), inner->getSize(), false, plugin); parsed.failed())
        return juce::Result::fail ("damaged: the plug-in's state inside is " + parsed.getErrorMessage());

    return juce::Result::ok();
}
}

juce::Result check (const void* data, size_t size, const juce::String& pluginTag)
{
    std::unique_ptr<juce::XmlElement> plugin;

    if (const auto parsed = parsePluginState (data, size, plugin); parsed.failed())
        return parsed;

    // An empty pluginTag skips the root comparison, so a state of any plug-in passes.
    if (pluginTag.isNotEmpty() && ! plugin->hasTagName (pluginTag))
        return juce::Result::fail ("a state of another plug-in (its state is <" + plugin->getTagName() + ">, this plug-in's <" + pluginTag + ">)");

    return juce::Result::ok();
}

juce::String pluginTagOf (const juce::MemoryBlock& state)
{
    std::unique_ptr<juce::XmlElement> plugin;
    // Any parse failure yields an empty tag, which check() treats as matching any plug-in.
    return parsePluginState (state.getData(), state.getSize(), plugin).wasOk() ? plugin->getTagName() : juce::String();
}

juce::Result read (const juce::File& file, const juce::String& pluginTag, juce::MemoryBlock& state)
{
    // Every failure below except RegularFile's is prefixed with the file's full path.
    const auto fail = [&] (const juce::String& why) { return juce::Result::fail (file.getFullPathName() + ": " + why); };

    if (! file.exists())
        return fail ("no such state file");

    if (const auto result = RegularFile::check (file); result.failed())
        return result;

    // The size is checked before reading, so an oversized file is refused without being loaded.
    if (file.getSize() > (juce::int64) largestStateFile)
        return fail ("larger than a saved state can be (" + juce::String (largestStateFile / 1024) + " KB)");

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return fail ("cannot read it (" + stream.getStatus().getErrorMessage() + ")");

    // The block is emptied first because readIntoMemoryBlock appends to what it already holds.
    state.reset();

    // Read up to one byte past the limit, in case the file grew since its size was asked.
    if (stream.readIntoMemoryBlock (state, (ssize_t) largestStateFile + 1); state.getSize() > largestStateFile)
        return fail ("larger than a saved state can be (" + juce::String (largestStateFile / 1024) + " KB)");

    if (const auto checked = check (state.getData(), state.getSize(), pluginTag); checked.failed())
        return fail (checked.getErrorMessage());

    return juce::Result::ok();
}

bool holdsState (const juce::File& file)
{
    juce::MemoryBlock state;
    // An empty tag means a saved state of any plug-in counts.
    return read (file, {}, state).wasOk();
}

bool namesConsoleGroup (const juce::MemoryBlock& state)
{
    std::unique_ptr<juce::XmlElement> plugin;
    // Only whether a group attribute is present matters, not its value.
    return parsePluginState (state.getData(), state.getSize(), plugin).wasOk() && plugin->hasAttribute ("group");
}

juce::MemoryBlock outsideAnyConsoleGroup (const juce::String& pluginTag)
{
    juce::MemoryBlock pluginState;
    // The plug-in part is an element with just the tag, with no attributes or children.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement (pluginTag), pluginState);
    return wrapPluginState (pluginState);
}

juce::MemoryBlock wrapPluginState (const juce::MemoryBlock& pluginState)
{
    juce::MemoryBlock state;
    juce::XmlElement document ("VST3PluginState");
    // The plug-in state's base64 text becomes IComponent's content, the form decodeBase64 later
    // accepts.
    document.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (document, state);
    return state;
}
}
