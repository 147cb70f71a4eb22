/*
 * Interprets the sample-list text. It splits the list into lines, and for each line's place and
 * key mode it works out which MIDI notes play that line's file and at which root note. It then
 * checks the list against the names of the synthesiser's loaded sounds to report lines that should
 * play but have no sound.
 */
#include "SampleList.h"

#include "engine/voice/SampleSynthesiser.h"
#include "engine/voice/SamplerLog.h"

#include <algorithm>
#include <utility>

namespace sample_list
{

namespace
{
    constexpr int numMidiNotes = 128;
    constexpr int rootNote = 60;

    constexpr std::pair<KeyMode, const char*> keyModeTexts[] { { KeyMode::turn, "turn" },
                                                               { KeyMode::random, "random" },
                                                               { KeyMode::velocity, "velocity" } };
} // namespace

juce::StringArray Lines (const juce::String& list)
{
    juce::StringArray lines;
    // Empty lines stay as tokens, so every line keeps its index and its notes.
    lines.addTokens (list, "\n", "\"");
    return lines;
}

bool NamesAFile (const juce::String& line)
{
    return line.length() > 1;
}

KeyMode KeyModeOf (const juce::String& text)
{
    for (const auto& [way, name] : keyModeTexts)
        if (text == name)
            return way;

    return KeyMode::spread;
}

juce::String TextOf (KeyMode way)
{
    for (const auto& [known, name] : keyModeTexts)
        if (known == way)
            return name;

    return {};
}

juce::BigInteger NotesOfLine (int index, int count, KeyMode way)
{
    juce::BigInteger notes;

    // In the one-file ways, each of the first 128 lines may answer any key; lines past that get no
    // notes.
    if (key_mode::PicksOneFile (way))
    {
        // No more sounds than keys, as spread over them.
        if (index < numMidiNotes)
            notes.setRange (0, numMidiNotes, true);
    }
    else if (count == 1)
    {
        notes.setRange (0, numMidiNotes, true);
    }
    else
    {
        for (auto note = index; note < numMidiNotes - count; note += count)
            notes.setBit (note);
    }

    return notes;
}

int RootNoteOfLine (int index, int count, KeyMode way)
{
    return count == 1 || key_mode::PicksOneFile (way) ? rootNote : rootNote - (index % count);
}

juce::StringArray LoadedSoundNames (const SampleSynthesiser& synth)
{
    juce::StringArray names;

    // No more sounds than notes, and no allocation while the audio thread may wait for the lock.
    names.ensureStorageAllocated (numMidiNotes);
    // The lock is taken only after storage is reserved, so adding names does not allocate while it
    // is held.
    const juce::ScopedLock lock (synth.getLock());

    // Sounds of any other class are skipped, and at most 128 names are collected.
    for (int i = 0; i < synth.getNumSounds() && names.size() < numMidiNotes; ++i)
        if (const auto* sound = dynamic_cast<const juce::SamplerSoundLog*> (synth.getSound (i).get()))
            names.add (sound->sampleName);

    return names;
}

std::vector<MissingFile> MissingFiles (const juce::String& list, const juce::StringArray& loadedNames, KeyMode way)
{
    const auto lines = Lines (list);
    std::vector<MissingFile> missing;

    // Sorted, so that a window asking at every paint costs no more than a sort for a long list.
    std::vector<juce::String> loaded (loadedNames.begin(), loadedNames.end());
    std::sort (loaded.begin(), loaded.end());

    // A line with no notes is never reported missing, because no key could play it anyway.
    for (int i = 0; i < lines.size(); ++i)
        if (NamesAFile (lines[i]) && ! NotesOfLine (i, lines.size(), way).isZero() && ! std::binary_search (loaded.begin(), loaded.end(), lines[i]))
            missing.push_back ({ i, lines[i] });

    return missing;
}

} // namespace sample_list
