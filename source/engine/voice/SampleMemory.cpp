/*
 * Recycles audio buffers under one mutex: Take reuses the smallest kept buffer whose recorded
 * allocation holds the channels and bytes, resizing it without reallocating, or allocates a new
 * one outside the lock, and notes its allocation in taken; Give reads that note back, so a buffer
 * shrunk in use still counts at its first size, and keeps the buffer while the total stays within
 * the bound.
 */
#include "SampleMemory.h"

#include <algorithm>

namespace
{
    size_t BytesOf (int numChannels, int numSamples) noexcept
    {
        return (size_t) numChannels * (size_t) numSamples * sizeof (float);
    }
} // namespace

SampleMemory::SampleMemory (size_t maximumBytes)
    : maximumBytesKept (maximumBytes)
{
}

std::unique_ptr<juce::AudioBuffer<float>> SampleMemory::Take (int numChannels, int numSamples)
{
    const auto needed = BytesOf (numChannels, numSamples);
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    // A fresh buffer is recorded at exactly the bytes asked for.
    Allocation allocation { numChannels, needed };

    {
        const std::lock_guard<std::mutex> guard (lock);

        // The smallest kept allocation that holds as many channels and samples: resized
        // within it, the buffer keeps its memory.
        auto best = kept.end();

        for (auto candidate = kept.begin(); candidate != kept.end(); ++candidate)
            if (candidate->allocation.Holds (numChannels, needed) && (best == kept.end() || candidate->allocation.bytes < best->allocation.bytes))
                best = candidate;

        if (best != kept.end())
        {
            buffer = std::move (best->buffer);
            allocation = best->allocation;
            bytesKept -= allocation.bytes;
            kept.erase (best);
        }
    }

    if (buffer == nullptr)
        buffer = std::make_unique<juce::AudioBuffer<float>> (numChannels, numSamples);
    else
        buffer->setSize (numChannels, numSamples, false, false, true);

    const std::lock_guard<std::mutex> guard (lock);
    taken[buffer.get()] = allocation;
    return buffer;
}

void SampleMemory::Give (std::unique_ptr<juce::AudioBuffer<float>> buffer)
{
    if (buffer == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (lock);
    // A buffer not taken from here counts at its present size.
    Allocation allocation { buffer->getNumChannels(), BytesOf (buffer->getNumChannels(), buffer->getNumSamples()) };

    if (const auto found = taken.find (buffer.get()); found != taken.end())
    {
        allocation = found->second;
        taken.erase (found);
    }

    // Past the bound the buffer is freed as it goes out of scope: with 100 bytes allowed, 90 kept
    // and 20 given, nothing is kept.
    if (bytesKept + allocation.bytes > maximumBytesKept)
        return;

    bytesKept += allocation.bytes;
    kept.push_back ({ std::move (buffer), allocation });
}

size_t SampleMemory::BytesKept() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return bytesKept;
}
