#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

/** The audio memory of sounds that are gone, kept up to a bound for the next
    sounds to decode into. A load then writes memory the process has touched
    before: fresh pages cost a fault each on their first write, which on some
    machines makes a load take twice its CPU time in wall time.

    A buffer made smaller keeps its allocation, so the bound counts what each
    buffer was allocated with, not the size it has now: counted by their sizes,
    large buffers that had served short files came back as small ones, and a long
    session of different files kept ever more of them.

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

    /** The bytes allocated for the buffers kept now. */
    size_t BytesKept() const;

private:
    /** What a buffer was allocated for: it holds any size within it. */
    struct Allocation
    {
        int numChannels = 0;
        size_t bytes = 0;

        bool Holds (int channels, size_t bytesNeeded) const noexcept { return numChannels >= channels && bytes >= bytesNeeded; }
    };

    struct KeptBuffer
    {
        std::unique_ptr<juce::AudioBuffer<float>> buffer;
        Allocation allocation;
    };

    const size_t maximumBytesKept;
    mutable std::mutex lock;
    std::vector<KeptBuffer> kept;
    size_t bytesKept = 0;

    // The buffers taken and not given back yet, with their allocations.
    std::map<const juce::AudioBuffer<float>*, Allocation> taken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMemory)
};
