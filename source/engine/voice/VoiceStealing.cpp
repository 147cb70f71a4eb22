#include "VoiceStealing.h"

#include "SamplerLog.h"

#include <typeinfo>

namespace voice_stealing
{

namespace
{
    using juce::SamplerVoiceLog;
    using juce::SynthesiserVoice;

    /** Whether a sounding voice's note is held, by a finger or a pedal (every voice that may
        be stolen sounds: none was free). */
    bool IsHeld (const SynthesiserVoice& voice) noexcept
    {
        return voice.isKeyDown() || voice.isSostenutoPedalDown() || voice.isSustainPedalDown();
    }

    /** The voice started first among those offered; of two started at once, the first offered. */
    struct Oldest
    {
        void Offer (SynthesiserVoice& voice) noexcept
        {
            if (found == nullptr || voice.wasStartedBefore (*found))
                found = &voice;
        }

        SynthesiserVoice* found = nullptr;
    };

    /** The lowest and the highest held note, each the first voice found with it. Their notes
        are kept beside them, so that no comparison waits on a load of the one before. */
    struct Spared
    {
        void Offer (SynthesiserVoice& voice, int note) noexcept
        {
            if (low == nullptr || note < lowNote)
            {
                low = &voice;
                lowNote = note;
            }

            if (top == nullptr || note > topNote)
            {
                top = &voice;
                topNote = note;
            }
        }

        SynthesiserVoice* low = nullptr;
        SynthesiserVoice* top = nullptr;
        int lowNote = 0, topNote = 0;
    };

    /** Walks the voices that can play the sound, each through its own class where it is
        SamplerVoiceLog: that class is final, so its calls need no look-up, and all its voices
        answer alike whether they can play the sound (a dynamic cast, asked once). */
    template <typename Visit>
    void ForEachPlayableVoice (const juce::OwnedArray<SynthesiserVoice>& voices, juce::SynthesiserSound* sound, Visit&& visit)
    {
        enum { unknown, yes, no } ourVoicesCanPlay = unknown;

        for (auto* voice : voices)
        {
            if (typeid (*voice) != typeid (SamplerVoiceLog))
            {
                if (voice->canPlaySound (sound) && ! visit (*voice))
                    return;

                continue;
            }

            auto& ours = static_cast<SamplerVoiceLog&> (*voice);

            if (ourVoicesCanPlay == unknown)
                ourVoicesCanPlay = ours.canPlaySound (sound) ? yes : no;

            if (ourVoicesCanPlay == yes && ! visit (ours))
                return;
        }
    }

    /** Where no voice is released: the oldest voice without a finger on it, or the oldest,
        that is not spared; else the highest held note, or the lowest. */
    SynthesiserVoice* OldestNotSpared (const juce::OwnedArray<SynthesiserVoice>& voices, juce::SynthesiserSound* sound, const Spared& spared)
    {
        // One held note is only the lowest.
        auto* const low = spared.low;
        auto* const top = spared.top != low ? spared.top : nullptr;
        Oldest withoutFinger, any;

        ForEachPlayableVoice (voices, sound, [&] (auto& voice)
        {
            if (&voice != low && &voice != top)
            {
                any.Offer (voice);

                if (! voice.isKeyDown())
                    withoutFinger.Offer (voice);
            }

            return true;
        });

        for (auto* choice : { withoutFinger.found, any.found, top })
            if (choice != nullptr)
                return choice;

        return low;
    }
} // namespace

SynthesiserVoice* VoiceToSteal (const juce::OwnedArray<SynthesiserVoice>& voices,
                                juce::SynthesiserSound* sound,
                                int midiNoteNumber)
{
    Oldest playingTheNote, released;
    Spared spared;

    ForEachPlayableVoice (voices, sound, [&] (auto& voice)
    {
        const auto note = voice.getCurrentlyPlayingNote();

        if (note == midiNoteNumber)
            playingTheNote.Offer (voice);

        // A released note is never spared.
        if (IsHeld (voice))
            spared.Offer (voice, note);
        else
            released.Offer (voice);

        return true;
    });

    if (playingTheNote.found != nullptr)
        return playingTheNote.found;

    if (released.found != nullptr)
        return released.found;

    return OldestNotSpared (voices, sound, spared);
}

} // namespace voice_stealing
