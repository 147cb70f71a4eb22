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

    Beside its voices it keeps what a note event asks of them (each voice's note, channel,
    keys and pedals, order of start), brought up to date at every note event and after
    every rendered stretch, so that a note-on finds a free voice, or the very voice JUCE's
    synthesiser would steal, without reading every voice.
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

    struct PlayedNote
    {
        int note = -1;  ///< -1 while the voice is free
        int sound = -1; ///< the sound's place in the set, or -1 once it has left the set
    };

    /** Under the lock: what the voice at this place plays, read from the record of the
        voices while there is one, so that asking after every block costs no search. */
    PlayedNote PlayedBy (int voiceIndex) const noexcept;

    /** Under the lock: the sounds in place, read without counting a reference to each,
        as getSound() does. */
    const SoundSet& SoundsInPlace() const noexcept { return sounds; }

    /** The number of sounds, safe to ask from any thread while a set is swapped in. */
    int CountSounds() const
    {
        const juce::ScopedLock sl (lock);
        return sounds.size();
    }

    /** The synthesiser's own, with the states of the voices it touched brought up to date. */
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void allNotesOff (int midiChannel, bool allowTailOff) override;
    void handleSustainPedal (int midiChannel, bool isDown) override;
    void handleSostenutoPedal (int midiChannel, bool isDown) override;

protected:
    /** The synthesiser's own, then notes the voices whose notes ended while rendering. */
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    void renderVoices (juce::AudioBuffer<double>& outputAudio, int startSample, int numSamples) override;

private:
    static constexpr int numKeys = 128;

    /** Under the lock, in a way that picks one file: the place of the sound this note-on
        plays, or -1 for none. */
    int PickSound (int midiChannel, int midiNoteNumber, float velocity) noexcept;
    void RestartTurnsLocked() noexcept;

    /** Under the lock: stops a note of this key still ringing (held by a pedal), then starts
        the sound in a free voice, or in the one the synthesiser steals, as its own note-on does. */
    void StartNote (int soundIndex, int midiChannel, int midiNoteNumber, float velocity);

    /** Under the lock, with the states recorded: the place of a free voice that can play
        the sound, else of the voice to steal when stealing is on, else -1. */
    int FreeOrStolenVoice (juce::SynthesiserSound* sound, int midiNoteNumber) const noexcept;

    /** Under the lock: whether the states of the voices are recorded, starting the record
        again when the voices changed and all are free and of our own class (the record
        assumes how that class answers; other voices take the synthesiser's own ways). */
    bool IsRecording() noexcept;

    /** Under the lock: finds again the places of the sounds the recorded voices play, in a new set. */
    void RememberPlacesOfSounds() noexcept;

    /** Copies what the voice at this place says of its note into its state, and counts it. */
    void Remember (int index) noexcept;
    void RememberSounding() noexcept;
    void RememberAll() noexcept;

    /** Adds a voice in this state to the counts (change 1), or takes it away (change -1). */
    void Count (const voice_stealing::VoiceState& state, int change) noexcept;

    /** How many recorded voices play this key; for a key off the keyboard, every voice may. */
    int CountVoicesOnKey (int midiNoteNumber) const noexcept;

    RandomDraws& draws;
    std::atomic<KeyMode> keyMode { KeyMode::spread };

    // Per key, under the lock: the sound its next note plays in turn, and its last random pick.
    std::array<int, numKeys> nextInTurn {};
    std::array<int, numKeys> lastPicked {};

    std::atomic<std::uint32_t> setsReplaced { 0 };

    // Under the lock: the state of each voice, in the order of the voices, while recording
    // (numRecorded is then the number of voices, else -1), how many of them are free and
    // how many play each key, and the order of the last start.
    static constexpr int maxRecorded = 256;
    std::array<voice_stealing::VoiceState, maxRecorded> recorded {};
    int numRecorded = -1;
    int numFree = 0;
    std::array<std::uint16_t, numKeys> voicesOnKey {};
    std::uint32_t lastStartOrder = 0;
};
