#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <mutex>
#include <vector>

/** The audio memory of sounds that are gone, kept up to a bound for the next
    sounds to decode into. A load then writes memory the process has touched
    before: fresh pages cost a fault each on their first write, which on some
    machines makes a load take twice its CPU time in wall time.

    Sounds take their buffers on the loader's threads and give them back when
    they are freed, which is never on the audio thread.
*/
class SampleMemory
{
public:
    explicit SampleMemory (size_t maximumBytesKept);

    /** A buffer of this size, made from a kept one where one is large enough;
        its contents are undefined. */
    std::unique_ptr<juce::AudioBuffer<float>> Take (int numChannels, int numSamples);

    /** Keeps a buffer for a later sound, unless that would pass the bound. */
    void Give (std::unique_ptr<juce::AudioBuffer<float>> buffer);

    /** The bytes of the buffers kept now. */
    size_t BytesKept() const;

private:
    static size_t BytesOf (const juce::AudioBuffer<float>& buffer) noexcept;

    const size_t maximumBytesKept;
    mutable std::mutex lock;
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> kept;
    size_t bytesKept = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMemory)
};
