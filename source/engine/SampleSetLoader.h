#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class KorvaleZizozeVizuzuAudioProcessor;
class SampleSynthesiser;

/** The sounds of one sample set, in the order of the file list. */
using SoundSet = juce::ReferenceCountedArray<juce::SynthesiserSound>;

/** Loads sample sets away from the audio thread.

    The audio thread only counts up a request number and, between two blocks,
    takes a finished set in exchange for the one it played; neither step
    allocates, frees, opens a file or waits. The loader's thread serves the newest
    request (a set overtaken by a newer request is dropped), takes back what the
    audio thread let go of, and frees replaced sounds once no voice plays them.
*/
class SampleSetLoader : private juce::Thread
{
public:
    explicit SampleSetLoader (KorvaleZizozeVizuzuAudioProcessor& processorToLoadFor);
    ~SampleSetLoader() override;

    /** Audio thread: asks for the listed files to be loaded. */
    void Request() noexcept;

    /** Audio thread, before a block: puts a finished set in place of the synthesiser's sounds. */
    void HandOver (SampleSynthesiser& synth) noexcept;

    /** Decodes the listed files (the list text as stored) on up to two threads.
        Stops between files once shouldStop returns true; it may be asked from both threads. */
    SoundSet Decode (const juce::String& fileList, const std::function<bool()>& shouldStop);

    /** Takes sounds that were replaced (never on the real-time audio thread): those no
        voice plays are freed at once, the others by the loader's thread once their voices end. */
    void Retire (SoundSet& sounds);

    /** How many sounds the current or last load has decoded. */
    int CountDecoded() const noexcept { return decoded; }

    /** True while a request waits to be taken up or a finished set waits for the audio thread. */
    bool HasWorkPending() const noexcept;

    /** True while a finished set waits for the audio thread. */
    bool HasSetReady() const noexcept { return handOverReady; }

private:
    void run() override;
    void Serve();
    void FreeUnused();

    KorvaleZizozeVizuzuAudioProcessor& processor;

    std::atomic<uint32_t> requested { 0 };
    std::atomic<uint32_t> served { 0 };
    std::atomic<int> decoded { 0 };

    // The finished set while handOverReady is set; after the swap, the set the audio thread let go of.
    SoundSet handOverSet;
    std::atomic<bool> handOverReady { false };

    std::mutex retiredLock;
    SoundSet retired;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSetLoader)
};
