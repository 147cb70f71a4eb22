/*
 * Turns what each voice of the synthesiser plays into a queue of started, ended and cleared
 * changes for a watching window. Follow copies every voice into now and compares it with before.
 * For each voice whose note or sound differs, it writes an end and then a start. Write fills one
 * fifo slot in changes, and Read copies slots out oldest first. A failed write, or a window coming
 * or going, sets mustWriteEverything, and that waits until the fifo can take the whole picture.
 */
#include "SoundingNotes.h"

#include <algorithm>

void SoundingNotes::Follow (SampleSynthesiser& synth) noexcept
{
    // What was written before a window came or went may be stale or taken by the other:
    // the watching windows start from scratch.
    if (watchersChanged.exchange (false))
        mustWriteEverything = true;

    // With no watcher, before is left untouched; the window that arrives later also sets
    // watchersChanged, so the stale before is never compared.
    if (watchers.load (std::memory_order_relaxed) <= 0)
        return;

    const auto numVoices = std::min (synth.getNumVoices(), maximumVoices);
    const auto set = synth.CountSetsReplaced();

    for (int i = 0; i < numVoices; ++i)
        now[(size_t) i] = synth.PlayedBy (i);

    if (mustWriteEverything)
    {
        // Stays set while the fifo lacks room for the cleared change plus every sounding note
        // (five notes need six free slots), so the next block tries again.
        mustWriteEverything = ! WriteEverything (numVoices, set);
    }
    else
    {
        for (int i = 0; i < numVoices; ++i)
        {
            const auto& previous = before[(size_t) i];
            const auto& current = now[(size_t) i];

            if (current.note == previous.note && current.sound == previous.sound)
                continue;

            // The short circuit writes the end before the start, and skips the start if the end
            // did not fit.
            const auto written = (previous.note < 0 || Write (Change::ended, previous, set))
                                 && (current.note < 0 || Write (Change::started, current, set));

            if (! written)
                mustWriteEverything = true;
        }
    }

    std::copy (now.begin(), now.begin() + numVoices, before.begin());
}

bool SoundingNotes::WriteEverything (int numVoices, std::uint32_t set) noexcept
{
    const auto sounding = (int) std::count_if (now.begin(), now.begin() + numVoices, [] (const Playing& p) { return p.note >= 0; });

    if (fifo.getFreeSpace() < sounding + 1)
        return false;

    Write (Change::cleared, {}, set);

    for (int i = 0; i < numVoices; ++i)
        if (now[(size_t) i].note >= 0)
            Write (Change::started, now[(size_t) i], set);

    return true;
}

bool SoundingNotes::Write (Change::Kind kind, const Playing& playing, std::uint32_t set) noexcept
{
    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    auto& change = changes[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    change.kind = kind;
    change.note = (std::uint8_t) std::max (0, playing.note);
    change.sound = (std::int16_t) playing.sound;
    change.set = set;
    return true;
}

int SoundingNotes::Read (Change* destination, int maximum) noexcept
{
    const auto scope = fifo.read (maximum);
    scope.forEach ([&] (int index) { *destination++ = changes[(size_t) index]; });
    return scope.blockSize1 + scope.blockSize2;
}
