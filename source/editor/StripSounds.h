#pragma once

#include "engine/voice/SampleSynthesiser.h"
#include "engine/voice/WaveSummary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/** What the strip shows of the loaded sounds: each one's line in the file list,
    its notes, its root note and its waveform, read once per sample set; and
    which keys play which sounds.
*/
class StripSounds
{
public:
    static constexpr int numKeys = 128;

    struct Sound
    {
        juce::String path;
        int line = -1; // its line in the file list, or -1
        juce::BigInteger notes;
        int rootNote = 60;
        WaveSummary waveform;
    };

    /** Reads the synthesiser's sounds again when it has another set, or the list other
        lines, than at the last read; true when it did. Message thread. */
    bool Follow (const SampleSynthesiser& synth, const juce::String& fileList);

    /** The set the sounds were read from, as the synthesiser counts sets. */
    std::uint32_t getSet() const noexcept { return set; }

    const std::vector<Sound>& getSounds() const noexcept { return sounds; }

    /** The sound of a line of the file list, or null. */
    const Sound* SoundOfLine (int line) const noexcept;

    /** How many sounds play a key, and the first of them (its place), or -1. */
    int CountSoundsOnKey (int key) const noexcept;
    int FirstSoundOnKey (int key) const noexcept;

    /** What a key plays: "D4 · Snare.wav · +4 st", "C4 · 4 files", or "C4 · no sound". */
    juce::String DescribeKey (int key) const;

    /** A key's name with middle C (60) as "C4". */
    static juce::String KeyName (int key);

private:
    void Read (const SampleSynthesiser& synth);
    void FindLines (const juce::String& fileList);

    std::vector<Sound> sounds;
    std::uint32_t set = 0;
    int numSoundsRead = -1;
    juce::String listRead;
    juce::ReferenceCountedArray<juce::SynthesiserSound> held;
};
