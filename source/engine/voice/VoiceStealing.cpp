#include "VoiceStealing.h"

namespace voice_stealing
{

namespace
{
    /** The voice started first among those offered; of two started at once, the first offered. */
    struct Oldest
    {
        void Offer (const VoiceState& voice, int index) noexcept
        {
            // Selects rather than branches: the orders of sounding voices come in no order.
            const auto older = found < 0 || voice.startOrder < foundOrder;
            found = older ? index : found;
            foundOrder = older ? voice.startOrder : foundOrder;
        }

        int found = -1;
        std::uint32_t foundOrder = 0;
    };

    /** The lowest and the highest held note, each the first voice found with it. */
    struct Spared
    {
        void Offer (int index, int note) noexcept
        {
            if (low < 0 || note < lowNote)
            {
                low = index;
                lowNote = note;
            }

            if (top < 0 || note > topNote)
            {
                top = index;
                topNote = note;
            }
        }

        int low = -1, top = -1;
        int lowNote = 0, topNote = 0;
    };

    /** Where no voice is released: the oldest voice without a finger on it, or the oldest,
        that is not spared; else the highest held note, or the lowest. */
    int OldestNotSpared (const VoiceState* voices, int numVoices, const Spared& spared) noexcept
    {
        // One held note is only the lowest.
        const auto low = spared.low;
        const auto top = spared.top != low ? spared.top : -1;
        Oldest withoutFinger, any;

        for (int i = 0; i < numVoices; ++i)
        {
            if (i == low || i == top)
                continue;

            any.Offer (voices[i], i);

            if (! voices[i].keyDown)
                withoutFinger.Offer (voices[i], i);
        }

        for (const auto choice : { withoutFinger.found, any.found, top })
            if (choice >= 0)
                return choice;

        return low;
    }
} // namespace

int VoiceToSteal (const VoiceState* voices, int numVoices, int midiNoteNumber, int numPlayingTheNote) noexcept
{
    // Each walk looks for one thing, so that its branches follow the voices' notes.
    Oldest playingTheNote;

    for (int i = 0, toMeet = numPlayingTheNote; i < numVoices && toMeet > 0; ++i)
    {
        if (voices[i].note == midiNoteNumber)
        {
            playingTheNote.Offer (voices[i], i);
            --toMeet;
        }
    }

    if (playingTheNote.found >= 0)
        return playingTheNote.found;

    // A released note is never spared.
    Oldest released;

    for (int i = 0; i < numVoices; ++i)
        if (! voices[i].held)
            released.Offer (voices[i], i);

    if (released.found >= 0)
        return released.found;

    // Every voice is held.
    Spared spared;

    for (int i = 0; i < numVoices; ++i)
        spared.Offer (i, voices[i].note);

    return OldestNotSpared (voices, numVoices, spared);
}

} // namespace voice_stealing
