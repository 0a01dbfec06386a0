/*
 * Writes and reads the .vstpreset layout: a 48-byte header, the state bytes, a MetaInfo XML chunk,
 * and a chunk list that the header points to. toBytes lays these out in that order, and parse
 * walks back through them, testing each offset against the data's size before reading at it. read
 * wraps parse in file checks and a size limit. PresetFolders looks up names across ordered
 * folders, where the earlier folder wins, and uses read to leave out files that are not presets of
 * this plug-in.
 */
#include "PresetFile.h"
#include "MarkupCheck.h"
#include <sys/stat.h>

namespace
{
// The four parts take 4 + 4 + 32 + 8 = 48 bytes, and the state chunk starts right after them.
constexpr size_t headerSize = 48;    // "VST3", version, class ID, the list's offset
// 4 + 8 + 8 bytes, so a list of two entries takes its 8-byte head plus 40.
constexpr size_t listEntrySize = 20; // ID, offset, size
constexpr juce::int32 formatVersion = 1;

void writeChunkId (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }

// Each value becomes an Attr child with id, value, type and flags. The description is left out
// when it is empty, and readMetaInfo reads Name and Description back.
juce::String metaInfo (const juce::String& name, const juce::String& description)
{
    juce::XmlElement info ("MetaInfo");

    const auto add = [&info] (const char* id, const juce::String& value) {
        auto* attribute = info.createNewChildElement ("Attr");
        attribute->setAttribute ("id", id);
        attribute->setAttribute ("value", value);
        attribute->setAttribute ("type", "string");
        attribute->setAttribute ("flags", "writeProtected");
    };

    add ("MediaType", "VstPreset");
    add ("PlugInName", PresetFolders::plugin);
    add ("PlugInCategory", "Fx");
    add ("Name", name);

    if (description.isNotEmpty())
        add ("Description", description);

    return info.toString();
}

void readMetaInfo (const char* text, size_t size, PresetFile& preset)
{
    // Hosts write this chunk too; it is read for the name alone, and only when it is safe.
    if (! MarkupCheck::isSafeToParse (text, size))
        return;

    // The chunk has no terminator, so it is decoded with its byte count. A root other than
    // MetaInfo is ignored, which leaves the name and description as they were.
    if (const auto info = juce::parseXML (juce::String::fromUTF8 (text, (int) size)); info != nullptr && info->hasTagName ("MetaInfo"))
    {
        for (const auto* attribute : info->getChildWithTagNameIterator ("Attr"))
        {
            if (attribute->getStringAttribute ("id") == "Name")
                preset.name = attribute->getStringAttribute ("value");
            else if (attribute->getStringAttribute ("id") == "Description")
                preset.description = attribute->getStringAttribute ("value");
        }
    }
}

juce::String readChunkId (const char* bytes) { return juce::String (juce::CharPointer_ASCII (bytes), 4); }
} // namespace

juce::MemoryBlock PresetFile::toBytes() const
{
    const auto info = metaInfo (name, description);
    // This is a byte count, not a character count, because the list's offsets are byte positions
    // and a non-ASCII name takes more than one byte per character.
    const auto infoSize = (juce::int64) info.getNumBytesAsUTF8();
    const auto stateOffset = (juce::int64) headerSize;
    // Example: a 1000-byte state and a 300-byte info put the info at 1048 and the list at 1348,
    // which makes a 1396-byte file once the list's 48 bytes follow.
    const auto infoOffset = stateOffset + (juce::int64) state.getSize();
    const auto listOffset = infoOffset + infoSize;

    juce::MemoryOutputStream out;
    writeChunkId (out, "VST3");
    out.writeInt (formatVersion);
    out.write (classId, 32);
    out.writeInt64 (listOffset);
    out.write (state.getData(), state.getSize());
    out.write (info.toRawUTF8(), (size_t) infoSize);

    writeChunkId (out, "List");
    out.writeInt (2);
    writeChunkId (out, "Comp");
    out.writeInt64 (stateOffset);
    out.writeInt64 ((juce::int64) state.getSize());
    writeChunkId (out, "Info");
    out.writeInt64 (infoOffset);
    out.writeInt64 (infoSize);
    return out.getMemoryBlock();
}

juce::Result PresetFile::parse (const void* data, size_t size, PresetFile& preset)
{
    const auto* bytes = static_cast<const char*> (data);
    // It is cleared first, so a failed or partial parse keeps nothing from an earlier preset.
    preset = {};

    if (size < headerSize || readChunkId (bytes) != "VST3")
        return juce::Result::fail ("not a VST3 preset");

    // Versions below 1 are refused; newer ones are read as this layout.
    if (const auto version = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4); version < formatVersion)
        return juce::Result::fail ("damaged: format version " + juce::String (version));

    // Case is ignored in the comparison. The message keeps only the ID's hex digits, so no stray
    // bytes reach it.
    if (const auto id = juce::String (juce::CharPointer_ASCII (bytes + 8), 32); ! id.equalsIgnoreCase (classId))
        return juce::Result::fail ("a preset of another plug-in (class " + id.retainCharacters ("0123456789ABCDEFabcdef") + ")");

    const auto listOffset = (juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + 40);

    // Each test guards the next one: listOffset > size is checked before size - listOffset, which
    // would wrap as an unsigned value, and 8 bytes must remain for "List" and the count.
    if (listOffset < headerSize || listOffset > size || size - listOffset < 8 || readChunkId (bytes + listOffset) != "List")
        return juce::Result::fail ("damaged: no chunk list where its header says");

    const auto count = (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);

    // Dividing the remaining bytes, instead of multiplying the count, cannot overflow. With 40
    // bytes after the count, at most two entries fit.
    if (count > (size - listOffset - 8) / listEntrySize)
        return juce::Result::fail ("damaged: its chunk list runs past the end");

    bool hasState = false;

    for (juce::uint32 i = 0; i < count; ++i)
    {
        const auto* entry = bytes + listOffset + 8 + i * listEntrySize;
        const auto id = readChunkId (entry);
        const auto offset = (juce::uint64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::uint64) juce::ByteOrder::littleEndianInt64 (entry + 12);

        // A chunk must lie between the header and the list. Because offset is tested against
        // listOffset first, listOffset - offset cannot wrap, and offset + length is never
        // computed.
        if (offset < headerSize || offset > listOffset || length > listOffset - offset)
            return juce::Result::fail ("damaged: its " + id.quoted() + " chunk lies outside the data");

        // Chunks with other IDs are skipped. Each Info chunk is read, so a later one overwrites
        // the texts of an earlier one.
        if (id == "Comp")
        {
            if (hasState)
                return juce::Result::fail ("damaged: two \"Comp\" chunks");

            hasState = true;
            preset.state.replaceAll (bytes + offset, (size_t) length);
        }
        else if (id == "Info")
        {
            readMetaInfo (bytes + offset, (size_t) length, preset);
        }
    }

    // A Comp chunk of zero length counts as no state.
    if (! hasState || preset.state.isEmpty())
        return juce::Result::fail ("damaged: it holds no plug-in state (\"Comp\" chunk)");

    return juce::Result::ok();
}

juce::Result PresetFile::read (const juce::File& file, PresetFile& preset)
{
    const auto fail = [&] (const juce::String& why) { return juce::Result::fail (file.getFullPathName() + ": " + why); };

    if (! file.exists())
        return fail ("no such preset file");

    // A pipe or a device would block the read or never end.
    if (struct stat info {}; ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return fail ("not a regular file");

    if (file.getSize() > (juce::int64) largestFile)
        return fail ("larger than a preset can be (" + juce::String (largestFile / 1024) + " KB)");

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return fail ("cannot read it (" + stream.getStatus().getErrorMessage() + ")");

    // Read up to one byte past the limit, in case the file grew since it was opened.
    juce::MemoryBlock bytes;

    if (stream.readIntoMemoryBlock (bytes, (ssize_t) largestFile + 1); bytes.getSize() > largestFile)
        return fail ("larger than a preset can be (" + juce::String (largestFile / 1024) + " KB)");

    if (const auto parsed = parse (bytes.getData(), bytes.getSize(), preset); parsed.failed())
        return fail (parsed.getErrorMessage());

    if (preset.name.isEmpty())
        preset.name = file.getFileNameWithoutExtension();

    return juce::Result::ok();
}

juce::Result PresetFile::write (const juce::File& file) const
{
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return juce::Result::fail (file.getParentDirectory().getFullPathName() + ": cannot make the folder (" + made.getErrorMessage() + ")");

    // The temporary file sits beside the target, and the TemporaryFile object deletes it when it
    // goes out of scope, so a failed write leaves the old file as it was.
    const juce::TemporaryFile temporary (file);
    const auto bytes = toBytes();

    if (! temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize()) || ! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (file.getFullPathName() + ": cannot write it (is the folder writable?)");

    return juce::Result::ok();
}

//==============================================================================
juce::File PresetFolders::user()
{
    return juce::File ("~/.vst3/presets").getChildFile (company).getChildFile (plugin);
}

juce::Array<juce::File> PresetFolders::all()
{
    return { user(),
             juce::File ("/usr/share/vst3/presets").getChildFile (company).getChildFile (plugin),
             juce::File ("/usr/local/share/vst3/presets").getChildFile (company).getChildFile (plugin) };
}

std::vector<PresetFolders::Entry> PresetFolders::list (const juce::Array<juce::File>& folders)
{
    std::vector<Entry> entries;

    for (const auto& folder : folders)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + PresetFile::extension);
        files.sort();

        for (const auto& file : files)
        {
            const auto name = file.getFileNameWithoutExtension();
            // Names are compared only with entries that were already accepted, so a file in an
            // earlier folder that fails to read hides nothing in later folders.
            const auto taken = std::any_of (entries.begin(), entries.end(), [&] (const Entry& e) { return e.name == name; });
            PresetFile preset;

            // Each file is read in full, to confirm that it belongs to this plug-in and to take
            // its description. isUsers marks the files that come from the first folder.
            if (! taken && PresetFile::read (file, preset).wasOk())
                entries.push_back ({ name, preset.description, file, folder == folders.getFirst() });
        }
    }

    // Natural order puts "Preset 2" before "Preset 10".
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.name.compareNatural (b.name) < 0; });
    return entries;
}

juce::File PresetFolders::find (const juce::String& name, const juce::Array<juce::File>& folders)
{
    // The name is checked before it becomes a path, so it cannot hold a separator or start with a
    // dot, and ".." cannot lead out of the folders.
    if (! isUsableName (name))
        return {};

    // Unlike list, this does not read the file, so a match need not be a valid preset.
    for (const auto& folder : folders)
        if (const auto file = folder.getChildFile (name + PresetFile::extension); file.existsAsFile())
            return file;

    return {};
}

bool PresetFolders::isUsableName (const juce::String& name)
{
    const auto hasControlCharacter = [&name] {
        // Iterating a juce::String yields whole code points, so this tests the C0 controls and
        // DEL, not the bytes of multi-byte characters.
        for (const auto c : name)
            if (c < 0x20 || c == 0x7f)
                return true;

        return false;
    };

    // trim is used only for the emptiness test: " a " passes and keeps its spaces, while "   "
    // fails. length counts characters, so 100 accented letters still pass.
    return name.trim().isNotEmpty() && name.length() <= 100 && ! name.startsWithChar ('.') && ! name.containsAnyOf ("/\\")
           && ! hasControlCharacter();
}
