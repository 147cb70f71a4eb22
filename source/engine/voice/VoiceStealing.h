#pragma once

#include <cstdint>

/** The choice of the voice a note steals when no voice is free. */
namespace voice_stealing
{

/** What a note event needs to know of one voice, kept by the synthesiser beside the
    voice, so that a note-on reads a few cache lines instead of every voice object; and
    the place of its sound in the set, for a window that shows what sounds. */
struct VoiceState
{
    int note = -1; ///< -1 while the voice is free
    int channel = 0;
    std::uint32_t startOrder = 0; ///< larger for a voice started later
    bool keyDown = false;
    bool held = false; ///< by a finger or a pedal
    std::int16_t sound = -1; ///< -1 while free, or once its sound has left the set

    bool IsFree() const noexcept { return note < 0; }
};

/** The place of the voice juce::Synthesiser steals, among sounding voices that can all
    play the sound: the oldest voice playing the note; else, sparing the lowest and the
    highest note still held, the oldest released voice, the oldest without a finger on
    it, or the oldest; else the highest held note, or the lowest when it is the only one.
    -1 when there is no voice. The walk for voices playing the note ends once it has met
    as many as the caller knows of (numVoices when it does not know).

    JUCE sorts the voices by age at every steal; here short walks over their states find
    what the choice needs, stopping at the first step that finds a voice. */
int VoiceToSteal (const VoiceState* voices, int numVoices, int midiNoteNumber, int numPlayingTheNote) noexcept;

} // namespace voice_stealing
