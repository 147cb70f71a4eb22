#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

/** Where the files of a sample list are on this machine: a project made in
    another user's home folder (on Linux, macOS or Windows) finds its samples at
    the same place in this user's home, and files that moved are looked for by
    name in a folder the user names.
*/
namespace sample_file_lookup
{

/** The file a listed path names here. An absolute path (or one starting "~/",
    for this user's home) that exists is itself; a path inside another user's
    home folder that does not exist is looked for at the same place in `home`
    and taken from there when it exists there. Otherwise an absolute path names
    itself (missing), and any other path names nothing. */
juce::File ListedFile (const juce::String& path, const juce::File& home);

/** The same, with this user's home folder. */
juce::File ListedFile (const juce::String& path);

/** The part of a path below a user's home folder, with '/' separators: "Music/a.wav"
    for "/home/ann/Music/a.wav", "/root/Music/a.wav", "/Users/ann/Music/a.wav" or
    "D:\users\Ann\Music\a.wav". Empty when the path lies in no home folder. */
juce::String PathInsideHome (const juce::String& path);

/** The last part of a path written with either separator. */
juce::String FileNameOf (const juce::String& path);

/** How far a search by name may go, so that a home folder is searched quickly. */
struct SearchLimits
{
    int maximumDepth = 8;
    int maximumEntries = 200000;
};

/** Looks for files by name in a folder and the folders below it, nearest first,
    so the shallowest file of a name wins. Hidden folders are not entered. Ends
    when every name is found, a limit is reached or shouldStop returns true.
    Returns the files found, by name. */
std::map<juce::String, juce::File> FindByName (const juce::File& folder,
                                               const juce::StringArray& names,
                                               SearchLimits limits,
                                               const std::function<bool()>& shouldStop);

} // namespace sample_file_lookup
