#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The choice of the voice a note takes. */
namespace voice_stealing
{

/** The voice juce::Synthesiser gives a note, among those that can play the sound: the first
    free one; when every one sounds and stealing is on, the oldest voice playing the note;
    else, sparing the lowest and the highest note still held, the oldest released voice, the
    oldest without a finger on it, or the oldest; else the highest held note, or the lowest
    when it is the only one. Null when no voice is given.

    JUCE looks for a free voice, then sorts the voices it may steal by age; here one walk
    over the voices finds the free voice or what a steal needs (a second walk only when no
    voice is released), so that a steal costs little more than a note-on to a free voice. */
juce::SynthesiserVoice* VoiceForNote (const juce::OwnedArray<juce::SynthesiserVoice>& voices,
                                      juce::SynthesiserSound* sound,
                                      int midiNoteNumber,
                                      bool stealIfNoneIsFree);

} // namespace voice_stealing
