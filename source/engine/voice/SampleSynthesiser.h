#pragma once

#include "SamplerLog.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The sounds of one sample set, in the order of the file list. */
using SoundSet = juce::ReferenceCountedArray<juce::SynthesiserSound>;

/** The synthesiser of the sample player; it lets the processor share its lock, so
    that note settings are written while no note can be starting, and swaps in a
    whole sample set at once.
*/
class SampleSynthesiser : public juce::Synthesiser
{
public:
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** Puts newSounds in place of the sounds, and the old sounds into newSounds;
        neither allocates nor frees. */
    void ReplaceSounds (SoundSet& newSounds) noexcept
    {
        const juce::ScopedLock sl (lock);
        sounds.swapWith (newSounds);
    }

    /** The number of sounds, safe to ask from any thread while a set is swapped in. */
    int CountSounds() const
    {
        const juce::ScopedLock sl (lock);
        return sounds.size();
    }
};
