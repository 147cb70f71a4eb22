#include "SampleSetLoader.h"

#include "PluginProcessor.h"
#include "SampleList.h"

#include <thread>
#include <vector>

namespace
{
    // A request is noticed within this time; the audio thread cannot wake the loader without a lock.
    constexpr int pollMilliseconds = 5;
} // namespace

SampleSetLoader::SampleSetLoader (KorvaleZizozeVizuzuAudioProcessor& processorToLoadFor)
    : juce::Thread ("Sample set loader"), processor (processorToLoadFor)
{
    startThread();
}

SampleSetLoader::~SampleSetLoader()
{
    // A load in progress stops after the file it is decoding.
    stopThread (-1);
}

void SampleSetLoader::Request() noexcept
{
    requested.fetch_add (1);
}

void SampleSetLoader::HandOver (SampleSynthesiser& synth) noexcept
{
    if (! handOverReady.load (std::memory_order_acquire))
        return;

    synth.ReplaceSounds (handOverSet);
    handOverReady.store (false, std::memory_order_release);
    processor.isLoading = false;
}

bool SampleSetLoader::HasWorkPending() const noexcept
{
    return requested.load() != served.load() || HasSetReady();
}

SoundSet SampleSetLoader::Decode (const juce::String& fileList, const std::function<bool()>& shouldStop)
{
    const auto lines = sample_list::Lines (fileList);

    // Each file gets its slot, so the set keeps the order of the list whichever thread decodes it.
    std::vector<juce::SynthesiserSound::Ptr> sounds ((size_t) lines.size());
    std::atomic<int> next { 0 };
    decoded = 0;

    const auto decodeFiles = [&]
    {
        for (auto index = next++; index < lines.size() && ! shouldStop(); index = next++)
        {
            if (! sample_list::NamesAFile (lines[index]))
                continue;

            sounds[(size_t) index] = processor.LoadFile (lines[index], index, lines.size());

            if (sounds[(size_t) index] != nullptr)
                ++decoded;
        }
    };

    {
        std::thread helper;

        if (lines.size() > 1 && juce::SystemStats::getNumCpus() > 1)
            helper = std::thread (decodeFiles);

        decodeFiles();

        if (helper.joinable())
            helper.join();
    }

    SoundSet set;

    for (auto& sound : sounds)
        if (sound != nullptr)
            set.add (sound);

    return set;
}

void SampleSetLoader::Retire (SoundSet& sounds)
{
    if (sounds.isEmpty())
        return;

    {
        const std::lock_guard<std::mutex> guard (retiredLock);
        retired.addArray (sounds);
        sounds.clear();
    }

    // Freed on the thread that decoded their successors, the memory serves the next set warm.
    FreeUnused();
}

void SampleSetLoader::FreeUnused()
{
    const std::lock_guard<std::mutex> guard (retiredLock);

    // Only this list still holds a sound whose count is one: no voice can take it up again.
    for (auto i = retired.size(); --i >= 0;)
        if (retired.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
            retired.remove (i);
}

void SampleSetLoader::run()
{
    while (! threadShouldExit())
    {
        wait (pollMilliseconds);
        FreeUnused();

        // The set handed over last is still waiting for the audio thread.
        if (handOverReady.load (std::memory_order_acquire))
            continue;

        Retire (handOverSet);

        if (requested.load() != served.load())
            Serve();
    }
}

void SampleSetLoader::Serve()
{
    // A reload on a host thread runs: the request is served after it.
    if (processor.isLoading.exchange (true))
        return;

    while (! threadShouldExit())
    {
        const auto generation = requested.load();
        served = generation;

        const auto fileList = processor.properties.GetOrCreate (KorvaleZizozeVizuzuAudioProcessor::fileListKey);

        // An empty list changes nothing.
        if (fileList.isEmpty())
            break;

        const auto overtaken = [this, generation] { return threadShouldExit() || requested.load() != generation; };
        auto sounds = Decode (fileList, overtaken);

        // A newer list wins: its files are decoded instead.
        if (overtaken())
            continue;

        handOverSet.swapWith (sounds);
        handOverReady.store (true, std::memory_order_release);
        return;
    }

    processor.isLoading = false;
}
