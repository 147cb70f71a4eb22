#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** The source of every random draw of the engine (note probability, detuning,
    velocity, pan, decay and release spread), shared by the processor and its voices.

    The n-th draw after seeding is a function of the seed and n alone. Unseeded, as
    in the plug-in, the seed is drawn at random when the source is made, so the draws
    differ from one instance and one run to the next; Seed() gives renders that must
    repeat a fixed sequence. A draw neither locks nor allocates, nor reads the clock
    (seeding a generator from it took about 100 ns, three or four times a note).
*/
class RandomDraws
{
public:
    RandomDraws() noexcept
        : seed (Scrambled ((std::uint64_t) juce::Random().nextInt64()))
    {
    }

    /** One uniform draw in [0, 1). */
    float Next() noexcept
    {
        const auto index = drawsTaken.fetch_add (1, std::memory_order_relaxed);
        return juce::Random ((juce::int64) Scrambled (seed.load (std::memory_order_relaxed) + index)).nextFloat();
    }

    /** Makes the following draws a fixed sequence for this seed. */
    void Seed (std::uint64_t newSeed) noexcept
    {
        seed.store (Scrambled (newSeed), std::memory_order_relaxed);
        drawsTaken.store (0, std::memory_order_relaxed);
    }

    /** Draws that are shared by voices made without a processor (tests): always unseeded. */
    static RandomDraws& Unseeded() noexcept
    {
        static RandomDraws draws;
        return draws;
    }

private:
    // SplitMix64's finaliser: neighbouring seeds and draw numbers give unrelated
    // generator states, where the generator's first output alone would not.
    static std::uint64_t Scrambled (std::uint64_t x) noexcept
    {
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }

    std::atomic<std::uint64_t> seed;
    std::atomic<std::uint64_t> drawsTaken { 0 };
};
