#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <variant>

/** A stereo WAV or FLAC file, written under a hidden name beside its own and put in
    place only when it is complete: a failed or interrupted render leaves no part of
    a file behind, and an older file of that name stays until the new one replaces it. */
class AudioFileOutput
{
public:
    struct Format
    {
        double sampleRate = 48000.0;
        int bitsPerSample = 32; // 32 is floating point (WAV only)
        bool flac = false;
    };

    /** Opens the hidden file, or tells why the target cannot be written. */
    static std::variant<std::unique_ptr<AudioFileOutput>, juce::String> Open (const juce::File& target, const Format& format);

    bool Write (const juce::AudioBuffer<float>& audio, int numFrames);

    /** Completes the file and puts it in place; the reason when that fails. */
    std::optional<juce::String> Commit();

private:
    static constexpr int numChannels = 2;

    explicit AudioFileOutput (const juce::File& target);

    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
