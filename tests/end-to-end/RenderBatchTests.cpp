/*
 * Exercises batch rendering end to end. Metadata chunks in hand-built WAV and AIFF files, and FLAC
 * tags, must come out byte for byte in the same format and be dropped otherwise. Several inputs
 * rendered with different job counts must give identical bytes, and a failure partway must report
 * what was written. Output name patterns are checked, including the ones refused, along with
 * --skip-existing, --force, --dry-run and --version. makeFile builds inputs with chosen chunks,
 * addFlacTags patches tags into a FLAC file, and chunksOf reads an output's chunks back through
 * AudioFileLayout for comparison.
 */
#include "AudioFileOpener.h"
#include "RenderToolFixture.h"

// Batches as an engineer runs them: metadata that must survive a render, several files
// at once, outputs named by a pattern, done ones skipped, and a look before writing.

namespace
{
using Chunks = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

juce::MemoryBlock bytesOf (const juce::String& text)
{
    // The text's UTF-8 bytes, without a terminating zero.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** A broadcast-wave extension with a description and a time reference in samples. */
juce::MemoryBlock makeBext (const juce::String& description, juce::uint64 timeReference)
{
    // A zeroed 602-byte block. The description fills at most its first 256 bytes, and the time
    // reference goes in as 8 little-endian bytes at offset 338, whatever the host's byte order.
    juce::MemoryBlock bext (602, true);
    bext.copyFrom (description.toRawUTF8(), 0, juce::jmin ((size_t) 256, description.getNumBytesAsUTF8()));
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (timeReference);
    bext.copyFrom (&littleEndian, 338, 8);
    return bext;
}

juce::MemoryBlock makeInfoList (const juce::String& id, const juce::String& text)
{
    juce::MemoryOutputStream list;
    list.write ("INFO", 4);
    list.write (id.toRawUTF8(), 4);
    // The size counts the terminating zero, which is written too, and an odd size gets one pad
    // byte. For "Take 3", 6 bytes plus the zero make 7, so one pad byte follows.
    list.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    list.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);

    if ((text.getNumBytesAsUTF8() + 1) % 2 != 0)
        list.writeByte (0);

    return list.getMemoryBlock();
}

/** A 16-bit stereo file at 44.1 kHz built by hand, WAV or AIFF, with the given chunks
    between the one that describes the sound and the one that holds it. */
juce::MemoryBlock makeFile (bool aiff, const Chunks& extraChunks)
{
    // 2205 frames is 0.05 s at 44100 Hz, the length that reopened files are checked against.
    constexpr int numFrames = 2205;
    juce::MemoryOutputStream body;
    // AIFF sizes are big-endian and WAV sizes little-endian, and every chunk size below goes
    // through this.
    const auto writeSize = [&] (size_t size) { aiff ? body.writeIntBigEndian ((int) size) : body.writeInt ((int) size); };
    const auto writeChunk = [&] (const juce::String& id, const juce::MemoryBlock& contents) {
        body.write (id.toRawUTF8(), 4);
        writeSize (contents.getSize());
        body << contents;

        // A chunk of odd size is followed by one pad byte that its size does not count. The 7-byte
        // "cue " and "NAME" chunks exercise this.
        if (contents.getSize() % 2 != 0)
            body.writeByte (0);
    };

    juce::MemoryOutputStream format, sound;

    if (aiff)
    {
        // COMM holds 2 channels, the frame count and 16 bits, then the ten-byte rate field as
        // given.
        format.writeShortBigEndian (2);
        format.writeIntBigEndian (numFrames);
        format.writeShortBigEndian (16);
        const juce::uint8 rate44100[] { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        format.write (rate44100, sizeof (rate44100));
        // SSND opens with an offset and a block size, both zero here, before the samples.
        sound.writeIntBigEndian (0);
        sound.writeIntBigEndian (0);
    }
    else
    {
        // fmt holds PCM format tag 1, 2 channels, 44100 Hz, 176400 bytes a second and 4 bytes a
        // frame, as 16-bit stereo needs.
        format.writeShort (1);
        format.writeShort (2);
        format.writeInt (44100);
        format.writeInt (44100 * 4);
        format.writeShort (4);
        format.writeShort (16);
    }

    // numFrames * 2 interleaved samples of a sine at about a quarter of full scale, each in the
    // format's byte order.
    for (int i = 0; i < numFrames * 2; ++i)
    {
        const auto sample = (short) juce::roundToInt (8000.0 * std::sin (i * 0.03));
        aiff ? sound.writeShortBigEndian (sample) : sound.writeShort (sample);
    }

    body.write (aiff ? "AIFF" : "WAVE", 4);
    writeChunk (aiff ? "COMM" : "fmt ", format.getMemoryBlock());

    // The extra chunks sit between the format chunk and the audio chunk, in the order given.
    for (const auto& [id, contents] : extraChunks)
        writeChunk (id, contents);

    writeChunk (aiff ? "SSND" : "data", sound.getMemoryBlock());

    juce::MemoryOutputStream file;
    file.write (aiff ? "FORM" : "RIFF", 4);
    // The outer size covers everything after itself: the form type and all the chunks.
    aiff ? file.writeIntBigEndian ((int) body.getDataSize()) : file.writeInt ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

/** The file's chunks by name with their bodies, read from its own bytes. */
std::map<juce::String, juce::MemoryBlock> chunksOf (const juce::File& file)
{
    juce::FileInputStream stream (file);
    AudioFileLayout layout;
    // Walks the file's own chunk list. A failed walk, or a size that disagrees with the file,
    // fails the test, but the chunks found are still returned.
    const auto walked = AudioFileLayout::read (stream, layout);
    EXPECT_TRUE (walked.wasOk()) << walked.getErrorMessage();
    EXPECT_EQ (layout.fileSize, file.getSize());
    std::map<juce::String, juce::MemoryBlock> chunks;

    for (const auto& chunk : layout.chunks)
    {
        stream.setPosition (chunk.bodyOffset);
        // Each body is read from its recorded offset and size, so the result excludes pad bytes
        // and compares directly with what makeFile was given.
        stream.readIntoMemoryBlock (chunks[chunk.id], (ssize_t) chunk.size);
    }

    return chunks;
}

/** Puts a Vorbis comment block with the given tags after a FLAC file's STREAMINFO. */
void addFlacTags (const juce::File& file, const juce::StringArray& tags)
{
    juce::MemoryBlock contents;
    ASSERT_TRUE (file.loadFileAsData (contents));
    const auto* bytes = static_cast<const juce::uint8*> (contents.getData());
    // Only a native FLAC stream is handled, and its STREAMINFO block, with its 34-byte body, is
    // taken to come first, as FLAC requires.
    ASSERT_EQ (std::memcmp (bytes, "fLaC", 4), 0);

    juce::MemoryOutputStream comments;
    // The Vorbis comment fields are little-endian: a vendor string of length 4, a tag count, then
    // each tag as a length and its bytes.
    comments.writeInt (4);
    comments.write ("test", 4);
    comments.writeInt (tags.size());

    for (const auto& tag : tags)
    {
        comments.writeInt ((int) tag.getNumBytesAsUTF8());
        comments.write (tag.toRawUTF8(), tag.getNumBytesAsUTF8());
    }

    // The STREAMINFO block is no longer the last one.
    const auto streamInfoSize = 4 + 34;
    juce::MemoryOutputStream tagged;
    tagged.write ("fLaC", 4);
    // Clears the last-block bit in STREAMINFO's header but keeps its type bits, then copies its
    // three length bytes and its 34-byte body.
    tagged.writeByte ((char) (bytes[4] & 0x7f));
    tagged.write (bytes + 5, streamInfoSize - 1);
    // The new block takes whatever last-block bit STREAMINFO had, so if STREAMINFO stood alone the
    // comments now end the metadata. Type 4 marks a Vorbis comment block.
    const auto lastFlag = (bytes[4] & 0x80) != 0 ? 0x80 : 0;
    const auto size = comments.getDataSize();
    tagged.writeByte ((char) (lastFlag | 4));
    // The block length goes in three big-endian bytes.
    tagged.writeByte ((char) (size >> 16));
    tagged.writeByte ((char) (size >> 8));
    tagged.writeByte ((char) size);
    tagged << comments.getMemoryBlock();
    // Everything after STREAMINFO, meaning any further metadata and the audio frames, follows
    // unchanged.
    tagged.write (bytes + 4 + streamInfoSize, contents.getSize() - 4 - streamInfoSize);
    ASSERT_TRUE (file.replaceWithData (tagged.getData(), tagged.getDataSize()));
}
}

class RenderBatchTests : public RenderToolFixture
{
};

TEST_F (RenderBatchTests, MetadataIsKeptAsBytesInTheSameFormatOnly)
{
    // A DAW's broadcast WAV: the time reference puts the render where the take sat. The
    // iXML is deep enough to overflow a recursive parser, so it must go through unread.
    const Chunks wavChunks { { "bext", makeBext ("Scene 12 take 3", 172800000) },
                             { "iXML", bytesOf ("<BWFXML>" + juce::String::repeatedString ("<a>", 50000) + "</BWFXML>") },
                             { "LIST", makeInfoList ("INAM", "Take 3") },
                             { "cue ", bytesOf (juce::String::repeatedString ("c", 7)) } };
    // Four AIFF text chunks, of which "Bass DI" has an odd size and needs a pad byte.
    const Chunks aiffChunks { { "NAME", bytesOf ("Bass DI") }, { "AUTH", bytesOf ("Tessivo") }, { "ANNO", bytesOf ("room 2, take 5") }, { "(c) ", bytesOf ("2026") } };

    // Each file goes through the same three renders: kept in its own format, dropped when
    // converted, and dropped on request.
    for (const auto& [name, chunks] : { std::pair { juce::String ("take.wav"), wavChunks }, std::pair { juce::String ("bass.aiff"), aiffChunks } })
    {
        SCOPED_TRACE (name);
        const auto input = work.getChildFile (name);
        const auto file = makeFile (name.endsWith (".aiff"), chunks);
        ASSERT_TRUE (input.replaceWithData (file.getData(), file.getSize()));

        // With no format given, the output keeps the input's format and name under kept/.
        const auto kept = run ({ "-o", "kept/", name });
        ASSERT_EQ (kept.exitCode, 0) << kept.err;
        EXPECT_TRUE (kept.out.contains ("metadata kept")) << kept.out;
        const auto written = chunksOf (work.getChildFile ("kept").getChildFile (name));

        for (const auto& [id, contents] : chunks)
        {
            // Each chunk must appear once with exactly its input bytes, the 50000-deep iXML
            // included.
            ASSERT_EQ (written.count (id), 1u) << id;
            EXPECT_EQ (written.at (id), contents) << id;
        }

        // Read as the tool reads, since JUCE's own reader would parse the iXML.
        AudioFileOpener::Opened reopened;
        const auto opening = AudioFileOpener::open (work.getChildFile ("kept").getChildFile (name), reopened);
        ASSERT_TRUE (opening.wasOk()) << opening.getErrorMessage();
        // A kept file must still open with its 2205 frames, showing that the copied chunks left
        // the audio intact.
        EXPECT_EQ (reopened.reader->lengthInSamples, 2205);

        const auto otherFormat = name.endsWith (".wav") ? juce::String ("aiff") : juce::String ("wav");
        const auto across = run ({ "-o", "across/", "--format", otherFormat, name });
        ASSERT_EQ (across.exitCode, 0) << across.err;
        // The reason names the target format in capitals, as in "metadata dropped (AIFF".
        EXPECT_TRUE (across.out.contains ("metadata dropped (" + otherFormat.toUpperCase())) << across.out;

        const auto dropped = run ({ "-o", "dropped/", "--no-metadata", name });
        ASSERT_EQ (dropped.exitCode, 0) << dropped.err;
        EXPECT_TRUE (dropped.out.contains ("metadata dropped (--no-metadata)")) << dropped.out;

        // No id among this input's extra chunks may appear in any file under across/ or dropped/,
        // including the earlier input's outputs.
        for (const auto& folder : { "across", "dropped" })
            for (const auto& entry : juce::RangedDirectoryIterator (work.getChildFile (folder), false))
                for (const auto& [id, contents] : chunksOf (entry.getFile()))
                    EXPECT_EQ (std::find_if (chunks.begin(), chunks.end(), [&] (const auto& c) { return c.first == id; }), chunks.end())
                        << folder << " kept " << id;
    }
}

TEST_F (RenderBatchTests, FlacTagsAreKeptInFlacOutput)
{
    // writeInput returns the FLAC it wrote, which is then tagged in place.
    const auto input = writeInput ("song.flac", 2, 44100.0, 16, 0.05);
    addFlacTags (input, { "ARTIST=Someone", "TITLE=Song one" });

    const auto kept = run ({ "-o", "kept/", "song.flac" });
    ASSERT_EQ (kept.exitCode, 0) << kept.err;
    EXPECT_TRUE (kept.out.contains ("metadata kept")) << kept.out;

    // --info must list the Vorbis comments of the kept output.
    const auto info = run ({ "--info", "kept/song.flac" });
    EXPECT_TRUE (info.out.contains ("ARTIST=Someone") && info.out.contains ("TITLE=Song one")) << info.out;

    // Both runs write into dropped/: one as FLAC without metadata, and one converted to WAV.
    for (const auto* option : { "--no-metadata", "--format=wav" })
    {
        const auto dropped = run ({ "-o", "dropped/", "--force", option, "song.flac" });
        ASSERT_EQ (dropped.exitCode, 0) << dropped.err;
        EXPECT_TRUE (dropped.out.contains ("metadata dropped")) << dropped.out;
    }

    // Neither the FLAC nor the WAV output may show the artist tag.
    const auto droppedInfo = run ({ "--info", "dropped/song.flac", "dropped/song.wav" });
    EXPECT_FALSE (droppedInfo.out.contains ("ARTIST")) << droppedInfo.out;
}

TEST_F (RenderBatchTests, ParallelJobsWriteTheSameBytesAsOne)
{
    writeInput ("a.wav", 2, 44100.0, 24, 0.3);
    writeInput ("b.flac", 1, 48000.0, 16, 0.2);
    writeInput ("c.aiff", 2, 96000.0, 16, 0.25);
    writeInput ("d.wav", 1, 22050.0, 16, 0.1);
    const juce::StringArray inputs { "a.wav", "b.flac", "c.aiff", "d.wav" };

    // 16 bits, so the dither that is seeded per output is in the bytes too.
    for (const auto& jobs : { juce::StringArray { "-j", "1" }, juce::StringArray { "-j2" }, juce::StringArray { "--jobs=3" } })
    {
        auto arguments = jobs;
        // The output folder is named for the digits of the job option: "-j 1" gives j1/, "-j2"
        // gives j2/ and "--jobs=3" gives j3/.
        arguments.addArray ({ "--bits", "16", "--drive", "9", "-o", "j" + jobs.joinIntoString ("").retainCharacters ("0123456789") + "/" });
        arguments.addArray (inputs);
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        // One summary line per file, in the order given.
        const auto lines = juce::StringArray::fromLines (result.out.trim());
        // Exactly one line per input, and line i must name input i, whatever order the jobs
        // finished in.
        ASSERT_EQ (lines.size(), inputs.size());

        for (int i = 0; i < inputs.size(); ++i)
            EXPECT_TRUE (lines[i].contains (inputs[i])) << lines[i];
    }

    const auto serial = folderContents (work.getChildFile ("j1"));
    ASSERT_EQ (serial.size(), 4u);
    // Identical contents to j1/ show that parallel jobs change neither the audio nor the dither
    // seeded for each output.
    EXPECT_EQ (folderContents (work.getChildFile ("j2")), serial);
    EXPECT_EQ (folderContents (work.getChildFile ("j3")), serial);

    // Zero, a word and a negative count are all usage errors with exit code 2.
    for (const auto* bad : { "0", "many", "-1" })
        EXPECT_EQ (run ({ "-j", bad, "a.wav" }).exitCode, 2) << bad;
}

TEST_F (RenderBatchTests, AFailingJobStopsTheBatchAndSaysWhatWasWritten)
{
    // The planner passes an input whose output name is too long for the file system;
    // only writing it fails.
    const auto longName = juce::String::repeatedString ("x", 246) + ".wav";
    // The long input name is 246 x's plus ".wav", 250 characters, within the usual 255-byte name
    // limit. Its output adds the 8 characters of the default suffix, making 258 and passing the
    // limit.
    writeInput ("first.wav", 2, 44100.0, 16, 1.0);
    writeInput (longName, 2, 44100.0, 16, 0.01);
    writeInput ("third.wav", 2, 44100.0, 16, 0.01);

    // It fails as soon as it starts, while the next one is being loaded, so that one
    // runs on; the third starts only if the first ends before the failure is seen.
    const auto result = run ({ "-j", "2", longName, "first.wav", "third.wav" });
    // Exit code 1 and a single line that lists the outputs written and those not written after
    // their labels.
    EXPECT_EQ (result.exitCode, 1);
    ASSERT_EQ (juce::StringArray::fromLines (result.err.trim()).size(), 1) << result.err;
    ASSERT_TRUE (result.err.contains ("; written: ") && result.err.contains ("; not written: ")) << result.err;

    const auto listed = [&] (const char* label) {
        // Takes the text after the label up to the next ";", splits it on commas and trims each
        // path.
        const auto list = result.err.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf (";", false, false);
        auto paths = juce::StringArray::fromTokens (list, ",", {});
        paths.trim();
        return paths;
    };

    const auto written = listed ("; written: ");
    const auto notWritten = listed ("; not written: ");
    // The default output sits beside the input, named for the input's stem with the suffix added.
    const auto failed = work.getChildFile (longName.upToLastOccurrenceOf (".", false, false) + "-morvane.wav");
    EXPECT_TRUE (written.contains (work.getChildFile ("first-morvane.wav").getFullPathName())) << result.err;
    EXPECT_TRUE (notWritten.contains (failed.getFullPathName())) << result.err;

    // What the message says is what is on the disk, and nothing half-written is left.
    for (const auto& path : written)
        EXPECT_TRUE (juce::File (path).existsAsFile()) << path;

    for (const auto& path : notWritten)
        EXPECT_FALSE (juce::File (path).exists()) << path;

    // first.wav lasts 1 s at 44100 Hz, so its complete render has 44100 frames.
    EXPECT_EQ (readAudio (work.getChildFile ("first-morvane.wav")).samples.getNumSamples(), 44100);
    // Files in the work folder must be the three inputs plus each written output and nothing else.
    EXPECT_EQ (work.getNumberOfChildFiles (juce::File::findFiles), 3 + written.size()) << "a temporary file was left";
}

TEST_F (RenderBatchTests, NamePatternsAndCollisions)
{
    writeInput ("take.wav", 2, 44100.0, 16, 0.02);
    writeInput ("room.wave", 1, 44100.0, 16, 0.02);

    struct Case
    {
        juce::StringArray arguments;
        const char* expectedName;
    };

    // {drive} prints with two decimals, so --drive 6 gives 6.00. The second pattern expects
    // channel "9 | 10" to print as 5 and --output -3 as -3.00. "{ext}-{name}" shows that a pattern
    // need not end in an extension.
    const Case cases[] {
        { { "--name", "{name}-{type}{drive}.{ext}", "--type", "N", "--drive", "6" }, "take-N6.00.wav" },
        { { "--name", "{name}_ch{channel}_{output}_{mix}_{oversample}.{ext}", "--channel", "9 | 10", "--output", "-3", "--mix", "50", "--oversample", "4x" },
          "take_ch5_-3.00_50.00_4x.wav" },
        { { "--name", "{name}.{ext}", "--format", "flac" }, "take.flac" },
        { { "--name", "{ext}-{name}" }, "wav-take" },
        { { "--name", "{name}-v2.flac" }, "take-v2.flac" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedName);
        auto arguments = c.arguments;
        // Every case renders take.wav into named/, with the pattern giving the file's name.
        arguments.addArray ({ "-o", "named/", "take.wav" });
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (work.getChildFile ("named").getChildFile (c.expectedName).existsAsFile()) << result.out;
    }

    // An extension in the pattern chooses the format, as an -o file name does.
    EXPECT_TRUE (readAudio (work.getChildFile ("named/take-v2.flac")).formatName.containsIgnoreCase ("FLAC"));

    // Beside the input by default, keeping the input's spelling of the extension.
    ASSERT_EQ (run ({ "room.wave" }).exitCode, 0);
    // With no -o, the output goes beside the input with the default suffix and keeps ".wave" as
    // the input spells it.
    EXPECT_TRUE (work.getChildFile ("room-morvane.wave").existsAsFile());

    // Taken after the successful runs, so the refused runs below must leave it unchanged.
    const auto before = folderContents (work);

    for (const auto& arguments : { juce::StringArray { "--name", "{type}.wav", "take.wav", "room.wave" },
                                   juce::StringArray { "--name", "{nmae}.wav", "take.wav" },
                                   juce::StringArray { "--name", "{name.wav", "take.wav" },
                                   juce::StringArray { "--name", "sub/{name}.wav", "take.wav" },
                                   juce::StringArray { "--name", "{name}.wav", "-o", "one.wav", "take.wav" },
                                   juce::StringArray { "--name", "{name}.mp3", "take.wav" },
                                   juce::StringArray { "--name", "{name}.flac", "--format", "wav", "take.wav" } })
    {
        // Each pattern is refused before anything is written, with exit code 2 and one line. The
        // cases are: a name shared by two inputs, a misspelled field, an unclosed brace, a
        // subfolder, a pattern alongside an -o file, an unknown extension, and an extension that
        // disagrees with --format.
        const auto result = run (arguments);
        EXPECT_EQ (result.exitCode, 2) << arguments.joinIntoString (" ");
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trim()).size(), 1) << result.err;
    }

    EXPECT_TRUE (run ({ "--name", "{type}.wav", "take.wav", "room.wave" }).err.contains ("two inputs would both be rendered to it"));
    EXPECT_EQ (folderContents (work), before);
}

TEST_F (RenderBatchTests, SkipExistingLeavesDoneOutputsAlone)
{
    writeInput ("a.wav", 2, 44100.0, 16, 0.02);
    writeInput ("b.wav", 2, 44100.0, 16, 0.02);
    const auto done = work.getChildFile ("out/a.wav");
    ASSERT_TRUE (done.getParentDirectory().createDirectory());
    // A text file stands in for an output rendered earlier, and only its text shows whether it was
    // overwritten.
    ASSERT_TRUE (done.replaceWithText ("rendered earlier"));

    // Without --skip-existing, the existing output is a failure, and the batch stops without
    // writing b.wav.
    EXPECT_EQ (run ({ "-o", "out/", "a.wav", "b.wav" }).exitCode, 1);
    EXPECT_FALSE (work.getChildFile ("out/b.wav").exists());

    const auto skipping = run ({ "--skip-existing", "-o", "out/", "a.wav", "b.wav" });
    ASSERT_EQ (skipping.exitCode, 0) << skipping.err;
    EXPECT_TRUE (skipping.out.contains (done.getFullPathName() + "  skipped (exists)")) << skipping.out;
    EXPECT_EQ (done.loadFileAsString(), "rendered earlier");
    // 0.02 s at 44100 Hz is 882 frames.
    EXPECT_EQ (readAudio (work.getChildFile ("out/b.wav")).samples.getNumSamples(), 882);

    // --force wins over --skip-existing, so the old text is replaced by an 882-frame render.
    const auto forced = run ({ "--skip-existing", "--force", "-o", "out/", "a.wav", "b.wav" });
    ASSERT_EQ (forced.exitCode, 0) << forced.err;
    EXPECT_FALSE (forced.out.contains ("skipped"));
    EXPECT_EQ (readAudio (done).samples.getNumSamples(), 882);
}

TEST_F (RenderBatchTests, DryRunWritesNothingAndVersionNamesBoth)
{
    writeInput ("a.wav", 2, 44100.0, 16, 0.02);
    writeInput ("b.flac", 1, 48000.0, 24, 0.02);
    const auto before = folderContents (work);

    // Planning options, including a state file to save, are given, yet the work folder must not
    // change.
    const auto dry = run ({ "--dry-run", "--type", "A", "--save-state", "s.state", "-o", "out/", "--bits", "16", "a.wav", "b.flac" });
    ASSERT_EQ (dry.exitCode, 0) << dry.err;
    EXPECT_EQ (folderContents (work), before);
    EXPECT_FALSE (work.getChildFile ("out").exists());

    // The plan lists each input with its output's format and bit depth, TPDF dither for the WAV,
    // the chosen type and the state file.
    for (const auto* expected : { "a.wav -> ", "out/a.wav  WAV 16-bit, TPDF dither", "b.flac -> ", "out/b.flac  FLAC 16-bit", "Type A", "s.state" })
        EXPECT_TRUE (dry.out.contains (expected)) << expected << "\n"
                                                  << dry.out;

    // A dry run checks as a real one does.
    EXPECT_EQ (run ({ "--dry-run", "missing.wav" }).exitCode, 1);

    // --version prints two lines: the tool's own line, then one naming the plug-in and the bundle
    // file it loads.
    const auto version = run ({ "--version" });
    ASSERT_EQ (version.exitCode, 0) << version.err;
    const auto lines = juce::StringArray::fromLines (version.out.trim());
    ASSERT_EQ (lines.size(), 2) << version.out;
    EXPECT_TRUE (lines[0].startsWith ("morvane-render "));
    EXPECT_TRUE (lines[1].contains ("Morvane Analog Console") && lines[1].contains (bundle.getFileName())) << lines[1];
}
