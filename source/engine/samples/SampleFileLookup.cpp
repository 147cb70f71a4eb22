/*
 * Resolves the paths in a sample list to files on this machine. A path that lies in some user's
 * home folder is rewritten to the same place in this user's home, and files that have moved are
 * searched for by name in a folder tree. The search is breadth first and bounded by depth, by
 * entry count and by a stop callback. HomeParts splits off the home prefix that PathInsideHome and
 * ListedFile rely on.
 */
#include "SampleFileLookup.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <set>
#include <vector>

namespace sample_file_lookup
{

namespace
{
    namespace fs = std::filesystem;

    bool IsDriveName (const juce::String& part)
    {
        // A Windows drive part such as "D:" is exactly one letter and a colon; "DD:" or "1:" does
        // not count.
        return part.length() == 2 && juce::CharacterFunctions::isLetter (part[0]) && part[1] == ':';
    }

    // How many leading parts of a split path name a home folder: "", "home", "ann" is three.
    int HomeParts (const juce::StringArray& parts)
    {
        const auto named = [&parts] (int index) { return parts.size() > index && parts[index].isNotEmpty(); };

        // "/root/x" splits into "", "root", "x", so root's home takes two parts and no user name
        // follows it.
        if (parts[0].isEmpty() && parts[1] == "root")
            return 2;

        if (parts[0].isEmpty() && (parts[1] == "home" || parts[1] == "Users") && named (2))
            return 3;

        if (IsDriveName (parts[0]) && parts[1].equalsIgnoreCase ("users") && named (2))
            return 3;

        return 0;
    }

    juce::String NameOf (const fs::path& path)
    {
        return juce::String::fromUTF8 (path.filename().u8string().c_str());
    }
} // namespace

juce::String PathInsideHome (const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens (path.replaceCharacter ('\\', '/'), "/", "");

    const auto home = HomeParts (parts);

    if (home == 0)
        return {};

    // For "/home/ann/Music/a.wav" this drops "", "home" and "ann", which leaves "Music/a.wav".
    parts.removeRange (0, home);
    return parts.joinIntoString ("/");
}

juce::String FileNameOf (const juce::String& path)
{
    return path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}

juce::File ListedFile (const juce::String& path, const juce::File& home)
{
    const auto absolute = path.startsWithChar ('/') || path.startsWith ("~/");

    // An absolute path that already exists wins, even when it lies in another user's home.
    if (absolute && juce::File (path).exists())
        return juce::File (path);

    // The list itself is left as it is, so the project still plays where it was made.
    const auto inside = PathInsideHome (path);

    // A default File for home disables the rewrite, so only the absolute-path rules apply.
    if (inside.isNotEmpty() && home != juce::File())
    {
        const auto here = home.getChildFile (inside);

        if (here.exists())
            return here;
    }

    // A missing absolute path is still returned, so callers can name the missing file; a relative
    // path resolves to no file at all.
    return absolute ? juce::File (path) : juce::File();
}

juce::File ListedFile (const juce::String& path)
{
    return ListedFile (path, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

std::map<juce::String, juce::File> FindByName (const juce::File& folder,
                                               const juce::StringArray& names,
                                               SearchLimits limits,
                                               const std::function<bool()>& shouldStop)
{
    std::map<juce::String, juce::File> found;
    std::set<juce::String> wanted (names.begin(), names.end());
    // The empty name is dropped because no entry has that name; kept, it would stop found from
    // ever reaching wanted's size, and the search would always run to a limit.
    wanted.erase (juce::String());

    // Breadth first: every folder of one depth is read before any deeper one.
    std::deque<std::pair<fs::path, int>> folders { { fs::u8path (folder.getFullPathName().toStdString()), 0 } };
    auto entries = 0;

    // The search stops as soon as every wanted name has a file.
    while (! folders.empty() && found.size() < wanted.size())
    {
        const auto [path, depth] = folders.front();
        folders.pop_front();

        std::vector<fs::path> below;
        std::error_code error;

        for (fs::directory_iterator it (path, fs::directory_options::skip_permission_denied, error), end; ! error && it != end; it.increment (error))
        {
            // The entry count runs across all folders, so maximumEntries bounds the whole search;
            // on a stop, the files found so far are returned.
            if (shouldStop() || ++entries > limits.maximumEntries)
                return found;

            const auto name = NameOf (it->path());
            std::error_code typeError;

            // Hidden folders hold caches and settings, not a musician's samples.
            if (it->is_directory (typeError))
            {
                // Subfolders are queued only while depth is below maximumDepth; with 8, folders up
                // to depth 8 are read, and deeper ones are not.
                if (depth < limits.maximumDepth && ! name.startsWithChar ('.'))
                    below.push_back (it->path());
            }
            else if (wanted.count (name) > 0 && found.count (name) == 0)
            {
                // Only the first file of a name is kept, which is the shallowest one because
                // folders are read breadth first.
                found[name] = juce::File (juce::String::fromUTF8 (it->path().u8string().c_str()));
            }
        }

        // In name order, so that of two equally near files the same one wins every time.
        std::sort (below.begin(), below.end(), [] (const fs::path& a, const fs::path& b) { return NameOf (a).compareNatural (NameOf (b)) < 0; });

        for (const auto& next : below)
            folders.emplace_back (next, depth + 1);
    }

    return found;
}

} // namespace sample_file_lookup
