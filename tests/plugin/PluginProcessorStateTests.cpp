/*
 * Checks how the processor turns its parameters into a saved blob and reads them back. The helpers
 * build blobs by hand in the layout a save produces: a four-byte magic, a little-endian text
 * length, the XML text, then a zero byte. StateTests wraps the processor's save and restore calls.
 * Most tests first move every parameter off its default with setNonDefaultValues, so a restore
 * that changes, resets or skips a value shows up in the comparison that follows. Refused blobs are
 * checked by asserting that no value moved; accepted ones by reading values back, or by saving
 * again and comparing.
 */
#include "ProcessorTest.h"

namespace
{
// Writes the header with JUCE's little-endian writeInt: the magic, then size as the text length,
// then the text and one zero byte. A 10-byte text therefore gives a 19-byte blob whose length
// field is 10, which is the blob size minus 9.
juce::MemoryBlock blobWithBytes (const void* text, size_t size)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (text, size);
    out.writeByte (0);
    return blob;
}

// The length counts UTF-8 bytes, not characters, so non-ASCII text still gets a correct length
// field.
juce::MemoryBlock blobWithText (const juce::String& text)
{
    return blobWithBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Wraps the children in a root element after an XML declaration; the root name can be changed to
// test how a restore treats other roots.
juce::MemoryBlock blobWithParams (const juce::String& children, const juce::String& root = "PARAMETERS")
{
    return blobWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">");
}

// Derives from AudioProcessor only to reach its protected static getXmlFromBinary. It is never
// instantiated here, so tests can parse a saved blob through the same reader.
struct AudioProcessorAccess : juce::AudioProcessor
{
    static std::unique_ptr<juce::XmlElement> xmlFrom (const juce::MemoryBlock& blob)
    {
        return getXmlFromBinary (blob.getData(), (int) blob.getSize());
    }
};

// The exact text a new instance saves, with mix at 100 and every other parameter at 0. Order and
// spacing matter, since the tests compare it byte for byte.
const juce::String freshDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
    "<PARAM id=\"channel\" value=\"0.0\"/><PARAM id=\"drive\" value=\"0.0\"/>"
    "<PARAM id=\"mix\" value=\"100.0\"/><PARAM id=\"noise\" value=\"0.0\"/>"
    "<PARAM id=\"output\" value=\"0.0\"/><PARAM id=\"oversample\" value=\"0.0\"/>"
    "<PARAM id=\"type\" value=\"0.0\"/></PARAMETERS>";

// Overwrites bytes 4 to 7, the length field, in little-endian order on any host. The blob is taken
// by value, so the caller's copy keeps its real length.
juce::MemoryBlock withLength (juce::MemoryBlock blob, juce::uint32 length)
{
    static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
    return blob;
}

// An attribute holding bytes that UTF-8 does not allow; a save would write them as a
// character reference that no restore accepts.
juce::MemoryBlock withBytesInAttribute (std::initializer_list<juce::uint8> bytes)
{
    juce::MemoryBlock text;
    const juce::String head = "<PARAMETERS><PARAM id=\"drive\" value=\"9.0\" note=\"", tail = "\"/></PARAMETERS>";
    text.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
    text.append (std::data (bytes), bytes.size());
    text.append (tail.toRawUTF8(), tail.getNumBytesAsUTF8());
    return blobWithBytes (text.getData(), text.getSize());
}

// Pairs a blob with the name printed when restoring it moves a value.
struct HostileBlob
{
    const char* name;
    juce::MemoryBlock blob;
};

/** Blobs a restore must ignore, most of them made from a valid one by a single flaw. */
std::vector<HostileBlob> hostileBlobs (const juce::MemoryBlock& valid)
{
    // Only the first byte changes, so the length and text still match the valid blob and only the
    // magic differs.
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // A lead byte that promises three more bytes as the last character of the text.
    const juce::uint8 malformed[] = { 'V', 'C', '2', '!', 0xff, 0xff, 0xff, 0x6f, '<', 'M', '>', 0xff };
    const juce::uint8 unterminatedReference[] = { 'V', 'C', '2', '!', 0x68, 0, 0, 0, '<', 'S', '>', '&', '#', 'x' };

    // Opens 200000 elements and closes none, far deeper than any accepted document.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    // "eight bytes" is the header alone. "truncated XML" keeps half the valid blob, so its length
    // field points past the data. "random bytes" uses a fixed seed, so every run sees the same
    // 4096 bytes.
    return {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "length zero", withLength (valid, 0) },
        { "negative length", withLength (valid, 0x80000000u) },
        { "not XML", blobWithText ("this is not xml at all") },
        { "another root", blobWithParams ("<PARAM id=\"drive\" value=\"9.0\"/>", "SETTINGS") },
        { "truncated XML", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "deeply nested", blobWithText ("<PARAMETERS>" + juce::String (deep)) },
        { "malformed UTF-8", juce::MemoryBlock (malformed, sizeof (malformed)) },
        { "code point past U+10FFFF", withBytesInAttribute ({ 0xf4, 0x90, 0x89, 0x95 }) },
        { "surrogate", withBytesInAttribute ({ 0xed, 0xa0, 0x80 }) },
        { "overlong form", withBytesInAttribute ({ 0xe0, 0x80, 0xaf }) },
        { "character reference at the end", juce::MemoryBlock (unterminatedReference, sizeof (unterminatedReference)) },
        { "unknown entity holding markup", blobWithParams ("&<E>&#x4;") },
        { "entity from a document type", blobWithText ("<!DOCTYPE PARAMETERS [<!ENTITY d \"9.0\">]><PARAMETERS>"
                                                       "<PARAM id=\"drive\" value=\"&d;\"/></PARAMETERS>") },
        { "character reference past Unicode", blobWithParams ("<PARAM id=\"drive\" value=\"&#xFFFFFFFF;\"/>") },
        { "instruction before text in an element", blobWithParams ("<PARAM id=\"drive\" value=\"9.0\"/><?x?>text") },
        { "random bytes", [] { juce::MemoryBlock b (4096); juce::Random r (7); r.fillBitsRandomly (b.getData(), b.getSize()); return b; }() },
    };
}
}

// Fixture that adds save and restore helpers around the processor that ProcessorTest provides.
class StateTests : public ProcessorTest
{
protected:
    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    void restore (const juce::MemoryBlock& blob)
    {
        // The size is cast to int because setStateInformation takes an int; every blob here is far
        // below that range.
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    // Moves all seven parameters off their fresh values, and several tests rely on these numbers.
    // Drive 3.5 differs from the 9.0 the hostile documents carry, mix 40 is what a missing child
    // must keep, and noise 12 is what a second id attribute must leave alone.
    void setNonDefaultValues()
    {
        setPlainValue (channelID, 7.0f);
        setPlainValue (driveID, 3.5f);
        setPlainValue (typeID, 2.0f);
        setPlainValue (noiseID, 12.0f);
        setPlainValue (outputID, -6.0f);
        setPlainValue (oversampleID, 3.0f);
        setPlainValue (mixID, 40.0f);
    }
};

TEST_F (StateTests, FreshInstanceSavesTheDocumentedBlobByteForByte)
{
    const auto blob = save();
    const auto expected = blobWithText (freshDocument);

    // The sizes are asserted first, so a length mismatch stops the test before a byte comparison
    // whose message would not show where the blobs part.
    ASSERT_EQ (blob.getSize(), expected.getSize());
    EXPECT_EQ (blob, expected);

    // Each header field is then checked on its own. The 9 subtracted is the four magic bytes, the
    // four length bytes and the closing zero.
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);
}

TEST_F (StateTests, SaveRestoreSaveKeepsValuesAndChildren)
{
    setNonDefaultValues();
    const auto first = save();
    const auto values = allValues();

    // A separate instance shows the blob carries everything, not state left in the first
    // processor; its save must match the first save byte for byte.
    KestruneAudioProcessor second;
    second.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock again;
    second.getStateInformation (again);

    EXPECT_EQ (again, first);
    // Restoring the second save into the original instance must give back the values read before
    // the round trip.
    restore (again);
    EXPECT_EQ (allValues(), values);
}

TEST_F (StateTests, HostileBlobsChangeNothing)
{
    setNonDefaultValues();
    const auto before = allValues();
    // This blob sets drive to 9.0 and is the base for several hostile blobs, so a restore that got
    // through would move drive away from 3.5.
    const auto valid = blobWithParams ("<PARAM id=\"drive\" value=\"9.0\"/>");

    for (const auto& c : hostileBlobs (valid))
    {
        restore (c.blob);
        EXPECT_EQ (allValues(), before) << c.name;
    }

    // Sizes 0 to 8 cut the valid blob to at most its header, so no text is ever passed.
    for (int size = 0; size <= 8; ++size)
    {
        processor.setStateInformation (valid.getData(), size);
        EXPECT_EQ (allValues(), before) << "size " << size;
    }

    // A null pointer with a nonzero size must also leave every value as it was.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues(), before) << "null data";
}

// Markup that closes nothing ahead of nesting far past the limit: a depth count that took
// every "</" or "/>" for the end of an element would let the parser recurse until the
// host's stack runs out. Each document also sets drive, so a restore would show.
TEST_F (StateTests, NestingHiddenBehindMarkupThatClosesNothingIsRefused)
{
    setNonDefaultValues();
    const auto before = allValues();

    const auto repeated = [] (const char* text, int count) {
        std::string result;

        for (int i = 0; i < count; ++i)
            result += text;

        return juce::String (result);
    };

    constexpr int levels = 200000;
    const auto deep = repeated ("<a>", levels);
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"drive\" value=\"9.0\"/>";

    // The limit cases count the root. PARAMETERS plus 64 open a elements makes 65 levels and is
    // refused, as is 63 a elements with an empty one inside. The next test accepts PARAMETERS plus
    // 63, which is 64 levels.
    const std::pair<const char*, juce::String> cases[] = {
        { "\"/>\" in text", head + repeated ("x/>", levels) + deep },
        { "\"</\" in an attribute in double quotes", head + "<PARAM id=\"pad\" note=\"" + repeated ("</", levels) + "\"/>" + deep },
        { "\"/>\" in an attribute in single quotes", head + "<PARAM id='pad' note='" + repeated ("/>", levels) + "'/>" + deep },
        { "\"</\" in a comment", head + "<!--" + repeated ("</", levels) + "-->" + deep },
        { "\"/>\" in a CDATA section", head + "<![CDATA[" + repeated ("/>", levels) + "]]>" + deep },
        { "elements opened after a gap", head + "x" + repeated ("/>", levels) + repeated ("< <!-- -->a>", levels) },
        { "one level past the limit", head + repeated ("<a>", 64) + repeated ("</a>", 64) + "</PARAMETERS>" },
        { "an empty element past the limit", head + repeated ("<a>", 63) + "<a/>" + repeated ("</a>", 63) + "</PARAMETERS>" },
        // The parser would read the child without its value, and the text after it.
        { "an unquoted value", head + "<PARAM id=\"mix\" value=30/></PARAMETERS>" },
    };

    for (const auto& [name, document] : cases)
    {
        restore (blobWithText (document));
        EXPECT_EQ (allValues(), before) << name;
    }
}

TEST_F (StateTests, NestingUpToTheLimitAndCommentsAndCdataRestore)
{
    // Each level carries "</a>" and "/>" inside quoted attributes, which must not count as closes.
    // With 63 levels under PARAMETERS the document reaches 64, one short of what the previous test
    // refuses.
    juce::String atLimit = "<PARAMETERS><PARAM id=\"drive\" value=\"9.0\"/>";

    for (int i = 0; i < 63; ++i)
        atLimit << "<a x='</a>' y=\"/>\">";

    for (int i = 0; i < 63; ++i)
        atLimit << "</a>";

    const std::pair<const char*, juce::String> cases[] = {
        { "nested exactly to the limit", atLimit + "</PARAMETERS>" },
        { "comments, CDATA and both quotes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!-- saved </ -->\n<PARAMETERS>\n"
                                             "  <!-- <a><b> --><PARAM id=\"drive\" value=\"9.0\" note=\"&lt;/&gt;\"/>\n"
                                             "  <![CDATA[ <c><d> /> ]]><PARAM id='mix' value='30'/>\n</PARAMETERS>" },
    };

    for (const auto& [name, document] : cases)
    {
        // Values are reset before each case, so drive reading 9.0 shows that this document, not an
        // earlier one, was restored.
        setNonDefaultValues();
        restore (blobWithText (document));
        EXPECT_FLOAT_EQ (plainValue (driveID), 9.0f) << name;
    }

    // Mix is checked once, after the loop, because only the last case sets it. The reset put it at
    // 40, and 30 comes from the single-quoted value after the CDATA section.
    EXPECT_FLOAT_EQ (plainValue (mixID), 30.0f);
}

TEST_F (StateTests, RestoreRules)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        std::map<juce::String, float> expected; // only the listed ids are checked
    };

    // The expected values show the limits a restore applies. Drive 20 becomes 12 and output -50
    // becomes -36; a channel of 3.6 snaps to 4. Huge exponents land on the range ends,
    // 5e-393333333333 reads as 0 and 7e1 as 70. Bytes appended after the closing zero lie outside
    // the length field, and drive still reads 6.
    const Case cases[] = {
        { "lower-case root", blobWithParams ("<PARAM id=\"drive\" value=\"5.5\"/>", "parameters"), { { "drive", 5.5f } } },
        { "missing child keeps mix", blobWithParams ("<PARAM id=\"drive\" value=\"2.0\"/>"), { { "drive", 2.0f }, { "mix", 40.0f } } },
        { "child without value takes default", blobWithParams ("<PARAM id=\"mix\"/>"), { { "mix", 100.0f } } },
        { "out of range is limited", blobWithParams ("<PARAM id=\"drive\" value=\"20\"/><PARAM id=\"output\" value=\"-50\"/>"), { { "drive", 12.0f }, { "output", -36.0f } } },
        { "between steps snaps", blobWithParams ("<PARAM id=\"channel\" value=\"3.6\"/>"), { { "channel", 4.0f } } },
        { "not a number reads 0", blobWithParams ("<PARAM id=\"noise\" value=\"loud\"/>"), { { "noise", 0.0f } } },
        { "nan reads 0", blobWithParams ("<PARAM id=\"drive\" value=\"nan\"/>"), { { "drive", 0.0f } } },
        { "infinity is limited", blobWithParams ("<PARAM id=\"noise\" value=\"inf\"/><PARAM id=\"output\" value=\"-inf\"/>"), { { "noise", 100.0f }, { "output", -36.0f } } },
        { "exponents past nine digits", blobWithParams ("<PARAM id=\"drive\" value=\"1e00000000000123\"/><PARAM id=\"output\" value=\"-2E+99999999999\"/>"
                                                        "<PARAM id=\"noise\" value=\"5e-393333333333\"/><PARAM id=\"mix\" value=\"7e1\"/>"),
          { { "drive", 12.0f }, { "output", -36.0f }, { "noise", 0.0f }, { "mix", 70.0f } } },
        { "repeated id: last wins", blobWithParams ("<PARAM id=\"drive\" value=\"1.0\"/><PARAM id=\"drive\" value=\"4.0\"/>"), { { "drive", 4.0f } } },
        { "references", blobWithParams ("<!-- saved --><PARAM id=\"drive\" value=\"&#x35;\"/><PARAM id=\"noise\" value=\"&#52;&#50;\"/>"
                                        "<PARAM id=\"future\" value=\"&lt;&amp;&gt;&quot;&apos;\"/>"),
          { { "drive", 5.0f }, { "noise", 42.0f } } },
        { "non-ASCII text", blobWithParams (juce::String::fromUTF8 ("<PARAM id=\"drive\" value=\"2\" note=\"K\xc3\xbc \xe6\x9d\xb1 \xf0\x9f\x8e\x9a\"/>")), { { "drive", 2.0f } } },
        { "appended bytes ignored", [] { auto b = blobWithParams ("<PARAM id=\"drive\" value=\"6.0\"/>"); b.append ("garbage", 7); return b; }(), { { "drive", 6.0f } } },
    };

    for (const auto& c : cases)
    {
        // Reset before each case, because "missing child keeps mix" expects the 40 set here rather
        // than whatever the previous case left.
        setNonDefaultValues();
        restore (c.blob);

        for (const auto& [id, value] : c.expected)
            EXPECT_FLOAT_EQ (plainValue (id), value) << c.name << ": " << id;
    }
}

TEST_F (StateTests, WhatARestoreReadsIsWhatTheNextSaveKeeps)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        std::map<juce::String, float> expected;
    };
    // When an attribute repeats, the first one counts. The second value of 90 is ignored, and so
    // is the second id naming noise, so noise keeps 12.
    const Case cases[] = {
        { "repeated value", blobWithParams ("<PARAM id=\"mix\" value=\"30\" value=\"90\"/>"), { { "mix", 30.0f } } },
        { "repeated id", blobWithParams ("<PARAM id=\"drive\" id=\"noise\" value=\"5\"/>"), { { "drive", 5.0f }, { "noise", 12.0f } } },
    };

    for (const auto& c : cases)
    {
        setNonDefaultValues();
        restore (c.blob);

        for (const auto& [id, value] : c.expected)
            EXPECT_FLOAT_EQ (plainValue (id), value) << c.name << ": " << id;

        // The values held after the restore are saved and read into a new instance. The exact
        // comparison of raw values shows that the next save keeps what this restore read.
        const auto restored = allValues();
        const auto saved = save();

        KestruneAudioProcessor second;
        second.setStateInformation (saved.getData(), (int) saved.getSize());

        for (const auto& [id, value] : restored)
            EXPECT_EQ (second.getValueTreeState().getRawParameterValue (id)->load(), value) << c.name << ": " << id;
    }
}

TEST_F (StateTests, LengthLargerThanDataIsCutToTheData)
{
    auto blob = blobWithParams ("<PARAM id=\"drive\" value=\"7.0\"/>");
    // Sets the length field to 1000000, far past the blob's real size; drive still reads 7.0, so
    // the text is taken from the bytes present.
    static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 1000000);
    restore (blob);
    EXPECT_FLOAT_EQ (plainValue (driveID), 7.0f);
}

TEST_F (StateTests, UnknownChildrenSurviveTheNextSave)
{
    // The id "future" matches no parameter.
    restore (blobWithParams ("<PARAM id=\"drive\" value=\"1.5\"/><PARAM id=\"future\" value=\"3.0\"/>"));
    const auto xml = AudioProcessorAccess::xmlFrom (save());

    ASSERT_NE (xml, nullptr);
    const auto* future = xml->getChildByAttribute ("id", "future");
    ASSERT_NE (future, nullptr);
    EXPECT_EQ (future->getStringAttribute ("value"), "3.0");
    // Eight children: the seven parameters plus the kept "future" element.
    EXPECT_EQ (xml->getNumChildElements(), 8);
}

TEST_F (StateTests, GroupMembershipIsSavedOnlyWhenThereIsOne)
{
    struct Case
    {
        const char* name;
        const char* rootAttributes;
        int expectedGroup;
    };
    // Groups 3 and 8 are kept. Group 0, 9, 12, a non-number and an empty value all leave no group,
    // which reads as 0. Of two group attributes, the first counts.
    const Case cases[] = {
        { "group 3", " group=\"3\"", 3 },
        { "group 8", " group=\"8\"", 8 },
        { "no attribute", "", 0 },
        { "group 0", " group=\"0\"", 0 },
        { "past the last group", " group=\"9\"", 0 },
        { "two digits", " group=\"12\"", 0 },
        { "not a number", " group=\"x\"", 0 },
        { "empty", " group=\"\"", 0 },
        { "repeated: the first counts", " group=\"2\" group=\"5\"", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setNonDefaultValues();
        const auto values = allValues();
        // Joining group 4 first means each restore must set the group itself: a blob without a
        // valid group has to clear it to 0, not leave 4.
        processor.getGroupMembership().restore (4);

        // The root has no children, so the values must stay as set while only the group changes.
        restore (blobWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS") + c.rootAttributes + "/>"));
        EXPECT_EQ (processor.getGroupMembership().getGroup(), c.expectedGroup);
        EXPECT_EQ (allValues(), values);

        const auto saved = save();
        const auto xml = AudioProcessorAccess::xmlFrom (saved);
        ASSERT_NE (xml, nullptr);
        // A save writes the group attribute only when there is a group, so saves without one keep
        // the fresh layout.
        EXPECT_EQ (xml->getNumAttributes(), c.expectedGroup != 0 ? 1 : 0);

        KestruneAudioProcessor reopened;
        // A new instance reading the save must land in the same group.
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (reopened.getGroupMembership().getGroup(), c.expectedGroup);
    }

    // Out of its group again, an instance saves what it always saved.
    KestruneAudioProcessor fresh;
    // The fresh blob holds every default and no group attribute, so restoring it resets both
    // values and group.
    juce::MemoryBlock freshBlob;
    fresh.getStateInformation (freshBlob);
    restore (freshBlob);
    EXPECT_EQ (save(), blobWithText (freshDocument));
}
