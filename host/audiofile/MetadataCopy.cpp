/*
 * Copies an input's metadata into an output already written in its format. find works from the
 * input's layout: for FLAC it walks the metadata blocks itself so that only a comment block that
 * can be copied whole is taken, then notes whether it holds a comment. For WAV and AIFF it keeps
 * each chunk that is neither sound nor in writtenAnew. writeInto then either swaps the output's
 * comment block for the input's through libFLAC's chain API, or rebuilds the output in a hidden
 * temporary file with the kept chunks before its sound chunk, replacing the output only on
 * success. find sets source, type, chunks and hasVorbisComments, and both paths run on them.
 */
#include "MetadataCopy.h"

#include <FLAC/metadata.h>

namespace
{
// Besides the sound's own chunks, these the writer makes itself, or they only pad.
const juce::StringArray writtenAnew { "fact", "JUNK", "junk", "PAD ", "FLLR" };

// Lets a unique_ptr free blocks that libFLAC allocated, using libFLAC's own delete call rather
// than delete.
struct TagsDeleter
{
    void operator() (FLAC__StreamMetadata* block) const noexcept { FLAC__metadata_object_delete (block); }
};

using Tags = std::unique_ptr<FLAC__StreamMetadata, TagsDeleter>;

// Returns an empty pointer when libFLAC cannot read the file or finds no Vorbis comment block;
// otherwise it owns the block that FLAC__metadata_get_tags allocated.
Tags readTags (const juce::File& file)
{
    FLAC__StreamMetadata* block = nullptr;

    if (! FLAC__metadata_get_tags (file.getFullPathName().toRawUTF8(), &block))
        return {};

    return Tags (block);
}

// The chain and iterator deleters pair libFLAC's constructors with their delete calls, so every
// return path of copyVorbisComments frees both.
struct ChainDeleter
{
    void operator() (FLAC__Metadata_Chain* chain) const noexcept { FLAC__metadata_chain_delete (chain); }
};

struct IteratorDeleter
{
    void operator() (FLAC__Metadata_Iterator* iterator) const noexcept { FLAC__metadata_iterator_delete (iterator); }
};

/** Fails, saying why, when a FLAC stream's Vorbis comments cannot be copied whole:
    libFLAC reads a damaged block as far as it makes sense and would write that part
    as if it were the whole. */
juce::Result checkVorbisComments (juce::InputStream& stream, juce::int64 flacStart)
{
    // mostBlocks caps the walk so a file whose last-block flag never appears cannot loop without
    // end; 4 is the FLAC metadata type of a Vorbis comment block.
    constexpr int vorbisComment = 4, mostBlocks = 1000;
    int numFound = 0;
    // Skips the four bytes at flacStart, the FLAC stream marker, so the first read is a block
    // header.
    stream.setPosition (flacStart + 4);

    for (int block = 0; block < mostBlocks && ! stream.isExhausted(); ++block)
    {
        // The top bit of the header marks the last metadata block and the low seven bits give its
        // type. The next three bytes are the body length, big-endian: bytes 00 01 0A give 266.
        const auto header = (juce::uint8) stream.readByte();
        juce::uint8 size[3] {};
        stream.read (size, 3);
        const auto length = (juce::int64) ((size[0] << 16) | (size[1] << 8) | size[2]);
        const auto end = stream.getPosition() + length;

        if ((header & 0x7f) == vorbisComment)
        {
            // Each field must fit what is left of the block, and the count must be met.
            const auto fits = [&] (juce::int64 bytes) { return bytes >= 0 && stream.getPosition() + bytes <= end; };
            // Vorbis comment lengths are little-endian 32-bit, as readInt reads them. Going
            // through uint32 makes a field with its top bit set a large length that fits rejects,
            // not a negative one.
            const auto vendorLength = (juce::int64) (juce::uint32) stream.readInt();

            // The extra 4 reserves room for the comment count that follows the vendor string.
            if (! fits (vendorLength + 4) || ! stream.setPosition (stream.getPosition() + vendorLength))
                return juce::Result::fail ("its Vorbis comment block is malformed");

            // The count needs no check of its own: a huge count in a short block fails at the
            // first entry that does not fit.
            const auto count = (juce::uint32) stream.readInt();

            // Only the first block is copied; an empty one after it loses nothing.
            if (++numFound > 1 && count > 0)
                return juce::Result::fail ("it has two Vorbis comment blocks");

            for (juce::uint32 i = 0; i < count; ++i)
            {
                if (! fits (4))
                    return juce::Result::fail ("its Vorbis comment block is malformed");

                const auto entryLength = (juce::int64) (juce::uint32) stream.readInt();

                if (! fits (entryLength))
                    return juce::Result::fail ("its Vorbis comment block is malformed");

                stream.setPosition (stream.getPosition() + entryLength);
            }

            // The block must be used up exactly, so bytes left after the last comment also count
            // as malformed.
            if (stream.getPosition() != end)
                return juce::Result::fail ("its Vorbis comment block is malformed");
        }

        // Stops after the block flagged last, or when seeking to the next block fails. Running out
        // of stream or reaching mostBlocks also ends the walk with ok.
        if ((header & 0x80) != 0 || ! stream.setPosition (end))
            break;
    }

    return juce::Result::ok();
}

// WAV sizes are little-endian and AIFF's are big-endian. The cast to int keeps the bit pattern of
// sizes above 2^31.
void writeSize (juce::OutputStream& stream, juce::uint32 size, bool bigEndian)
{
    if (bigEndian)
        stream.writeIntBigEndian ((int) size);
    else
        stream.writeInt ((int) size);
}
}

MetadataCopy MetadataCopy::find (const juce::File& input, const AudioFileLayout& layout)
{
    MetadataCopy copy;
    copy.source = input;
    copy.type = layout.type;

    if (layout.type == AudioFileType (AudioFileType::Kind::flac))
    {
        juce::FileInputStream stream (input);

        // A FLAC input that cannot be opened gives an empty copy with no drop reason.
        if (! stream.openedOk())
            return copy;

        // On a failed check the reason is kept and hasVorbisComments stays false, so writeInto
        // copies nothing.
        if (const auto checked = checkVorbisComments (stream, layout.flacStart); checked.failed())
        {
            copy.dropReason = checked.getErrorMessage();
            return copy;
        }

        const auto tags = readTags (input);
        // A comment block that exists but holds no comment counts as nothing to copy.
        copy.hasVorbisComments = tags != nullptr && tags->data.vorbis_comment.num_comments > 0;
        return copy;
    }

    // Kept chunks stay in the input's order and keep their offsets into the input, which
    // copyChunks seeks to later.
    for (const auto& chunk : layout.chunks)
        if (! AudioFileLayout::isSoundChunk (chunk.id) && ! writtenAnew.contains (chunk.id))
            copy.chunks.push_back (chunk);

    return copy;
}

juce::Result MetadataCopy::writeInto (const juce::File& written) const
{
    if (isEmpty())
        return juce::Result::ok();

    // A FLAC copy with comments replaces the output's tags. Any other non-empty copy has chunks to
    // splice.
    return hasVorbisComments ? copyVorbisComments (written) : spliceChunks (written);
}

juce::Result MetadataCopy::spliceChunks (const juce::File& written) const
{
    juce::FileInputStream audio (written), input (source);

    if (! audio.openedOk() || ! input.openedOk())
        return juce::Result::fail ("cannot read it back to add the metadata");

    AudioFileLayout layout;
    // Reads the written file's own layout to find its sound chunk. The type must match the input's
    // so that chunk ids and byte order agree.
    const auto readBack = AudioFileLayout::read (audio, layout);
    // AIFF names its sound chunk SSND; WAV and RF64 name it data.
    const auto soundId = isAiff() ? "SSND" : "data";
    const auto sound = std::find_if (layout.chunks.begin(), layout.chunks.end(), [&] (const auto& c) { return c.id == soundId; });

    if (readBack.failed() || layout.type != type || sound == layout.chunks.end())
        return juce::Result::fail ("the written file cannot take the metadata");

    // The temporary file sits hidden beside the output, and the output is replaced only after
    // writeSpliced succeeds, so a failure leaves it as it was written.
    juce::TemporaryFile spliced (written, juce::TemporaryFile::useHiddenFile);

    if (const auto result = writeSpliced (spliced.getFile(), audio, input, layout, *sound); result.failed())
        return result;

    if (! spliced.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write the metadata");

    return juce::Result::ok();
}

juce::Result MetadataCopy::writeSpliced (const juce::File& target, juce::InputStream& audio, juce::InputStream& input,
                                         const AudioFileLayout& layout, const AudioFileLayout::Chunk& sound) const
{
    juce::FileOutputStream out (target);

    if (! out.openedOk())
        return juce::Result::fail ("cannot write the metadata");

    // The chunks go before the sound, where a reader that stops early still finds them.
    audio.setPosition (0);
    // Copies the written file up to the sound chunk's header: its own header chunks, which come
    // first.
    out.writeFromInputStream (audio, sound.headerOffset);

    if (const auto result = copyChunks (out, input); result.failed())
        return result;

    audio.setPosition (sound.headerOffset);
    // -1 copies to the end: the sound chunk and anything after it.
    out.writeFromInputStream (audio, -1);
    out.flush();

    const auto total = out.getPosition();
    // A WAV whose first chunk is ds64 is RF64, which keeps its 64-bit container size at the start
    // of ds64's body.
    const auto isRf64 = ! isAiff() && layout.chunks.front().id == "ds64";

    // A plain 32-bit size field cannot hold more than 0xffffffff. For example, a WAV of 4 GiB plus
    // 100 bytes fails here.
    if (! isRf64 && total - 8 > (juce::int64) 0xffffffff)
        return juce::Result::fail ("the metadata would make it too large for its format");

    // The container's size: in the header, or for RF64 in its ds64 chunk.
    out.setPosition (isRf64 ? layout.chunks.front().bodyOffset : 4);

    if (isRf64)
        out.writeInt64 (total - 8);
    else
        writeSize (out, (juce::uint32) (total - 8), isAiff());

    out.flush();

    // The writes above are not checked one by one; the stream's status after the last flush
    // catches any failure.
    if (out.getStatus().failed())
        return juce::Result::fail ("cannot write the metadata (is the disk full?)");

    return juce::Result::ok();
}

juce::Result MetadataCopy::copyChunks (juce::OutputStream& out, juce::InputStream& input) const
{
    for (const auto& chunk : chunks)
    {
        // The id is always written as four bytes, taken as the input gave it.
        out.write (chunk.id.toRawUTF8(), 4);
        // The size written excludes the pad byte added below, as both formats require.
        writeSize (out, (juce::uint32) chunk.size, isAiff());
        input.setPosition (chunk.bodyOffset);

        if (out.writeFromInputStream (input, chunk.size) != chunk.size)
            return juce::Result::fail ("cannot copy the input's '" + chunk.id + "' chunk");

        // Odd bodies get one zero pad byte so the next chunk starts on an even offset. A 5-byte
        // chunk takes 8 + 5 + 1 = 14 bytes.
        if ((chunk.size & 1) != 0)
            out.writeByte (0);
    }

    return juce::Result::ok();
}

bool MetadataCopy::isAiff() const
{
    return type == AudioFileType (AudioFileType::Kind::aiff);
}

juce::Result MetadataCopy::copyVorbisComments (const juce::File& written) const
{
    // The tags are read again from the source, since find kept only whether they exist.
    const auto tags = readTags (source);
    const std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain (FLAC__metadata_chain_new());
    const std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> iterator (FLAC__metadata_iterator_new());

    if (tags == nullptr || chain == nullptr || iterator == nullptr)
        return juce::Result::fail ("cannot read the input's tags again");

    if (! FLAC__metadata_chain_read (chain.get(), written.getFullPathName().toRawUTF8()))
        return juce::Result::fail ("cannot read it back to add the tags");

    // The encoder's own comment block goes; the input's takes its place after STREAMINFO.
    FLAC__metadata_iterator_init (iterator.get(), chain.get());

    // next first moves past STREAMINFO. Deleting with true leaves padding of the same size in the
    // block's place.
    while (FLAC__metadata_iterator_next (iterator.get()))
        if (FLAC__metadata_iterator_get_block_type (iterator.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            FLAC__metadata_iterator_delete_block (iterator.get(), true);

    // Re-initialising points the iterator at STREAMINFO, so the inserted block becomes the second
    // one.
    FLAC__metadata_iterator_init (iterator.get(), chain.get());
    // The chain takes ownership of an inserted block, while tags stays owned by its unique_ptr, so
    // a clone is inserted.
    auto* const copy = FLAC__metadata_object_clone (tags.get());

    if (copy == nullptr || ! FLAC__metadata_iterator_insert_block_after (iterator.get(), copy))
    {
        // A block that failed to go in still belongs to the caller, so it is freed here.
        if (copy != nullptr)
            FLAC__metadata_object_delete (copy);

        return juce::Result::fail ("cannot add the tags");
    }

    // Moves all padding, including what the deleted blocks left, to the end as one block, so the
    // new comments can often fit the existing metadata area.
    FLAC__metadata_chain_sort_padding (chain.get());

    // use_padding true lets the write grow or shrink into the padding instead of rewriting the
    // audio; false does not keep the file's stats.
    if (! FLAC__metadata_chain_write (chain.get(), true, false))
        return juce::Result::fail (juce::String ("cannot write the tags (")
                                   + FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status (chain.get())] + ")");

    return juce::Result::ok();
}
