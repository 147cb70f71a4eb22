#pragma once

#include "engine/voice/SampleSynthesiser.h"
#include "framework/SharedProperties.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include <semaphore.h>

/** Loads sample sets: at once on a host's thread, or for the audio thread on its own threads.

    The audio thread only counts up a request number and wakes the loader, and
    between two blocks takes a finished set in exchange for the one it played;
    none of it allocates, frees, opens a file or waits. The loader's thread serves
    the newest request as it stands, its list and its kind (a set overtaken by a
    newer request is dropped), takes back what the audio thread let go of, and
    frees replaced sounds once no voice plays them. Files are decoded on two
    threads where there are two cores; one load decodes at a time.
*/
class SampleSetLoader : private juce::Thread
{
public:
    /** Decodes one listed file into a sound for its share of the keyboard (its line's
        index among count lines, in the way the files meet the keys); null when the file gives none. */
    using FileDecoder = std::function<juce::SynthesiserSound::Ptr (const juce::String& path, int index, int count, KeyMode way)>;

    /** When a reload decodes the listed files. */
    enum class Reload
    {
        always,          // a drop or a program change: the files may have changed; an empty list changes nothing
        ifNothingLoaded, // a preparation
        ifListChanged    // a restored state, a new instance or another way: only another list or way than the set's is decoded, and an empty list leaves no sounds
    };

    /** Loads the list stored under listKey, its files meeting the keys in the way stored
        under keyModeKey. loadingFlag is set while a load runs or its set waits for the audio
        thread; only one load runs at a time. */
    SampleSetLoader (juce::SharedProperties& properties, const juce::String& listKey, const juce::String& keyModeKey,
                     std::atomic<bool>& loadingFlag, FileDecoder decodeFile);
    ~SampleSetLoader() override;

    /** Audio thread: asks for a reload on the loader's threads. Only the newest request
        counts: an older one's kind does not change how it is served. */
    void Request (Reload reload) noexcept;

    /** Audio thread, before a block: puts a finished set in place of the synthesiser's sounds. */
    void HandOver (SampleSynthesiser& synth) noexcept;

    /** Reloads on the calling thread before it returns (never the real-time audio thread);
        does nothing while another load runs. */
    void LoadNow (Reload reload, SampleSynthesiser& synth);

    /** The offline audio thread, before a block: reloads before it returns, as the newest
        request. A load running in the background is stopped after the files it is
        decoding, and a set it finished is put in place first. */
    void LoadBeforeThisBlock (Reload reload, SampleSynthesiser& synth);

    /** Any thread: what the listed files decode to has changed (a restored state brought
        other kept audio), so the next reload that compares lists decodes the same list. */
    void SourcesChanged() noexcept { sourceChanges.fetch_add (1); }

    /** How many sounds the current or last load has decoded. */
    int CountDecoded() const noexcept { return decoded; }

    /** True while a request waits to be taken up or a finished set waits for the audio thread. */
    bool HasWorkPending() const noexcept;

    /** True while a finished set waits for the audio thread. */
    bool HasSetReady() const noexcept { return handOver != HandOverState::empty; }

private:
    /** A POSIX semaphore: posting it neither locks nor allocates, so the audio thread may wake the loader. */
    class Wakeup
    {
    public:
        Wakeup() { sem_init (&semaphore, 0, 0); }
        ~Wakeup() { sem_destroy (&semaphore); }

        void Post() noexcept { sem_post (&semaphore); }

        /** Waits until posted or until the time has passed. */
        void Wait (int milliseconds) noexcept;

    private:
        sem_t semaphore;

        JUCE_DECLARE_NON_COPYABLE (Wakeup)
    };

    /** Where the set finished in the background is: with the loader, waiting for a
        block, or being swapped in by the thread that took it. */
    enum class HandOverState
    {
        empty,
        ready,
        taking
    };

    void run() override;
    /** Serves the newest request, unless it is served already or a set waits. */
    void Serve();
    /** Loads on the calling thread under the load lock; when it serves every request,
        the requests made before it need no load of their own. */
    void LoadHere (Reload reload, SampleSynthesiser& synth, bool servesEveryRequest);
    /** Puts a set that waits for the audio thread in place now; false when none waits. */
    bool TakeReadySet (SampleSynthesiser& synth) noexcept;
    /** Decodes the list when the reload asks for it; nothing when the sounds are to stay. */
    std::optional<SoundSet> Load (Reload reload, const juce::String& list, KeyMode way, uint32_t changes, bool nothingLoaded, const std::function<bool()>& shouldStop);

    /** Whether a reload of this kind decodes this list in this way, given the set's. */
    bool IsWanted (Reload reload, const juce::String& list, KeyMode way, uint32_t changes, bool nothingLoaded) const;
    SoundSet Decode (const juce::String& list, KeyMode way, const std::function<bool()>& shouldStop);
    /** The way the files meet the keys, as the properties say now. */
    KeyMode CurrentKeyMode() const;
    void Retire (SoundSet& sounds);
    void FreeUnused();

    juce::SharedProperties& properties;
    const juce::String listKey;
    const juce::String keyModeKey;
    std::atomic<bool>& loading;
    const FileDecoder decodeFile;

    // Held by the thread that loads: one load decodes at a time.
    std::mutex loadLock;
    // Loads waiting for the lock on a host's or the offline audio thread; a background load gives way to them.
    std::atomic<int> waitingLoads { 0 };

    // The list and way of the set in place or waiting for the audio thread; only the holder of loadLock uses them.
    juce::String listOfTheSet;
    KeyMode keyModeOfTheSet = KeyMode::spread;
    // The count of source changes when that set's decoding began.
    uint32_t sourceChangesOfTheSet = 0;

    std::atomic<uint32_t> sourceChanges { 0 };
    std::atomic<uint32_t> requested { 0 };
    std::atomic<uint32_t> served { 0 };
    std::atomic<Reload> newestReload { Reload::ifListChanged };
    std::atomic<int> decoded { 0 };
    Wakeup wakeup;

    // The finished set while ready, and its way; after the swap, the set the audio thread let go of.
    SoundSet handOverSet;
    KeyMode handOverKeyMode = KeyMode::spread;
    std::atomic<HandOverState> handOver { HandOverState::empty };

    std::mutex retiredLock;
    SoundSet retired;

    // The second decoding thread, kept for the loader's life; none on a single core.
    std::unique_ptr<juce::ThreadPool> decodingHelper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSetLoader)
};
