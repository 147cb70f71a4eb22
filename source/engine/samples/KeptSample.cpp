/*
 * Turns a decoded sound into a self-describing byte record: a little-endian header (length prefix,
 * path, form, format name, channels, frames, sample rate, CRC-32) followed by encoded audio. Keep
 * tries an integer FLAC at the smallest depth that holds the samples exactly, falls back to a
 * 32-bit WAV, and uses the sample file's own bytes when they are smaller and still decode to the
 * same samples. Make writes a record and reads its header back, FromRecord takes a stored one, and
 * both go through ReadHeader. CreateReader checks the checksum and the decoded stream against the
 * header before a sound is made from it, and WriteInto turns a record back into a file in a
 * folder.
 */
#include "KeptSample.h"

#include "SampleFileLookup.h"
#include "engine/voice/SamplerLog.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
    constexpr int flacQuality = 5; // libFLAC's own default level
    // The conversion to integers goes through two buffers of this many frames, so a whole integer
    // copy of the audio is never made.
    constexpr int framesPerChunk = 8192;

    /** zlib's CRC-32 of the encoded audio: it finds damage, it does not guard against forgery. */
    juce::uint32 ChecksumOf (const void* data, size_t size)
    {
        // The checksum covers only the encoded audio bytes; the header is checked by ReadHeader's
        // own tests instead.
        return (juce::uint32) crc32_z (0, static_cast<const Bytef*> (data), size);
    }

    /** The smallest integer sample size (16 or 24 bits) whose values the audio holds
        exactly, as JUCE's readers give integer PCM; 0 when there is none. */
    int IntegerBitDepth (const juce::AudioBuffer<float>& audio)
    {
        // The depth only ever widens: once a sample needs 24 bits, every later sample is tested at
        // 24. Samples that passed at 16 bits also pass at 24.
        auto bits = 16;

        const auto holds = [] (float value, int depth)
        {
            const auto scaled = (double) value * (double) (1 << (depth - 1));
            // Example at 16 bits: 0.5 scales to 16384, an exact integer in range, so it holds. 1.0
            // scales to 32768, which is past the top at 16 bits and at 24 bits, so the result is
            // 0.
            return juce::exactlyEqual (scaled, std::nearbyint (scaled)) && scaled >= -(double) (1 << (depth - 1)) && scaled < (double) (1 << (depth - 1));
        };

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto* samples = audio.getReadPointer (channel);

            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                if (holds (samples[i], bits))
                    continue;

                // Either 24 bits are already in use, or the sample is not exact even at 24 bits,
                // so no integer depth holds the audio.
                if (bits == 24 || ! holds (samples[i], 24))
                    return 0;

                bits = 24;
            }
        }

        return bits;
    }

    /** Runs the writer of a format over a new block; the block when the writer took all. */
    template <typename Writing>
    std::optional<juce::MemoryBlock> Encode (juce::AudioFormat& format, double sampleRate, int numChannels, int bits, Writing&& write)
    {
        juce::MemoryBlock encoded;
        // The unique_ptr frees the stream if no writer is made. Once a writer exists, the release
        // below hands the stream to it.
        auto stream = std::make_unique<juce::MemoryOutputStream> (encoded, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned) numChannels, bits, {}, flacQuality));

        if (writer == nullptr)
            return {};

        stream.release();

        if (! write (*writer))
            return {};

        // Destroying the writer lets it finish its output before the block is returned.
        writer.reset();
        return encoded;
    }

    std::optional<juce::MemoryBlock> EncodeFlac (const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
    {
        juce::FlacAudioFormat flac;

        return Encode (flac, sampleRate, audio.getNumChannels(), bits, [&audio] (juce::AudioFormatWriter& writer)
        {
            // JUCE's writers take integers at full 32-bit scale, as its readers give them.
            juce::HeapBlock<int> left (framesPerChunk), right (framesPerChunk);
            // The writer takes a null-terminated array of channel pointers; for mono the second
            // entry is null and ends the list.
            const int* channels[] { left.get(), audio.getNumChannels() > 1 ? right.get() : nullptr, nullptr };

            for (int start = 0; start < audio.getNumSamples(); start += framesPerChunk)
            {
                const auto count = juce::jmin (framesPerChunk, audio.getNumSamples() - start);

                for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                    for (int i = 0; i < count; ++i)
                        (channel == 0 ? left : right)[i] = (int) ((double) audio.getSample (channel, start + i) * 2147483648.0);

                if (! writer.write (channels, count))
                    return false;
            }

            return true;
        });
    }

    std::optional<juce::MemoryBlock> EncodeFloatWav (const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        juce::WavAudioFormat wav;

        return Encode (wav, sampleRate, audio.getNumChannels(), 32, [&audio] (juce::AudioFormatWriter& writer)
                       { return writer.writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()); });
    }

    bool IsSameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        // The comparison is bitwise, so 0.0 and -0.0 count as different samples.
        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), (size_t) a.getNumSamples() * sizeof (float)) != 0)
                return false;

        return true;
    }

    juce::AudioFormat* FormatNamed (juce::AudioFormatManager& formats, const juce::String& name)
    {
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            if (formats.getKnownFormat (i)->getFormatName() == name)
                return formats.getKnownFormat (i);

        return nullptr;
    }

    /** The frames a sound of this rate and length plays: the cap as the sound computes it. */
    juce::int64 LongestLength (double sampleRate)
    {
        // The cast truncates to whole frames. Keep, ReadHeader and WriteInto all use this same
        // product, so a sound exactly at the cap is accepted everywhere.
        return (juce::int64) (sampleRate * KeptSample::longestSampleSeconds);
    }

    /** Gives the audio of a kept file in memory as the sample file's reader gave it: the
        same samples, but only as long as the sound played. */
    class KeptAudioReader : public juce::AudioFormatReader
    {
    public:
        KeptAudioReader (std::unique_ptr<juce::AudioFormatReader> source, int framesThatPlay)
            : AudioFormatReader (nullptr, source->getFormatName()),
              inner (std::move (source))
        {
            sampleRate = inner->sampleRate;
            bitsPerSample = inner->bitsPerSample;
            numChannels = inner->numChannels;
            usesFloatingPointData = inner->usesFloatingPointData;
            // This is the length that played, not the stream's own length. The stream may run
            // longer after a cut, and CreateReader has checked that it is at least this long.
            lengthInSamples = framesThatPlay;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples) override
        {
            // Reads go straight to the decoded stream and are not limited to the shortened length,
            // so frames past the cut can still be read.
            return inner->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> inner;
    };

    /** Reads the little-endian fields of a record, never beyond its end. */
    class FieldReader
    {
    public:
        FieldReader (const void* data, size_t size) : bytes (static_cast<const char*> (data)), end (size) {}

        bool Read (void* destination, size_t size)
        {
            // Written as a subtraction rather than position + size so it cannot overflow; position
            // never passes end.
            if (size > end - position)
                return false;

            std::memcpy (destination, bytes + position, size);
            position += size;
            return true;
        }

        template <typename Value>
        bool Read (Value& value)
        {
            if (! Read (&value, sizeof (Value)))
                return false;

            // Fields are stored little-endian and are swapped only on big-endian hosts.
            value = juce::ByteOrder::swapIfBigEndian (value);
            return true;
        }

        bool ReadText (juce::String& text)
        {
            juce::uint32 size = 0;

            // The text's size is checked against the bytes left before it is used, so a damaged
            // size fails here instead of reading past the record.
            if (! Read (size) || size > end - position)
                return false;

            text = juce::String::fromUTF8 (bytes + position, (int) size);
            position += size;
            return true;
        }

        size_t Position() const noexcept { return position; }

    private:
        const char* bytes;
        size_t end;
        size_t position = 0;
    };

    void WriteText (juce::MemoryOutputStream& out, const juce::String& text)
    {
        const auto size = text.getNumBytesAsUTF8();
        // A 4-byte byte count followed by the UTF-8 bytes with no terminator, which is exactly
        // what ReadText expects.
        out.writeInt ((int) size);
        out.write (text.toRawUTF8(), size);
    }
} // namespace

//==============================================================================
KeptSample::Ptr KeptSample::Keep (const juce::String& path, const juce::SamplerSoundLog& sound, const juce::File& file,
                                  const juce::String& fileFormatName, juce::AudioFormatManager& formats)
{
    // This is the same rate test ReadHeader applies, so a record made from an accepted sound can
    // also be read back.
    if (! sound.hasData() || ! (sound.sourceSampleRate > 0.0 && sound.sourceSampleRate <= highestSampleRate))
        return {};

    const auto& audio = *sound.sampleData;

    // The sample file itself where it is smaller and still holds what was decoded (an
    // MP3, a FLAC compressed harder, a float file of less than ten seconds).
    const auto fileIfSmaller = [&] (Ptr kept) -> Ptr
    {
        juce::MemoryBlock bytes;

        // The file's bytes are used only when the file is smaller than the encoded audio, loads,
        // and decodes to exactly the sound's samples; otherwise the encoded record stays.
        if (kept != nullptr && file.getSize() < (juce::int64) kept->GetAudioSize() && file.loadFileAsData (bytes))
            if (auto own = Make (path, Form::sampleFile, fileFormatName, sound, bytes.getData(), bytes.getSize()); own != nullptr && own->DecodesTo (sound, formats))
                return own;

        return kept;
    };

    // The FLAC is kept only if it decodes back to the same audio; failing that, the WAV below is
    // tried.
    if (const auto bits = IntegerBitDepth (audio); bits > 0)
        if (const auto flac = EncodeFlac (audio, sound.sourceSampleRate, bits))
            if (auto kept = Make (path, Form::integerFlac, juce::FlacAudioFormat().getFormatName(), sound, flac->getData(), flac->getSize());
                kept != nullptr && kept->DecodesTo (sound, formats))
                return fileIfSmaller (kept);

    // Reached when no integer depth holds the samples, or when the FLAC failed to encode or to
    // decode back to the same audio.
    if (const auto wav = EncodeFloatWav (audio, sound.sourceSampleRate))
        return fileIfSmaller (Make (path, Form::floatWav, juce::WavAudioFormat().getFormatName(), sound, wav->getData(), wav->getSize()));

    return {};
}

KeptSample::Ptr KeptSample::Make (const juce::String& path, Form form, const juce::String& formatName, const juce::SamplerSoundLog& sound,
                                  const void* audioFile, size_t audioFileSize)
{
    juce::ReferenceCountedObjectPtr<KeptSample> kept (new KeptSample());

    {
        juce::MemoryOutputStream out (kept->record, false);
        out.preallocate (audioFileSize + (size_t) path.getNumBytesAsUTF8() + 64);
        // A placeholder for the length prefix, which is filled in once the record's size is known.
        out.writeInt (0);
        WriteText (out, path);
        out.writeByte ((char) form);
        WriteText (out, formatName);
        out.writeInt (sound.sampleData->getNumChannels());
        out.writeInt (sound.length);
        out.writeDouble (sound.sourceSampleRate);
        out.writeInt ((int) ChecksumOf (audioFile, audioFileSize));
        out.write (audioFile, audioFileSize);
    }

    // The prefix counts the bytes after itself: a 1000-byte record stores 996. ReadHeader demands
    // exactly this, so a record that is cut short or padded is refused.
    const auto rest = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (kept->record.getSize() - 4));
    kept->record.copyFrom (&rest, 0, 4);

    // Reading the header back checks that the new record describes a sound a restore would accept.
    if (! kept->ReadHeader())
        return {};

    return kept;
}

KeptSample::Ptr KeptSample::FromRecord (const void* data, size_t size)
{
    juce::ReferenceCountedObjectPtr<KeptSample> kept (new KeptSample());
    // The bytes are copied, so the record does not depend on the caller's buffer.
    kept->record.replaceAll (data, size);

    if (! kept->ReadHeader())
        return {};

    return kept;
}

bool KeptSample::ReadHeader()
{
    FieldReader fields (record.getData(), record.getSize());
    juce::uint32 rest = 0;
    juce::uint8 formByte = 0;
    juce::int32 channels = 0, frames = 0;
    juce::uint64 rateBits = 0;

    if (! (fields.Read (rest) && rest == record.getSize() - 4 && fields.ReadText (path) && fields.Read (formByte)
           && fields.ReadText (formatName) && fields.Read (channels) && fields.Read (frames) && fields.Read (rateBits) && fields.Read (checksum)))
        return false;

    // The rate is stored as the raw bits of a double: they are swapped as a 64-bit integer, then
    // reinterpreted.
    std::memcpy (&sampleRate, &rateBits, sizeof (sampleRate));
    form = (Form) formByte;
    numChannels = channels;
    length = frames;
    // The audio starts right after the checksum and runs to the end of the record.
    audioOffset = fields.Position();

    // What a sound may hold: two channels of ten seconds at most, at a rate that bounds it.
    return formByte <= (juce::uint8) Form::sampleFile && path.isNotEmpty()
           && numChannels >= 1 && numChannels <= 2
           && sampleRate > 0.0 && sampleRate <= highestSampleRate
           && length >= 1 && length <= LongestLength (sampleRate);
}

bool KeptSample::IsRecord (const void* data, size_t size) const
{
    return size == record.getSize() && std::memcmp (data, record.getData(), size) == 0;
}

std::unique_ptr<juce::AudioFormatReader> KeptSample::CreateReader (juce::AudioFormatManager& formats) const
{
    const auto* audio = juce::addBytesToPointer (record.getData(), audioOffset);
    const auto audioSize = record.getSize() - audioOffset;
    auto* format = FormatNamed (formats, formatName);

    // An unknown format or a checksum mismatch gives null before any decoding starts; LoadFile
    // then forgets the kept audio and reads the file instead.
    if (format == nullptr || ChecksumOf (audio, audioSize) != checksum)
        return {};

    auto stream = std::make_unique<juce::MemoryInputStream> (audio, audioSize, false);
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.get(), false));

    if (reader == nullptr)
        return {};

    stream.release();

    // The decoded stream must agree with the header: the exact same rate, a channel count that
    // matches once capped at two, and at least as many frames as played.
    if (! juce::exactlyEqual (reader->sampleRate, sampleRate) || juce::jmin (2, (int) reader->numChannels) != numChannels || reader->lengthInSamples < length)
        return {};

    return std::make_unique<KeptAudioReader> (std::move (reader), length);
}

bool KeptSample::DecodesTo (const juce::SamplerSoundLog& sound, juce::AudioFormatManager& formats) const
{
    const auto reader = CreateReader (formats);

    if (reader == nullptr)
        return false;

    // Made as a restore makes it, so what is compared is what would play.
    const juce::SamplerSoundLog decoded (path, *reader, {}, 60, 0.0, 0.0, longestSampleSeconds);
    // The lengths and the samples must both match the sound that actually played.
    return decoded.hasData() && decoded.length == sound.length && IsSameAudio (*decoded.sampleData, *sound.sampleData);
}

juce::File KeptSample::WriteInto (const juce::File& folder, juce::AudioFormatManager& formats) const
{
    const auto listedName = juce::File::createLegalFileName (sample_file_lookup::FileNameOf (path));
    // The extension keeps its dot and its case: "kick.WAV" gives ".WAV" and the stem "kick"; a
    // name with no dot gives an empty extension.
    const auto listedExtension = listedName.contains (".") ? listedName.fromLastOccurrenceOf (".", true, false) : juce::String();
    const auto stem = listedName.dropLastCharacters (listedExtension.length());

    if (form == Form::sampleFile)
    {
        // The sample file's bytes are written back unchanged under the listed name, with a suffix
        // added when that name is already taken in the folder.
        const auto target = folder.getNonexistentChildFile (stem, listedExtension, true);
        return target.replaceWithData (juce::addBytesToPointer (record.getData(), audioOffset), record.getSize() - audioOffset) ? target : juce::File();
    }

    const auto reader = CreateReader (formats);

    // Integer audio goes into a file of the listed kind where that kind holds it.
    auto extension = listedExtension.toLowerCase();

    // The extension is compared in lower case. Float audio, and listed kinds outside this set, are
    // written as WAV.
    if (form == Form::floatWav || ! juce::StringArray { ".wav", ".aif", ".aiff", ".flac" }.contains (extension))
        extension = ".wav";

    auto* format = formats.findFormatForFileExtension (extension);

    if (reader == nullptr || format == nullptr)
        return {};

    // A sound cut at ten seconds plays four frames of what follows the cut: they go into
    // the file too, which is then cut at the same place.
    const auto frames = (juce::int64) length + (length == LongestLength (sampleRate) ? 4 : 0);
    const auto target = folder.getNonexistentChildFile (stem, extension, true);
    auto stream = target.createOutputStream();

    if (stream == nullptr)
        return {};

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, reader->numChannels,
                                                                              (int) reader->bitsPerSample, {}, flacQuality));

    if (writer == nullptr)
    {
        // The stream is closed before the empty file it created is deleted.
        stream.reset();
        target.deleteFile();
        return {};
    }

    stream.release();
    const auto written = writer->writeFromAudioReader (*reader, 0, frames);
    writer.reset();

    // A failed write leaves no partial file behind: the target is deleted and an empty File is
    // returned.
    if (! written)
    {
        target.deleteFile();
        return {};
    }

    return target;
}
