#pragma once

#include "engine/samples/SampleFileLookup.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>

/** Looks for files by name below a folder on a thread of its own, so that the
    window stays responsive, and hands what it found to the message thread.
    Destroying it stops the search and waits for its thread.
*/
class FolderSearch : private juce::Thread
{
public:
    using Found = std::map<juce::String, juce::File>;

    FolderSearch();
    ~FolderSearch() override;

    /** Message thread: stops a running search and starts this one. onFound is called on
        the message thread with the files found, unless the search is stopped first; it
        must check that whatever it touches still exists. */
    void Start (const juce::File& folder,
                const juce::StringArray& names,
                sample_file_lookup::SearchLimits limits,
                std::function<void (const Found&)> onFound);

    /** True while the search runs. */
    bool IsSearching() const { return isThreadRunning(); }

private:
    void run() override;

    juce::File folder;
    juce::StringArray names;
    sample_file_lookup::SearchLimits limits;
    std::function<void (const Found&)> onFound;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderSearch)
};
