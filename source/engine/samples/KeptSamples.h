#pragma once

#include "KeptSample.h"

#include <map>
#include <mutex>
#include <vector>

/** The samples a processor keeps in its project, by listed path.

    While keeping is on, the loader makes each listed file's sound from its kept
    sample when there is one, and keeps the audio of every file it decodes; a
    save appends the kept samples of the listed files after the state's document,
    and a restore takes them back. Every access takes a short lock; nothing slow
    (encoding, decoding, copying the audio) runs under it.
*/
class KeptSamples
{
public:
    /** Switching keeping off forgets every kept sample. */
    void SetEnabled (bool keep);
    bool IsEnabled() const;

    /** The kept sample of a path while keeping is on; null otherwise. */
    KeptSample::Ptr Find (const juce::String& path) const;

    /** Keeps a sample while keeping is on, unless its path already has one. */
    void Add (KeptSample::Ptr kept);

    /** Forgets the kept sample of a path (one whose audio turned out damaged). */
    void Forget (const juce::String& path);

    /** Appends the kept samples of the listed files, in list order, after a state's
        document; nothing when none is kept. */
    void AppendTo (juce::MemoryBlock& state, const juce::String& list) const;

    /** Takes the kept samples of the listed files from the bytes that followed a restored
        state's document: kept samples whose records are unchanged stay as they are, damaged
        records are left out. Returns true when the kept audio differs from before. */
    bool Restore (bool keep, const juce::String& list, const void* data, size_t size);

    /** How many listed files are kept, and the bytes their records take. */
    struct Summary
    {
        int files = 0;
        juce::int64 bytes = 0;
    };

    Summary Summarise (const juce::String& list) const;

    /** The list with every kept file written into the folder (see KeptSample::WriteInto)
        and its lines naming the written files; lines whose files are not kept stay. */
    juce::String WriteInto (const juce::File& folder, const juce::String& list, juce::AudioFormatManager& formats) const;

private:
    /** The kept samples of the listed files, once each, in list order. */
    std::vector<KeptSample::Ptr> Listed (const juce::String& list) const;

    mutable std::mutex lock;
    bool enabled = false;
    std::map<juce::String, KeptSample::Ptr> samples;
};
