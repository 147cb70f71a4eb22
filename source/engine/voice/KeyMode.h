#pragma once

#include <algorithm>

/** How the files of a sample set meet the keys. */
enum class KeyMode
{
    spread,  // each file on its own share of the keys, from its own root note
    turn,    // every file on every key; each key plays them one after another
    random,  // every file on every key; each key plays one at random, never the same twice in a row
    velocity // every file on every key; the velocity picks one, soft to loud in list order
};

namespace key_mode
{

/** True when every file plays on every key and each note plays one of them. */
constexpr bool PicksOneFile (KeyMode way) noexcept
{
    return way != KeyMode::spread;
}

/** The file (0 for the softest) that a MIDI velocity of 1 to 127 plays among count layers. */
constexpr int LayerOfVelocity (int midiVelocity, int count) noexcept
{
    return (std::clamp (midiVelocity, 1, 127) - 1) * count / 127;
}

/** The file that a draw in [0, 1) picks among count, never the previous one again while
    there is another (previous -1: none yet). */
constexpr int RandomPick (float draw, int count, int previous) noexcept
{
    const auto hasPrevious = count > 1 && previous >= 0 && previous < count;
    const auto choices = hasPrevious ? count - 1 : count;
    const auto pick = std::clamp ((int) (draw * (float) choices), 0, choices - 1);
    return hasPrevious && pick >= previous ? pick + 1 : pick;
}

} // namespace key_mode
