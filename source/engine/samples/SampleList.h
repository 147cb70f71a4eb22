#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class SampleSynthesiser;

/** The sample list as the "filenames" property holds it: one path per line, and
    a line's place decides which notes play its file. */
namespace sample_list
{

/** The lines of a list; line feeds inside double quotes do not split, nothing is trimmed. */
juce::StringArray Lines (const juce::String& list);

/** False for a line of one character or none: it names no file and only holds its place. */
bool NamesAFile (const juce::String& line);

/** The notes that play the file of line `index` among `count` lines: all of them for
    one line, otherwise every count-th note from the index, below 128 - count. */
juce::BigInteger NotesOfLine (int index, int count);

/** The note at which the file of line `index` among `count` lines plays at its recorded pitch. */
int RootNoteOfLine (int index, int count);

/** The names (the listed paths) of the loaded sounds, read under the synthesiser's lock. */
juce::StringArray LoadedSoundNames (const SampleSynthesiser& synth);

/** A listed file that should play but has no sound: missing or unreadable. */
struct MissingFile
{
    int line;
    juce::String path;
};

/** The lines that name a file and have notes to play but whose path is not among
    the loaded sounds' names, in list order. */
std::vector<MissingFile> MissingFiles (const juce::String& list, const juce::StringArray& loadedNames);

} // namespace sample_list
