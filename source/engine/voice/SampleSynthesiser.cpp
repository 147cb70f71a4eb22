#include "SampleSynthesiser.h"

#include <typeinfo>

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
    RememberPlacesOfSounds();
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
    // another set's way.
    const juce::ScopedLock sl (lock);

    if (key_mode::PicksOneFile (GetKeyMode()))
    {
        if (const auto picked = PickSound (midiChannel, midiNoteNumber, velocity); picked >= 0)
            StartNote (picked, midiChannel, midiNoteNumber, velocity);

        return;
    }

    for (int i = 0; i < sounds.size(); ++i)
        if (auto* const sound = sounds.getObjectPointerUnchecked (i); sound->appliesToNote (midiNoteNumber) && sound->appliesToChannel (midiChannel))
            StartNote (i, midiChannel, midiNoteNumber, velocity);
}

void SampleSynthesiser::StartNote (int soundIndex, int midiChannel, int midiNoteNumber, float velocity)
{
    auto* const sound = sounds.getObjectPointerUnchecked (soundIndex);

    if (! IsRecording())
    {
        for (auto* voice : voices)
            if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
                stopVoice (voice, 1.0f, true);

        startVoice (findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled()),
                    sound, midiChannel, midiNoteNumber, velocity);
        return;
    }

    // The walk ends once it has met every voice of the key.
    for (int i = 0, toMeet = CountVoicesOnKey (midiNoteNumber); i < numRecorded && toMeet > 0; ++i)
    {
        if (recorded[(size_t) i].note != midiNoteNumber)
            continue;

        --toMeet;

        if (recorded[(size_t) i].channel == midiChannel)
        {
            stopVoice (voices.getUnchecked (i), 1.0f, true);
            Remember (i);
        }
    }

    const auto index = FreeOrStolenVoice (sound, midiNoteNumber);

    if (index < 0)
        return;

    startVoice (voices.getUnchecked (index), sound, midiChannel, midiNoteNumber, velocity);

    auto& state = recorded[(size_t) index];
    state.channel = midiChannel;
    state.startOrder = ++lastStartOrder;
    state.sound = (std::int16_t) soundIndex;
    Remember (index); // the note may have been skipped, and the voice freed at once
}

SampleSynthesiser::PlayedNote SampleSynthesiser::PlayedBy (int voiceIndex) const noexcept
{
    if (numRecorded == voices.size())
        return { recorded[(size_t) voiceIndex].note, recorded[(size_t) voiceIndex].sound };

    const auto* voice = voices.getUnchecked (voiceIndex);
    const auto note = voice->getCurrentlyPlayingNote();
    return { note, note >= 0 ? sounds.indexOf (voice->getCurrentlyPlayingSound().get()) : -1 };
}

void SampleSynthesiser::RememberPlacesOfSounds() noexcept
{
    if (numRecorded == voices.size())
        for (int i = 0; i < numRecorded; ++i)
            if (auto& state = recorded[(size_t) i]; ! state.IsFree())
                state.sound = (std::int16_t) sounds.indexOf (voices.getUnchecked (i)->getCurrentlyPlayingSound().get());
}

int SampleSynthesiser::FreeOrStolenVoice (juce::SynthesiserSound* sound, int midiNoteNumber) const noexcept
{
    // Every recorded voice is of our own class, whose voices all answer alike.
    if (numRecorded == 0 || ! voices.getUnchecked (0)->canPlaySound (sound))
        return -1;

    if (numFree > 0)
        for (int i = 0; i < numRecorded; ++i)
            if (recorded[(size_t) i].IsFree())
                return i;

    return isNoteStealingEnabled() ? voice_stealing::VoiceToSteal (recorded.data(), numRecorded, midiNoteNumber,
                                                                   CountVoicesOnKey (midiNoteNumber))
                                   : -1;
}

bool SampleSynthesiser::IsRecording() noexcept
{
    if (numRecorded == voices.size())
        return true;

    // Voices are only added, before the first note, in practice. A record started while a
    // voice sounds would not know the order of the starts, so it waits until every voice is free.
    numRecorded = -1;

    if (voices.size() > maxRecorded)
        return false;

    for (auto* voice : voices)
        if (typeid (*voice) != typeid (juce::SamplerVoiceLog) || voice->isVoiceActive())
            return false;

    recorded.fill ({});
    numRecorded = voices.size();
    numFree = numRecorded;
    voicesOnKey.fill (0);
    return true;
}

void SampleSynthesiser::Remember (int index) noexcept
{
    const auto& voice = *voices.getUnchecked (index);
    auto& state = recorded[(size_t) index];
    Count (state, -1);
    state.note = voice.getCurrentlyPlayingNote();
    Count (state, 1);

    if (state.IsFree())
    {
        state.channel = 0; // as the voice forgets its channel when its note is cleared
        state.sound = -1;
    }
    state.keyDown = voice.isKeyDown();
    state.held = state.keyDown || voice.isSustainPedalDown() || voice.isSostenutoPedalDown();
}

void SampleSynthesiser::Count (const voice_stealing::VoiceState& state, int change) noexcept
{
    if (state.IsFree())
        numFree += change;
    else if (juce::isPositiveAndBelow (state.note, numKeys))
        voicesOnKey[(size_t) state.note] = (std::uint16_t) (voicesOnKey[(size_t) state.note] + change);
}

int SampleSynthesiser::CountVoicesOnKey (int midiNoteNumber) const noexcept
{
    return juce::isPositiveAndBelow (midiNoteNumber, numKeys) ? (int) voicesOnKey[(size_t) midiNoteNumber] : numRecorded;
}

void SampleSynthesiser::RememberSounding() noexcept
{
    if (IsRecording())
        for (int i = 0; i < numRecorded; ++i)
            if (! recorded[(size_t) i].IsFree())
                Remember (i);
}

void SampleSynthesiser::RememberAll() noexcept
{
    if (IsRecording())
        for (int i = 0; i < numRecorded; ++i)
            Remember (i);
}

void SampleSynthesiser::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);
    Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);

    // Only the voices that played the note changed.
    if (IsRecording() && CountVoicesOnKey (midiNoteNumber) > 0)
        for (int i = 0; i < numRecorded; ++i)
            if (recorded[(size_t) i].note == midiNoteNumber)
                Remember (i);
}

void SampleSynthesiser::allNotesOff (int midiChannel, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);
    Synthesiser::allNotesOff (midiChannel, allowTailOff);
    RememberAll();
}

void SampleSynthesiser::handleSustainPedal (int midiChannel, bool isDown)
{
    const juce::ScopedLock sl (lock);
    Synthesiser::handleSustainPedal (midiChannel, isDown);
    RememberAll();
}

void SampleSynthesiser::handleSostenutoPedal (int midiChannel, bool isDown)
{
    const juce::ScopedLock sl (lock);
    Synthesiser::handleSostenutoPedal (midiChannel, isDown);
    RememberAll();
}

// Voices end their notes themselves as they fall silent or reach the sample's end.
void SampleSynthesiser::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    Synthesiser::renderVoices (outputAudio, startSample, numSamples);
    RememberSounding();
}

void SampleSynthesiser::renderVoices (juce::AudioBuffer<double>& outputAudio, int startSample, int numSamples)
{
    Synthesiser::renderVoices (outputAudio, startSample, numSamples);
    RememberSounding();
}

int SampleSynthesiser::PickSound (int midiChannel, int midiNoteNumber, float velocity) noexcept
{
    const auto count = sounds.size();

    if (count == 0 || ! juce::isPositiveAndBelow (midiNoteNumber, numKeys))
        return -1;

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
    return sound->appliesToChannel (midiChannel) ? picked : -1;
}
