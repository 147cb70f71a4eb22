#pragma once

#include "SamplerLog.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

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
        setsReplaced.fetch_add (1, std::memory_order_release);
    }

    /** How many times a set was swapped in: a reader that saw a count knows the sounds it
        read belong to it while the count stays. */
    std::uint32_t CountSetsReplaced() const noexcept { return setsReplaced.load (std::memory_order_acquire); }

    /** The place of a sound in the set, or -1; called under the lock. */
    int IndexOfSound (const juce::SynthesiserSound* sound) const noexcept
    {
        return sounds.indexOf (sound);
    }

    /** The number of sounds, safe to ask from any thread while a set is swapped in. */
    int CountSounds() const
    {
        const juce::ScopedLock sl (lock);
        return sounds.size();
    }

protected:
    using Synthesiser::renderVoices;

    /** Renders in stretches, each after the sounding voices' "Log" falls through it
        were stepped together. */
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override
    {
        for (int done = 0; done < numSamples; done += juce::SamplerVoiceLog::stretchLength)
        {
            const auto count = std::min (juce::SamplerVoiceLog::stretchLength, numSamples - done);
            juce::SamplerVoiceLog::StepFallsTogether (voices.begin(), voices.size(), count);
            Synthesiser::renderVoices (buffer, startSample + done, count);
        }
    }

private:
    std::atomic<std::uint32_t> setsReplaced { 0 };
};
