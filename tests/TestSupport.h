#pragma once

#include "engine/PluginProcessor.h"
#include "engine/SamplerLog.h"
#include "SignalMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace testing_support
{

/** A folder under the system's temp directory, deleted with the object. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

/** The description of a test tone written into a sample file. */
struct Tone
{
    double sampleRate = 48000.0;
    int numChannels = 1;
    double seconds = 0.5;
    double frequency = 440.0;
    float level = 0.5f;
};

/** Writes a sine tone (every channel the same) with JUCE's writer for the file's extension. */
juce::File WriteTone (const juce::File& file, const Tone& tone);

/** The MP3 fixture made once with lame (tests/fixtures/make-fixtures.sh): 1 s, 44.1 kHz, mono 440 Hz. */
juce::File Mp3Fixture();

/** The largest absolute sample of one channel. */
float PeakLevel (const juce::AudioBuffer<float>& buffer, int channel);

/** Renders numBlocks blocks of blockSize samples, with the MIDI events placed in the first block. */
juce::AudioBuffer<float> Render (KorvaleZizozeVizuzuAudioProcessor& processor,
                                 const juce::MidiBuffer& firstBlockMidi,
                                 int numSamples,
                                 int blockSize = 512,
                                 int numChannels = 2);

/** Prepares at 48 kHz with a new file list, and processes one block so that its reload is served. */
void PrepareWithFiles (KorvaleZizozeVizuzuAudioProcessor& processor,
                       const juce::StringArray& paths,
                       double sampleRate = 48000.0,
                       int blockSize = 512);

/** Sets a parameter's normalised value the way the host does. */
void SetParameter (juce::AudioProcessorParameter& parameter, float normalisedValue);

/** Counts heap allocations made by the current thread while it lives. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    int64_t count() const;

private:
    int64_t start;
};

} // namespace testing_support
