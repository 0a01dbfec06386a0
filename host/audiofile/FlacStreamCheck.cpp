/*
 * Wraps libFLAC's stream decoder in a Decoding object whose callbacks read from a
 * juce::InputStream and record what the stream holds. It records the stream information blocks,
 * the count of decoded samples, the first decoder error, the first frame that contradicts the
 * stream information, and Vorbis comments. check() decodes to the end and turns these records into
 * one message, tested in a fixed order. readComments() decodes the metadata only. Each Decoding is
 * used once and deletes its decoder when destroyed.
 */
#include "FlacStreamCheck.h"

#include <FLAC/stream_decoder.h>

namespace
{
// Each Vorbis comment is cut to this many bytes before it becomes text.
constexpr int longestComment = 200;

/** libFLAC's decoder over a juce::InputStream, remembering what it saw. */
class Decoding
{
public:
    Decoding (juce::InputStream& streamToRead, bool wantComments)
        : stream (streamToRead), decoder (FLAC__stream_decoder_new())
    {
        // Without a decoder, initialised stays false and decodeAll() reports that it cannot start.
        if (decoder == nullptr)
            return;

        // With MD5 checking on, the decoder's finish call reports a signature mismatch.
        FLAC__stream_decoder_set_md5_checking (decoder, true);

        // Vorbis comments are delivered only when asked for; the stream information needs no
        // request.
        if (wantComments)
            FLAC__stream_decoder_set_metadata_respond (decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);

        stream.setPosition (0);
        // this is passed as the client data that of() casts back in each callback.
        initialised = FLAC__stream_decoder_init_stream (decoder, readBytes, seek, tell, length, isAtEnd,
                                                        takeFrame, takeMetadata, takeError, this)
                      == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    }

    ~Decoding()
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    juce::Result decodeAll()
    {
        if (! initialised)
            return juce::Result::fail ("cannot start a FLAC decoder");

        const auto decoded = FLAC__stream_decoder_process_until_end_of_stream (decoder);
        const auto state = FLAC__stream_decoder_get_state (decoder);

        // Structural findings come first and the decoder's own end state later, so the message
        // names the cause rather than its effect.
        if (streamInfoCount > 1)
            return juce::Result::fail ("damaged: it has " + juce::String (streamInfoCount) + " FLAC stream information blocks");

        if (contradiction.isNotEmpty())
            return juce::Result::fail (contradiction);

        // A stream cut short loses its sync at the cut, so the count says more.
        if (totalSamples > 0 && samplesDecoded < totalSamples)
            return juce::Result::fail ("truncated: its stream says " + juce::String (totalSamples) + " samples but " + juce::String (samplesDecoded) + " decode");

        if (firstError.isNotEmpty())
            return juce::Result::fail ("damaged: the FLAC decoder reports " + firstError + " near sample " + juce::String (samplesDecoded));

        if (! decoded || state != FLAC__STREAM_DECODER_END_OF_STREAM)
            return juce::Result::fail ("damaged: the FLAC decoder stopped (" + juce::String (FLAC__StreamDecoderStateString[state]) + ")");

        if (! sawStreamInfo)
            return juce::Result::fail ("damaged: it has no FLAC stream information");

        if (totalSamples > 0 && samplesDecoded > totalSamples)
            return juce::Result::fail ("damaged: its stream says " + juce::String (totalSamples) + " samples but " + juce::String (samplesDecoded) + " decode");

        // The MD5 check comes last and runs only after decoding has reached the end.
        if (! FLAC__stream_decoder_finish (decoder))
            return juce::Result::fail ("damaged: the audio does not match the stream's MD5 signature");

        return juce::Result::ok();
    }

    juce::StringArray readComments()
    {
        // Only the metadata is decoded, and the frames are never touched.
        if (initialised)
            FLAC__stream_decoder_process_until_end_of_metadata (decoder);

        return comments;
    }

private:
    static Decoding& of (void* clientData) { return *static_cast<Decoding*> (clientData); }

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* clientData)
    {
        // Each read is capped at 1 MiB so the length fits in an int. A read of 0 bytes tells
        // libFLAC the stream has ended.
        const auto numRead = of (clientData).stream.read (buffer, (int) juce::jmin (*bytes, (size_t) 1 << 20));
        *bytes = (size_t) juce::jmax (0, numRead);
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* clientData)
    {
        return of (clientData).stream.setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                         : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* clientData)
    {
        *offset = (FLAC__uint64) of (clientData).stream.getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* streamLength, void* clientData)
    {
        *streamLength = (FLAC__uint64) of (clientData).stream.getTotalLength();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool isAtEnd (const FLAC__StreamDecoder*, void* clientData)
    {
        return of (clientData).stream.isExhausted();
    }

    // Only the frame header is checked; the decoded samples themselves are ignored.
    static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                     const FLAC__int32* const[], void* clientData)
    {
        auto& self = of (clientData);
        const auto& header = frame->header;
        const auto& info = self.streamInfo;

        // A reference decoder stops here too: the reader would follow the stream
        // information and drop channels or misread levels and the rate.
        const auto mismatch = [&] (const char* what, juce::uint32 inFrame, juce::uint32 inStreamInfo) {
            // Only the first contradiction is kept, and it stops decoding through the ABORT
            // status.
            if (self.contradiction.isEmpty() && inFrame != inStreamInfo)
                self.contradiction = "damaged: its frame at sample " + juce::String (self.samplesDecoded) + " gives " + what + " "
                                     + juce::String (inFrame) + " but its stream information gives " + juce::String (inStreamInfo);
        };

        mismatch ("a channel count of", header.channels, info.channels);
        mismatch ("a sample size of", header.bits_per_sample, info.bits_per_sample);
        mismatch ("a sample rate of", header.sample_rate, info.sample_rate);

        // blocksize is counted per channel, in the same units as the stream information's total.
        self.samplesDecoded += header.blocksize;
        return self.contradiction.isEmpty() ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* clientData)
    {
        auto& self = of (clientData);

        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        {
            self.sawStreamInfo = true;
            // Every stream information block is counted, and the last one decoded is the one kept.
            ++self.streamInfoCount;
            self.streamInfo = metadata->data.stream_info;
            self.totalSamples = (juce::int64) metadata->data.stream_info.total_samples;
        }
        else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
        {
            const auto& vorbis = metadata->data.vorbis_comment;

            for (FLAC__uint32 i = 0; i < vorbis.num_comments; ++i)
                self.comments.add (juce::String::fromUTF8 (reinterpret_cast<const char*> (vorbis.comments[i].entry),
                                                           (int) juce::jmin (vorbis.comments[i].length, (FLAC__uint32) longestComment)));
        }
    }

    static void takeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* clientData)
    {
        auto& self = of (clientData);

        // Only the first error is kept, reduced to lower-case words, e.g. the lost-sync status
        // becomes "lost sync".
        if (self.firstError.isEmpty())
            self.firstError = juce::String (FLAC__StreamDecoderErrorStatusString[status]).fromFirstOccurrenceOf ("FLAC__STREAM_DECODER_ERROR_STATUS_", false, false).replaceCharacter ('_', ' ').toLowerCase();
    }

    juce::InputStream& stream;
    FLAC__StreamDecoder* const decoder;
    bool initialised = false, sawStreamInfo = false;
    int streamInfoCount = 0;
    FLAC__StreamMetadata_StreamInfo streamInfo {};
    juce::int64 totalSamples = 0, samplesDecoded = 0;
    juce::String firstError, contradiction;
    juce::StringArray comments;
};
}

juce::Result FlacStreamCheck::check (juce::InputStream& stream)
{
    // The temporary Decoding lives until the end of the statement, so its decoder is deleted once
    // the result is made.
    return Decoding (stream, false).decodeAll();
}

juce::StringArray FlacStreamCheck::readComments (juce::InputStream& stream)
{
    return Decoding (stream, true).readComments();
}
