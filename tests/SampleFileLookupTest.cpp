/*
 * Tests sample_file_lookup and sample_list against real files made in a temporary folder.
 * PathInsideHome extracts the part of a Unix, macOS or Windows path below a user's home folder.
 * ListedFile uses that part to find a missing listed file under the current home instead.
 * FindByName searches a folder tree for file names, nearest first, within depth and entry limits
 * and with a callback that can stop it. MissingFiles reports which list lines name files that have
 * no loaded sound.
 */
#include "TestSupport.h"

#include "engine/samples/SampleFileLookup.h"
#include "engine/samples/SampleList.h"

#include <gtest/gtest.h>

namespace lookup = sample_file_lookup;

namespace
{
    juce::File Touch (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.create();
        return file;
    }

    juce::String Found (const std::map<juce::String, juce::File>& found, const juce::String& name, const juce::File& root)
    {
        const auto match = found.find (name);
        // Returns "(none)" for a name not found, otherwise the path relative to root, which keeps
        // failure messages readable.
        return match == found.end() ? juce::String ("(none)") : match->second.getRelativePathFrom (root);
    }
} // namespace

TEST (SampleFileLookup, TellsThePartOfAPathBelowAnyUsersHomeFolder)
{
    // Only /home/<user>, /root, /Users/<user> and a single drive letter followed by Users\<user>
    // count, with the Windows folder matched in any case. A lower-case /users, a nested /srv/home,
    // an empty user name, a two-letter drive and relative paths all give an empty result.
    const std::pair<const char*, const char*> cases[] {
        { "/home/ann/Music/Kick.wav", "Music/Kick.wav" },
        { "/root/Music/Kick.wav", "Music/Kick.wav" },
        { "/Users/ann/Music/Kick.wav", "Music/Kick.wav" },
        { "C:\\Users\\Ann\\Music\\Kick.wav", "Music/Kick.wav" },
        { "d:\\USERS\\ann\\Drum Kits\\Kick.wav", "Drum Kits/Kick.wav" },
        { "E:/Users/ann/Kick.wav", "Kick.wav" },
        { "/home/ann", "" },
        { "/home//Kick.wav", "" },
        { "/homes/ann/Kick.wav", "" },
        { "/srv/home/ann/Kick.wav", "" },
        { "/users/ann/Kick.wav", "" },
        { "C:\\Samples\\Kick.wav", "" },
        { "CD:\\Users\\ann\\Kick.wav", "" },
        { "Music/Kick.wav", "" },
        { "", "" },
    };

    for (const auto& [path, inside] : cases)
        EXPECT_EQ (lookup::PathInsideHome (path), inside) << path;

    // FileNameOf takes the last component after either kind of separator.
    EXPECT_EQ (lookup::FileNameOf ("C:\\Users\\Ann\\Kick.wav"), "Kick.wav");
    EXPECT_EQ (lookup::FileNameOf ("/s/Snare.flac"), "Snare.flac");
}

TEST (SampleFileLookup, MissingFilesFromAnotherHomeAreTakenFromThisOne)
{
    const testing_support::TemporaryFolder folder;
    const auto home = folder.file ("me");
    const auto here = Touch (home.getChildFile ("Music/Drums/Kick.wav"));
    const auto elsewhere = Touch (folder.file ("elsewhere/Snare.wav"));

    const struct
    {
        juce::String listed;
        juce::File expected;
    } cases[] {
        { "/home/someone/Music/Drums/Kick.wav", here },
        { "/Users/someone/Music/Drums/Kick.wav", here },
        { "C:\\Users\\Someone\\Music\\Drums\\Kick.wav", here },
        { "/root/Music/Drums/Kick.wav", juce::File ("/root/Music/Drums/Kick.wav").exists() ? juce::File ("/root/Music/Drums/Kick.wav") : here },
        // Found where it is listed: the other home is not looked at.
        { elsewhere.getFullPathName(), elsewhere },
        // Not in this home either: the listed path, still missing; a Windows path names nothing here.
        { "/home/someone/Music/Gone.wav", juce::File ("/home/someone/Music/Gone.wav") },
        { "C:\\Users\\Someone\\Music\\Gone.wav", {} },
        { "C:\\Samples\\Kick.wav", {} },
        // Relative paths name nothing, wherever they would lead.
        { "Music/Drums/Kick.wav", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lookup::ListedFile (c.listed, home), c.expected) << c.listed;
}

TEST (SampleFileLookup, FindsFilesByNameNearestFirstWithinItsLimits)
{
    const testing_support::TemporaryFolder folder;
    const auto root = folder.file ("Samples");
    Touch (root.getChildFile ("Kits/Old/Deep/Kick.wav"));
    Touch (root.getChildFile ("Kits/New/Kick.wav"));
    Touch (root.getChildFile ("Kits/Snare.wav"));
    Touch (root.getChildFile (".cache/Hat.wav"));
    Touch (root.getChildFile ("a/b/c/d/Crash.wav"));
    // Ride.wav is created as a folder, so a name that matches only a folder must not be returned.
    root.getChildFile ("Ride.wav").createDirectory();

    // The stop callback always returns false, so each search runs to its limits.
    const auto search = [&root] (lookup::SearchLimits limits)
    { return lookup::FindByName (root, { "Kick.wav", "Snare.wav", "Hat.wav", "Crash.wav", "Ride.wav", "Tom.wav" }, limits, [] { return false; }); };

    // With default limits, Kick.wav at depth 2 wins over the copy at depth 3.
    const auto found = search ({});
    EXPECT_EQ (Found (found, "Kick.wav", root), "Kits/New/Kick.wav");
    EXPECT_EQ (Found (found, "Snare.wav", root), "Kits/Snare.wav");
    EXPECT_EQ (Found (found, "Crash.wav", root), "a/b/c/d/Crash.wav");
    EXPECT_EQ (Found (found, "Hat.wav", root), "(none)") << "hidden folders are not entered";
    EXPECT_EQ (Found (found, "Ride.wav", root), "(none)") << "a folder is not a sample";
    EXPECT_EQ (found.size(), 3u);

    // Crash.wav lies in a folder of depth four.
    EXPECT_EQ (Found (search ({ 3, 1000 }), "Crash.wav", root), "(none)");
    // A depth limit of 3 misses Crash.wav and 4 finds it; the first field of SearchLimits limits
    // depth.
    EXPECT_EQ (Found (search ({ 4, 1000 }), "Crash.wav", root), "a/b/c/d/Crash.wav");

    // Every entry counts, files and folders: the root holds four, then "a" (read before
    // "Kits") one, and Kits three.
    EXPECT_EQ (Found (search ({ 8, 5 }), "Snare.wav", root), "(none)");
    // By the time Snare.wav is reached, 4 + 1 + 3 = 8 entries have been read, so a limit of 8
    // finds it and a limit of 5 does not.
    EXPECT_EQ (Found (search ({ 8, 8 }), "Snare.wav", root), "Kits/Snare.wav");

    // A stop callback returning true ends the search with nothing found; a folder that does not
    // exist also gives nothing.
    EXPECT_TRUE (lookup::FindByName (root, { "Snare.wav" }, {}, [] { return true; }).empty());
    EXPECT_TRUE (lookup::FindByName (folder.file ("nowhere"), { "Snare.wav" }, {}, [] { return false; }).empty());
}

TEST (SampleList, MissingFilesAreTheLinesWithNotesButNoSound)
{
    const auto missing = sample_list::MissingFiles ("/a.wav\n\n/b.wav\nx\n/c.wav", { "/a.wav", "/c.wav" });
    ASSERT_EQ (missing.size(), 1u);
    EXPECT_EQ (missing[0].line, 2);
    EXPECT_EQ (missing[0].path, "/b.wav");

    // Of 100 lines only the first 28 have notes; the others never load and are not missing.
    juce::StringArray lines;
    for (int i = 0; i < 100; ++i)
        lines.add ("/s/" + juce::String (i) + ".wav");

    // With nothing loaded, 100 lines yield only 28 missing files, the last being /s/27.wav on the
    // 28th line.
    const auto many = sample_list::MissingFiles (lines.joinIntoString ("\n"), {});
    ASSERT_EQ (many.size(), 28u);
    EXPECT_EQ (many.back().path, "/s/27.wav");

    EXPECT_TRUE (sample_list::MissingFiles ("", {}).empty());
}
