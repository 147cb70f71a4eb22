#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace juce
{
class SamplerSoundLog;
}

/** The audio a project keeps of one sample file: exactly what its sound plays (at
    most the first ten seconds and two channels), encoded once when the sound is
    made, so that every save copies the record as it is.

    The audio is held as an audio file in memory: FLAC when it is integer PCM of 16
    or 24 bits, 32-bit float WAV otherwise, or instead the sample file itself (an
    MP3, say) where that is smaller and decodes to the same sound. A sound decoded
    from a kept sample is identical to the sound decoded from its file.

    A record holds, little-endian: the size of the rest (4 bytes), the path (size,
    UTF-8), the form (1 byte), the name of the audio format (size, text), the
    channel count, the number of frames that play, the sample rate (a double),
    the CRC-32 of the encoded audio, and the encoded audio itself.
*/
class KeptSample : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<KeptSample>;

    /** How the audio is held. */
    enum class Form : juce::uint8
    {
        integerFlac = 0, // FLAC of the sound's 16 or 24-bit samples, frames that play and four more
        floatWav = 1,    // 32-bit float WAV of the same frames
        sampleFile = 2   // the sample file's own bytes
    };

    /** The longest a sound plays, in seconds of its own rate. */
    static constexpr double longestSampleSeconds = 10.0;

    /** The highest sample rate kept, which bounds what a kept sample may make a sound allocate. */
    static constexpr double highestSampleRate = 768000.0;

    /** Keeps the audio of a sound just decoded from this file by a reader of this format;
        null when the sound has no audio or a rate beyond the highest. */
    static Ptr Keep (const juce::String& path, const juce::SamplerSoundLog& sound, const juce::File& file,
                     const juce::String& fileFormatName, juce::AudioFormatManager& formats);

    /** The kept sample of a saved record (the bytes are copied); null when its header is
        damaged or claims more than a sound may hold. */
    static Ptr FromRecord (const void* data, size_t size);

    /** A reader that gives the sound's audio as the file's reader did; null when the kept
        audio is damaged. */
    std::unique_ptr<juce::AudioFormatReader> CreateReader (juce::AudioFormatManager& formats) const;

    /** Writes the audio as a file into the folder, named after the listed file (with a
        suffix where that name is taken), that decodes to the same sound; returns the file,
        or none when it could not be written. */
    juce::File WriteInto (const juce::File& folder, juce::AudioFormatManager& formats) const;

    const juce::String& GetPath() const noexcept { return path; }
    Form GetForm() const noexcept { return form; }

    /** The bytes of the encoded audio, without the record's header. */
    size_t GetAudioSize() const noexcept { return record.getSize() - audioOffset; }

    /** The record as a state stores it. */
    const juce::MemoryBlock& GetRecord() const noexcept { return record; }

    /** True when these bytes are this record. */
    bool IsRecord (const void* data, size_t size) const;

private:
    KeptSample() = default;

    /** Reads a record's header into this object; false when it is damaged or out of bounds. */
    bool ReadHeader();

    bool DecodesTo (const juce::SamplerSoundLog& sound, juce::AudioFormatManager& formats) const;

    static Ptr Make (const juce::String& path, Form form, const juce::String& formatName, const juce::SamplerSoundLog& sound,
                     const void* audioFile, size_t audioFileSize);

    juce::MemoryBlock record;
    juce::String path;
    Form form = Form::floatWav;
    juce::String formatName;
    int numChannels = 0;
    int length = 0;
    double sampleRate = 0.0;
    juce::uint32 checksum = 0;
    size_t audioOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeptSample)
};
