#pragma once

#include "engine/processor/PluginProcessor.h"
#include "engine/voice/SamplerLog.h"
#include "BuildPaths.h"
#include "MessagePump.h"
#include "SignalMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <optional>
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

/** Makes a folder this process's home folder while it lives. */
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& home);
    ~ScopedHome();

private:
    const juce::String previous;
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

/** Writes a sine tone (every channel the same) with JUCE's writer for the file's extension,
    creating the file's folder when needed. */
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

/** Processes blocks of 512 samples, with the message (if any) at the start of the first. */
void Play (KorvaleZizozeVizuzuAudioProcessor& processor, std::optional<juce::MidiMessage> message, int blocks = 1);

/** Prepares at 48 kHz with a new file list, and processes blocks until its reload is served. */
void PrepareWithFiles (KorvaleZizozeVizuzuAudioProcessor& processor,
                       const juce::StringArray& paths,
                       double sampleRate = 48000.0,
                       int blockSize = 512);

/** Processes empty blocks, as a host keeps doing, until a pending reload has put its sounds
    in place; false if that took implausibly long. */
bool FinishReload (KorvaleZizozeVizuzuAudioProcessor& processor, int blockSize = 512);

/** Sets a parameter's normalised value the way the host does. */
void SetParameter (juce::AudioProcessorParameter& parameter, float normalisedValue);

/** A parameter's normalised value, as the host reads it. */
float ParameterValue (const juce::AudioProcessorParameter& parameter);

/** How many listeners the parameter has (JUCE keeps the list private). */
int ListenerCount (juce::AudioProcessorParameter& parameter);

/** The component and its children drawn into an image of its size, as the screen would show them. */
juce::Image Snapshot (juce::Component& component);

/** How many of the image's pixels the predicate accepts. */
int CountPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate);

/** True for a near-white pixel: a lit key of the strip's key map. */
bool IsNearWhite (juce::Colour pixel);

/** True for a pixel drawn, at least half opaque, in about this colour (text edges are partly transparent). */
bool IsInkOf (juce::Colour pixel, juce::Colour ink);

/** A left-button press at `from`, a drag to `to` and the release, with the keys held from the start. */
void DragMouse (juce::Component& component, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys = {});

/** A left-button click at a point, with the keys held. */
void ClickMouse (juce::Component& component, juce::Point<float> position, juce::ModifierKeys keys = {});

/** Counts heap allocations and frees (of objects made with new) by the current thread while it lives. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    int64_t count() const;
    int64_t frees() const;

    /** False in sanitizer builds, which own operator new themselves. */
    static bool Available();

private:
    int64_t start;
    int64_t freesBefore;
};

/** Records every mutex the current thread locks while it lives, and counts the
    locks that had to wait. The locks vector must have room reserved beforehand. */
class LockProbe
{
public:
    explicit LockProbe (std::vector<const void*>& locks);
    ~LockProbe();

    int64_t Waits() const;

    /** False in sanitizer builds, which intercept the pthread functions themselves. */
    static bool Available();

private:
    int64_t waitsBefore;
};

} // namespace testing_support
