/*
 * Writes a stereo render into a hidden temporary file beside the target and moves it over the
 * target only on Commit. Open checks the target and its folder, opens a stream on the temporary
 * file and builds a FLAC or WAV writer that takes that stream over. The calls go Open, then Write
 * any number of times, then Commit once; Commit releases the writer, so Write must not follow it.
 */
#include "AudioFileOutput.h"

namespace
{
    // Passed as the writer's quality option index for FLAC; WAV is given 0.
    constexpr int flacCompressionLevel = 5; // flac's own default
} // namespace

AudioFileOutput::AudioFileOutput (const juce::File& target)
    : temporary (target, juce::TemporaryFile::useHiddenFile)
{
}

std::variant<std::unique_ptr<AudioFileOutput>, juce::String> AudioFileOutput::Open (const juce::File& target, const Format& format)
{
    // These checks come before anything is created, so the message names the real cause rather
    // than a failed stream.
    if (target.isDirectory())
        return juce::String ("is a folder");

    if (! target.getParentDirectory().isDirectory())
        return juce::String ("its folder does not exist");

    // The constructor is private, so make_unique cannot reach it and plain new is used here.
    std::unique_ptr<AudioFileOutput> output (new AudioFileOutput (target));
    // The stream writes the hidden temporary file, never the target itself.
    auto stream = std::make_unique<juce::FileOutputStream> (output->temporary.getFile());

    // Returning here destroys the output and its TemporaryFile, which deletes the temporary file.
    if (stream->failedToOpen())
        return "cannot be written: " + stream->getStatus().getErrorMessage();

    std::unique_ptr<juce::AudioFormat> audioFormat;

    if (format.flac)
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();

    // The writer owns the stream once it is made.
    output->writer.reset (audioFormat->createWriterFor (stream.get(), format.sampleRate, numChannels, format.bitsPerSample, {},
                                                        format.flac ? flacCompressionLevel : 0));

    // On failure the stream is still held by its unique_ptr and is freed on return.
    if (output->writer == nullptr)
        return juce::String ("cannot be written in this format");

    // Ownership is given up only once the writer exists and holds the stream; until then the
    // unique_ptr must keep it.
    stream.release();
    return output;
}

bool AudioFileOutput::Write (const juce::AudioBuffer<float>& audio, int numFrames)
{
    return writer->writeFromAudioSampleBuffer (audio, 0, numFrames);
}

std::optional<juce::String> AudioFileOutput::Commit()
{
    // Destroying the writer finishes and closes the file before it is moved; moving it first would
    // put an unfinished file in place.
    writer.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::String ("cannot be put in place");

    return {};
}
