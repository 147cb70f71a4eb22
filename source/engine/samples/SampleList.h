#pragma once

#include "engine/voice/KeyMode.h"

#include <juce_core/juce_core.h>

#include <vector>

class SampleSynthesiser;

/** The sample list as the "filenames" property holds it: one path per line, and
    a line's place and the way its files meet the keys decide which notes play its file. */
namespace sample_list
{

/** The lines of a list; line feeds inside double quotes do not split, nothing is trimmed. */
juce::StringArray Lines (const juce::String& list);

/** False for a line of one character or none: it names no file and only holds its place. */
bool NamesAFile (const juce::String& line);

/** The way named by the "keymode" property's text: "turn", "random" or "velocity";
    spread for "spread", an empty text and any text it does not know. */
KeyMode KeyModeOf (const juce::String& text);

/** The property's text for a way: empty for spread, which is the way of a set without one. */
juce::String TextOf (KeyMode way);

/** The notes that play the file of line `index` among `count` lines. Spread: all of them
    for one line, otherwise every count-th note from the index, below 128 - count. In the
    other ways all of them, for the first 128 lines (as many files as there are keys). */
juce::BigInteger NotesOfLine (int index, int count, KeyMode way);

/** The note at which the file of line `index` among `count` lines plays at its recorded
    pitch: 60 minus the index spread over several lines, otherwise 60. */
int RootNoteOfLine (int index, int count, KeyMode way);

/** The names (the listed paths) of the loaded sounds, read under the synthesiser's lock. */
juce::StringArray LoadedSoundNames (const SampleSynthesiser& synth);

/** A listed file that should play but has no sound: missing or unreadable. */
struct MissingFile
{
    int line;
    juce::String path;
};

/** The lines that name a file and have notes to play (in this way) but whose path is not
    among the loaded sounds' names, in list order. */
std::vector<MissingFile> MissingFiles (const juce::String& list, const juce::StringArray& loadedNames, KeyMode way = KeyMode::spread);

} // namespace sample_list
