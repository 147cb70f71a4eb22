/*
 * Runs one name search below a folder on its own thread; Start sets the members the thread reads
 * and then starts it, and run hands the result to the message thread.
 */
#include "FolderSearch.h"

FolderSearch::FolderSearch()
    : juce::Thread ("Sample folder search")
{
}

FolderSearch::~FolderSearch()
{
    // The search looks at its stop flag between folder entries, so this is quick.
    stopThread (-1);
}

void FolderSearch::Start (const juce::File& folderToSearch,
                          const juce::StringArray& namesToFind,
                          sample_file_lookup::SearchLimits searchLimits,
                          std::function<void (const Found&)> callback)
{
    // This waits however long the old search takes, so that no running search reads the members
    // while they are replaced.
    stopThread (-1);

    folder = folderToSearch;
    names = namesToFind;
    limits = searchLimits;
    onFound = std::move (callback);
    startThread();
}

void FolderSearch::run()
{
    auto found = sample_file_lookup::FindByName (folder, names, limits, [this] { return threadShouldExit(); });

    if (threadShouldExit())
        return;

    // The callback is copied into the message, so a later Start that replaces onFound leaves this
    // delivery unchanged.
    juce::MessageManager::callAsync ([callback = onFound, found = std::move (found)] { callback (found); });
}
