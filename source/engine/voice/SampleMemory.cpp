#include "SampleMemory.h"

#include <algorithm>

SampleMemory::SampleMemory (size_t maximumBytes)
    : maximumBytesKept (maximumBytes)
{
}

size_t SampleMemory::BytesOf (const juce::AudioBuffer<float>& buffer) noexcept
{
    return (size_t) buffer.getNumChannels() * (size_t) buffer.getNumSamples() * sizeof (float);
}

std::unique_ptr<juce::AudioBuffer<float>> SampleMemory::Take (int numChannels, int numSamples)
{
    std::unique_ptr<juce::AudioBuffer<float>> buffer;

    {
        const std::lock_guard<std::mutex> guard (lock);

        // The smallest kept buffer that holds as many channels and samples: resized
        // within its allocation, it keeps its memory.
        const auto needed = (size_t) numChannels * (size_t) numSamples * sizeof (float);
        auto best = kept.end();

        for (auto candidate = kept.begin(); candidate != kept.end(); ++candidate)
            if ((*candidate)->getNumChannels() >= numChannels && BytesOf (**candidate) >= needed
                && (best == kept.end() || BytesOf (**candidate) < BytesOf (**best)))
                best = candidate;

        if (best != kept.end())
        {
            buffer = std::move (*best);
            kept.erase (best);
            bytesKept -= BytesOf (*buffer);
        }
    }

    if (buffer == nullptr)
        return std::make_unique<juce::AudioBuffer<float>> (numChannels, numSamples);

    buffer->setSize (numChannels, numSamples, false, false, true);
    return buffer;
}

void SampleMemory::Give (std::unique_ptr<juce::AudioBuffer<float>> buffer)
{
    if (buffer == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (lock);

    if (bytesKept + BytesOf (*buffer) > maximumBytesKept)
        return;

    bytesKept += BytesOf (*buffer);
    kept.push_back (std::move (buffer));
}

size_t SampleMemory::BytesKept() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return bytesKept;
}
