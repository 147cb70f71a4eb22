#include "SampleSynthesiser.h"

SampleSynthesiser::SampleSynthesiser (RandomDraws& randomDraws) noexcept
    : draws (randomDraws)
{
    RestartTurnsLocked();
}

void SampleSynthesiser::ReplaceSounds (SoundSet& newSounds, KeyMode way) noexcept
{
    const juce::ScopedLock sl (lock);
    sounds.swapWith (newSounds);
    keyMode.store (way, std::memory_order_relaxed);
    RestartTurnsLocked();
    setsReplaced.fetch_add (1, std::memory_order_release);
}

void SampleSynthesiser::RestartTurns() noexcept
{
    const juce::ScopedLock sl (lock);
    RestartTurnsLocked();
}

void SampleSynthesiser::RestartTurnsLocked() noexcept
{
    nextInTurn.fill (0);
    lastPicked.fill (-1);
}

void SampleSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    // The lock is taken before the way is read, so a note never meets a set with
    // another set's way; it is re-entrant, so the synthesiser's own note-on takes it again.
    const juce::ScopedLock sl (lock);

    if (! key_mode::PicksOneFile (GetKeyMode()))
    {
        Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
        return;
    }

    auto* const sound = PickSound (midiChannel, midiNoteNumber, velocity);

    if (sound == nullptr)
        return;

    // A note still ringing on this key (held by a pedal) ends first, as in the synthesiser's own note-on.
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
            stopVoice (voice, 1.0f, true);

    startVoice (findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled()),
                sound, midiChannel, midiNoteNumber, velocity);
}

juce::SynthesiserSound* SampleSynthesiser::PickSound (int midiChannel, int midiNoteNumber, float velocity) noexcept
{
    const auto count = sounds.size();

    if (count == 0 || ! juce::isPositiveAndBelow (midiNoteNumber, numKeys))
        return nullptr;

    // Every sound of such a set holds every note: the pick is a place in the set, found
    // without asking each sound (which would cost a note-on among many files twice a spread one).
    const auto key = (size_t) midiNoteNumber;
    auto picked = 0;

    switch (GetKeyMode())
    {
        case KeyMode::turn:
            picked = nextInTurn[key] % count;
            nextInTurn[key] = (picked + 1) % count;
            break;

        case KeyMode::random:
            // One file leaves nothing to draw: the draws of a seeded render stay those of one sound.
            picked = count > 1 ? key_mode::RandomPick (draws.Next(), count, lastPicked[key]) : 0;
            lastPicked[key] = picked;
            break;

        case KeyMode::velocity:
            picked = key_mode::LayerOfVelocity (juce::roundToInt (velocity * 127.0f), count);
            break;

        case KeyMode::spread:
            break;
    }

    auto* const sound = sounds.getObjectPointerUnchecked (picked);
    jassert (sound->appliesToNote (midiNoteNumber));
    return sound->appliesToChannel (midiChannel) ? sound : nullptr;
}
