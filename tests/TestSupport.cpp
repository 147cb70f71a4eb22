#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <new>

//==============================================================================
// Heap allocations are counted per thread, so a test can watch the thread that
// plays the role of the host's audio thread.
namespace
{
    thread_local int64_t allocationsOnThisThread = 0;

    void* CountedAllocation (std::size_t size)
    {
        ++allocationsOnThisThread;

        if (auto* memory = std::malloc (size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }
} // namespace

void* operator new (std::size_t size) { return CountedAllocation (size); }
void* operator new[] (std::size_t size) { return CountedAllocation (size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

namespace testing_support
{

AllocationCounter::AllocationCounter() : start (allocationsOnThisThread) {}
AllocationCounter::~AllocationCounter() = default;

int64_t AllocationCounter::count() const
{
    return allocationsOnThisThread - start;
}

//==============================================================================
TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("korvale-test", "", false))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

juce::File WriteTone (const juce::File& file, const Tone& tone)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    jassert (format != nullptr);

    const auto numFrames = (int) std::lround (tone.seconds * tone.sampleRate);
    juce::AudioBuffer<float> audio (tone.numChannels, numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto value = tone.level * (float) std::sin (juce::MathConstants<double>::twoPi * tone.frequency * i / tone.sampleRate);

        for (int channel = 0; channel < tone.numChannels; ++channel)
            audio.setSample (channel, i, value);
    }

    file.deleteFile();
    auto stream = file.createOutputStream();
    jassert (stream != nullptr);

    const auto bits = format->getPossibleBitDepths().contains (24) ? 24 : format->getPossibleBitDepths().getLast();
    const auto quality = format->getQualityOptions().isEmpty() ? 0 : format->getQualityOptions().size() - 1;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), tone.sampleRate, (unsigned) tone.numChannels, bits, {}, quality));
    jassert (writer != nullptr);
    stream.release(); // the writer owns the stream now

    writer->writeFromAudioSampleBuffer (audio, 0, numFrames);
    return file;
}

juce::File Mp3Fixture()
{
    return juce::File (KORVALE_FIXTURES_DIR).getChildFile ("tone440-mono-44k1.mp3");
}

float PeakLevel (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> Render (KorvaleZizozeVizuzuAudioProcessor& processor,
                                 const juce::MidiBuffer& firstBlockMidi,
                                 int numSamples,
                                 int blockSize,
                                 int numChannels)
{
    juce::AudioBuffer<float> output (numChannels, numSamples);
    output.clear();

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), numChannels, start, length);
        juce::MidiBuffer midi;

        if (start == 0)
            midi = firstBlockMidi;

        processor.processBlock (block, midi);
    }

    return output;
}

void PrepareWithFiles (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::StringArray& paths, double sampleRate, int blockSize)
{
    processor.properties.Set ("filenames", paths.joinIntoString ("\n"));
    processor.reloadRequested = true;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}

void SetParameter (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.setValueNotifyingHost (normalisedValue);
}

} // namespace testing_support
