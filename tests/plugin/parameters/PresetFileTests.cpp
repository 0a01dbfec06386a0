/*
 * Checks the preset file format. A PresetFile with a state, a name and a description becomes bytes
 * through toBytes and comes back through parse, and damaged copies of those bytes are refused with
 * a reason. PresetFolders lists, finds and vets presets kept in a user folder and a shared folder.
 * The helpers build one example preset and read or patch the 64-bit little-endian chunk-list
 * offset that the header holds at byte 40.
 */
#include "PresetFile.h"
#include <gtest/gtest.h>

// The .vstpreset format as the plug-in and the renderer read and write it.
namespace
{
PresetFile examplePreset()
{
    // sizeof counts the whole literal, its zero bytes and final terminator included, where a
    // string length would stop at the first zero.
    const char state[] = "VC2!\x05\0\0\0<A/>";
    return { juce::MemoryBlock (state, sizeof (state)), "Warm Bus", "A description" };
}

void writeInt64 (juce::MemoryBlock& bytes, size_t offset, juce::int64 value)
{
    // The value is stored little-endian whatever the machine's byte order, matching how
    // listOffsetOf reads the field back.
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
    bytes.copyFrom (&littleEndian, (int) offset, sizeof (littleEndian));
}

juce::int64 listOffsetOf (const juce::MemoryBlock& bytes)
{
    // The offset sits at byte 40, just after the 32-character class ID that starts at byte 8.
    return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (bytes.getData()) + 40);
}
} // namespace

TEST (PresetFileTests, WhatIsWrittenReadsBackWithItsStateNameAndDescription)
{
    const auto written = examplePreset();
    const auto bytes = written.toBytes();
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 4), "VST3");
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()) + 8, 32), PresetFile::classId);

    PresetFile read;
    // parse fills read and reports through a Result; the ASSERT stops the test before it compares
    // the fields of a failed read.
    ASSERT_TRUE (PresetFile::parse (bytes.getData(), bytes.getSize(), read).wasOk());
    EXPECT_EQ (read.state, written.state);
    EXPECT_EQ (read.name, "Warm Bus");
    EXPECT_EQ (read.description, "A description");
}

TEST (PresetFileTests, DamagedOrForeignBytesAreRefusedWithTheReason)
{
    const auto good = examplePreset().toBytes();
    const auto listOffset = (size_t) listOffsetOf (good);

    struct Case
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> damage;
        const char* reason;
    };

    // The patches follow the chunk list as these cases use it: a count reaching byte list+7, then
    // 20-byte entries from list+8, each holding a 4-byte ID, an 8-byte offset at +4 and an 8-byte
    // size at +12. The first entry is the "Comp" state chunk, and the second starts at list+28.
    const Case cases[] = {
        { "shorter than a header", [] (juce::MemoryBlock& b) { b.setSize (20); }, "not a VST3 preset" },
        { "another magic", [] (juce::MemoryBlock& b) { b[0] = 'X'; }, "not a VST3 preset" },
        { "another plug-in's class", [] (juce::MemoryBlock& b) { b[8] = '0'; }, "a preset of another plug-in" },
        { "the list past the end", [] (juce::MemoryBlock& b) { writeInt64 (b, 40, (juce::int64) b.getSize()); }, "no chunk list" },
        { "a huge list offset", [] (juce::MemoryBlock& b) { writeInt64 (b, 40, std::numeric_limits<juce::int64>::min()); }, "no chunk list" },
        { "more entries than fit", [listOffset] (juce::MemoryBlock& b) { b[listOffset + 7] = 0x7f; }, "runs past the end" },
        { "a chunk past the list", [listOffset] (juce::MemoryBlock& b) { writeInt64 (b, listOffset + 8 + 12, 1 << 20); }, "outside the data" },
        { "a chunk offset that wraps", [listOffset] (juce::MemoryBlock& b) { writeInt64 (b, listOffset + 8 + 4, -1); }, "outside the data" },
        { "no state chunk", [listOffset] (juce::MemoryBlock& b) { b[listOffset + 8] = 'X'; }, "no plug-in state" },
        { "two state chunks", [listOffset] (juce::MemoryBlock& b) { b.copyFrom ("Comp", (int) (listOffset + 28), 4); }, "two \"Comp\" chunks" },
    };

    // Each case damages its own copy of the good bytes, so no case builds on another, and
    // SCOPED_TRACE names the case in any failure.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = good;
        c.damage (bytes);
        PresetFile preset;
        const auto result = PresetFile::parse (bytes.getData(), bytes.getSize(), preset);
        ASSERT_TRUE (result.failed());
        // Only part of the message is matched, so the reason may carry more detail.
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
    }
}

TEST (PresetFileTests, TheFoldersListPresetsByNameTheFirstFolderWinning)
{
    const juce::TemporaryFile root;
    const auto user = root.getFile().getChildFile ("user"), shared = root.getFile().getChildFile ("shared");
    auto preset = examplePreset();

    // The loop writes B into both folders with different descriptions and A into the shared folder
    // only.
    for (const auto& [folder, name, description] : { std::tuple (user, "B", "mine"), std::tuple (shared, "B", "shared"), std::tuple (shared, "A", "") })
    {
        preset.name = name;
        preset.description = description;
        ASSERT_TRUE (preset.write (folder.getChildFile (juce::String (name) + ".vstpreset")).wasOk());
    }

    // A file with the preset extension but no preset inside must be left out of the listing.
    ASSERT_TRUE (shared.getChildFile ("Junk.vstpreset").replaceWithText ("not a preset"));

    // B is listed once, from user, the first folder given; the entries come by name, A then B, and
    // isUsers tells which folder each came from.
    const auto entries = PresetFolders::list ({ user, shared });
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].name, "A");
    EXPECT_FALSE (entries[0].isUsers);
    EXPECT_EQ (entries[1].description, "mine");
    EXPECT_TRUE (entries[1].isUsers);
    EXPECT_EQ (PresetFolders::find ("B", { user, shared }), user.getChildFile ("B.vstpreset"));

    // Empty or blank names, path separators, a parent reference, a leading dot and a control
    // character are all refused, and find gives a default File instead of a path for each.
    for (const auto* unusable : { "", " ", "../B", "a/b", ".hidden", "tab\there" })
    {
        EXPECT_FALSE (PresetFolders::isUsableName (unusable)) << unusable;
        EXPECT_EQ (PresetFolders::find (unusable, { user, shared }), juce::File());
    }

    // The folders made under the temporary path are removed here, with everything in them.
    root.getFile().deleteRecursively();
}
