#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The choice of the voice a note steals when no voice is free. */
namespace voice_stealing
{

/** The voice juce::Synthesiser steals, among those that can play the sound: the oldest
    voice playing the note; else, sparing the lowest and the highest note still held, the
    oldest released voice, the oldest without a finger on it, or the oldest; else the
    highest held note, or the lowest when it is the only one. Null when no voice can play
    the sound.

    JUCE sorts the voices by age at every steal; here one walk over the voices finds what
    the choice needs (a second walk only when no voice is released). */
juce::SynthesiserVoice* VoiceToSteal (const juce::OwnedArray<juce::SynthesiserVoice>& voices,
                                      juce::SynthesiserSound* sound,
                                      int midiNoteNumber);

} // namespace voice_stealing
