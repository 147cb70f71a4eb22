#include "SampleSetLoader.h"

#include "SampleList.h"

#include <ctime>
#include <thread>
#include <vector>

namespace
{
    // How often the idle loader frees replaced sounds whose voices have ended.
    constexpr int freeingIntervalMilliseconds = 50;
} // namespace

void SampleSetLoader::Wakeup::Wait (int milliseconds) noexcept
{
    timespec until {};
    clock_gettime (CLOCK_REALTIME, &until);
    until.tv_nsec += (long) milliseconds * 1000000L;
    until.tv_sec += until.tv_nsec / 1000000000L;
    until.tv_nsec %= 1000000000L;

    while (sem_timedwait (&semaphore, &until) != 0 && errno == EINTR)
    {
    }
}

SampleSetLoader::SampleSetLoader (juce::SharedProperties& propertiesToRead,
                                  const juce::String& keyOfTheList,
                                  const juce::String& keyOfTheKeyMode,
                                  std::atomic<bool>& loadingFlag,
                                  FileDecoder fileDecoder)
    : juce::Thread ("Sample set loader"),
      properties (propertiesToRead),
      listKey (keyOfTheList),
      keyModeKey (keyOfTheKeyMode),
      loading (loadingFlag),
      decodeFile (std::move (fileDecoder))
{
    if (juce::SystemStats::getNumCpus() > 1)
        decodingHelper = std::make_unique<juce::ThreadPool> (juce::ThreadPoolOptions().withThreadName ("Sample decoder").withNumberOfThreads (1));

    startThread();
}

SampleSetLoader::~SampleSetLoader()
{
    // A load in progress stops after the files it is decoding.
    signalThreadShouldExit();
    wakeup.Post();
    stopThread (-1);
}

void SampleSetLoader::Request (Reload reload) noexcept
{
    newestReload = reload;
    requested.fetch_add (1);
    wakeup.Post();
}

void SampleSetLoader::HandOver (SampleSynthesiser& synth) noexcept
{
    if (! TakeReadySet (synth))
        return;

    // The loader takes back the old set, and serves what was asked meanwhile.
    wakeup.Post();
}

bool SampleSetLoader::TakeReadySet (SampleSynthesiser& synth) noexcept
{
    auto expected = HandOverState::ready;

    if (! handOver.compare_exchange_strong (expected, HandOverState::taking, std::memory_order_acquire))
        return false;

    synth.ReplaceSounds (handOverSet, handOverKeyMode);

    // Cleared first: the loader starts no new load before the set is taken.
    loading = false;
    handOver.store (HandOverState::empty, std::memory_order_release);
    return true;
}

bool SampleSetLoader::HasWorkPending() const noexcept
{
    return requested.load() != served.load() || HasSetReady();
}

void SampleSetLoader::LoadNow (Reload reload, SampleSynthesiser& synth)
{
    if (loading.exchange (true))
        return;

    LoadHere (reload, synth, false);
}

void SampleSetLoader::LoadBeforeThisBlock (Reload reload, SampleSynthesiser& synth)
{
    LoadHere (reload, synth, true);
}

void SampleSetLoader::LoadHere (Reload reload, SampleSynthesiser& synth, bool servesEveryRequest)
{
    {
        ++waitingLoads;
        const std::lock_guard<std::mutex> guard (loadLock);
        --waitingLoads;

        TakeReadySet (synth);

        // The audio thread may be swapping a set in right now: the old set is ours once it is done.
        while (handOver.load (std::memory_order_acquire) == HandOverState::taking)
            std::this_thread::yield();

        loading = true;
        Retire (handOverSet);

        if (servesEveryRequest)
            served = requested.load();

        const auto changes = sourceChanges.load();
        const auto list = properties.GetOrCreate (listKey);
        const auto way = CurrentKeyMode();

        if (auto sounds = Load (reload, list, way, changes, synth.CountSounds() == 0, [] { return false; }))
        {
            synth.ReplaceSounds (*sounds, way);
            listOfTheSet = list;
            keyModeOfTheSet = way;
            sourceChangesOfTheSet = changes;
            Retire (*sounds);
        }

        loading = false;
    }

    // A request that came while this load ran is served now.
    wakeup.Post();
}

std::optional<SoundSet> SampleSetLoader::Load (Reload reload, const juce::String& list, KeyMode way, uint32_t changes, bool nothingLoaded, const std::function<bool()>& shouldStop)
{
    if (! IsWanted (reload, list, way, changes, nothingLoaded))
        return {};

    return Decode (list, way, shouldStop);
}

KeyMode SampleSetLoader::CurrentKeyMode() const
{
    return sample_list::KeyModeOf (properties.Get (keyModeKey));
}

bool SampleSetLoader::IsWanted (Reload reload, const juce::String& list, KeyMode way, uint32_t changes, bool nothingLoaded) const
{
    if (list.isEmpty())
        return reload == Reload::ifListChanged && listOfTheSet.isNotEmpty();

    switch (reload)
    {
        case Reload::always:          return true;
        case Reload::ifNothingLoaded: return nothingLoaded;
        case Reload::ifListChanged:   return list != listOfTheSet || way != keyModeOfTheSet || changes != sourceChangesOfTheSet;
    }

    return false;
}

SoundSet SampleSetLoader::Decode (const juce::String& list, KeyMode way, const std::function<bool()>& shouldStop)
{
    const auto lines = sample_list::Lines (list);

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

            sounds[(size_t) index] = decodeFile (lines[index], index, lines.size(), way);

            if (sounds[(size_t) index] != nullptr)
                ++decoded;
        }
    };

    if (decodingHelper != nullptr && lines.size() > 1)
    {
        juce::WaitableEvent helperDone;
        decodingHelper->addJob ([&]
        {
            decodeFiles();
            helperDone.signal();
        });

        decodeFiles();
        helperDone.wait();
    }
    else
    {
        decodeFiles();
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
        wakeup.Wait (freeingIntervalMilliseconds);
        FreeUnused();

        // The set handed over last is still waiting for the audio thread.
        if (HasSetReady())
            continue;

        const std::lock_guard<std::mutex> guard (loadLock);
        Retire (handOverSet);
        Serve();
    }
}

void SampleSetLoader::Serve()
{
    while (! threadShouldExit() && waitingLoads == 0 && ! HasSetReady())
    {
        const auto generation = requested.load();

        if (generation == served)
            break;

        // The newest request as it stands: its kind and the list now in place.
        const auto reload = newestReload.load();
        const auto changes = sourceChanges.load();
        const auto list = properties.GetOrCreate (listKey);
        const auto way = CurrentKeyMode();
        loading = true;

        // Only a newer request for something else stops the decoding (a restore of the
        // list being decoded lets it finish), or a load that waits on another thread.
        const auto overtaken = [this, generation, changes, &list, way]
        {
            return threadShouldExit() || waitingLoads > 0
                || (requested.load() != generation
                    && (newestReload == Reload::always || sourceChanges != changes || properties.Get (listKey) != list
                        || CurrentKeyMode() != way));
        };

        auto sounds = Load (reload, list, way, changes, false, overtaken);

        if (overtaken())
            continue;

        served = generation;

        if (sounds.has_value())
        {
            listOfTheSet = list;
            keyModeOfTheSet = way;
            sourceChangesOfTheSet = changes;
            handOverSet.swapWith (*sounds);
            handOverKeyMode = way;
            handOver.store (HandOverState::ready, std::memory_order_release);
            return;
        }
    }

    if (! HasSetReady())
        loading = false;
}
