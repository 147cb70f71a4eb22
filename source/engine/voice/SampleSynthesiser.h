#pragma once

#include "KeyMode.h"
#include "RandomDraws.h"
#include "SamplerLog.h"
#include "VoiceStealing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The sounds of one sample set, in the order of the file list. */
using SoundSet = juce::ReferenceCountedArray<juce::SynthesiserSound>;

/** The synthesiser of the sample player; it lets the processor share its lock, so
    that note settings are written while no note can be starting, and swaps in a
    whole sample set at once, with the way its files meet the keys.

    Spread over the keys, a note plays the one sound whose notes hold it. In the
    other ways every sound holds every note, and a note-on starts one voice, for the
    sound its key's turn, a random draw or its velocity picks; the choice neither
    allocates nor takes another lock than the synthesiser's.
*/
class SampleSynthesiser : public juce::Synthesiser
{
public:
    /** A synthesiser whose random picks of a file draw from this source. */
    explicit SampleSynthesiser (RandomDraws& randomDraws = RandomDraws::Unseeded()) noexcept;

    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** Puts newSounds, which meet the keys in this way (in the ways that pick one file,
        every sound holds every note), in place of the sounds, and the old sounds into
        newSounds; every key's turn starts again. Neither allocates nor frees. */
    void ReplaceSounds (SoundSet& newSounds, KeyMode way) noexcept;

    /** How the sounds in place meet the keys. */
    KeyMode GetKeyMode() const noexcept { return keyMode.load (std::memory_order_relaxed); }

    /** Every key plays the first of its sounds at its next note, and has no previous
        random pick. */
    void RestartTurns() noexcept;

    /** Starts one voice for the sound the way picks: spread, the one that applies to the
        note; otherwise by the key's turn, a random draw or the velocity. */
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

    /** How many times a set was swapped in: a reader that saw a count knows the sounds it
        read belong to it while the count stays. */
    std::uint32_t CountSetsReplaced() const noexcept { return setsReplaced.load (std::memory_order_acquire); }

    /** The place of a sound in the set, or -1; called under the lock. */
    int IndexOfSound (const juce::SynthesiserSound* sound) const noexcept
    {
        return sounds.indexOf (sound);
    }

    /** The number of sounds, safe to ask from any thread while a set is swapped in. */
    int CountSounds() const
    {
        const juce::ScopedLock sl (lock);
        return sounds.size();
    }

protected:
    /** The voice JUCE would steal, without sorting every voice by age at each steal. */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int, int midiNoteNumber) const override
    {
        return voice_stealing::VoiceToSteal (voices, sound, midiNoteNumber);
    }

private:
    static constexpr int numKeys = 128;

    /** Under the lock, in a way that picks one file: the sound this note-on plays, or null for none. */
    juce::SynthesiserSound* PickSound (int midiChannel, int midiNoteNumber, float velocity) noexcept;
    void RestartTurnsLocked() noexcept;

    RandomDraws& draws;
    std::atomic<KeyMode> keyMode { KeyMode::spread };

    // Per key, under the lock: the sound its next note plays in turn, and its last random pick.
    std::array<int, numKeys> nextInTurn {};
    std::array<int, numKeys> lastPicked {};

    std::atomic<std::uint32_t> setsReplaced { 0 };
};
