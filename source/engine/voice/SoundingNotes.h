#pragma once

#include "SampleSynthesiser.h"

#include <array>
#include <atomic>
#include <cstdint>

/** Tells a window which notes sound: after every block the audio thread compares
    what each voice plays with what it played before and writes the starts and
    ends into a wait-free queue, which the window reads at its own pace. Writing
    neither locks nor allocates, and nothing is written while no window watches.
    A queue that runs full is not left wrong: once there is room again, the audio
    thread writes "forget everything" and then every note that sounds.
*/
class SoundingNotes
{
public:
    struct Change
    {
        enum Kind : std::uint8_t
        {
            started,
            ended,
            cleared // every note before this one has ended
        };

        Kind kind = cleared;
        std::uint8_t note = 0;
        std::int16_t sound = -1;   // the sound's place in its set, or -1 once it has left the set
        std::uint32_t set = 0;     // the set it belongs to, as the synthesiser counts sets
    };

    static constexpr int capacity = 1024;
    static constexpr int maximumVoices = 256;

    /** Audio thread, after a block: writes the notes that started or ended since the last. */
    void Follow (SampleSynthesiser& synth) noexcept;

    /** Reading side: a window starts or stops watching; the writing goes on while any
        does. Every start or stop has the next block write a "cleared" change followed by
        every note that sounds, so a window that took over from another starts right. */
    void Watch (bool starts) noexcept
    {
        watchers.fetch_add (starts ? 1 : -1);
        watchersChanged = true;
    }

    /** Reading side: takes up to maximum changes, oldest first; returns how many. */
    int Read (Change* destination, int maximum) noexcept;

private:
    using Playing = SampleSynthesiser::PlayedNote;

    bool Write (Change::Kind kind, const Playing& playing, std::uint32_t set) noexcept;
    bool WriteEverything (int numVoices, std::uint32_t set) noexcept;

    juce::AbstractFifo fifo { capacity };
    std::array<Change, capacity> changes {};
    std::atomic<int> watchers { 0 };
    std::atomic<bool> watchersChanged { false };

    // Audio thread only.
    std::array<Playing, maximumVoices> before {};
    std::array<Playing, maximumVoices> now {};
    bool mustWriteEverything = false;
};
