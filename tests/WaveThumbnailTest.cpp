/*
 * Tests the sample strip: which file names it accepts for dragging and for the chooser, how a drop
 * turns files and folders into a newline-joined list stored under "filenames" in the processor's
 * properties and raises reloadRequested, and which status text, note, colour and line limit it
 * shows. Status cases are checked both through the static Describe and through CurrentStatus on a
 * live processor. Colours are also checked as drawn, by counting pixels of a Snapshot that IsInkOf
 * matches, so these tests fail if the strip draws in other colours than its status reports.
 */
#include "TestSupport.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

using testing_support::Snapshot;

namespace
{
    // These must equal the colours the strip reports: Describe's test compares them exactly, while
    // the snapshot checks only match pixels near them.
    const juce::Colour listColour (0xffc8c8c8);
    const juce::Colour missingColour (0xffff3000);
    const juce::Colour loadingColour (0xffffc832);

    // A strip of the editor's size over a processor that has served its start-up reload request.
    class DropStrip : public ::testing::Test
    {
    protected:
        DropStrip()
        {
            // Cleared so that a true seen later can only come from the test's own drop.
            processor.reloadRequested = false;
            // The snapshot checks rely on this height: rows 0 to 72 hold the list, rows 72 to 100
            // the note about missing files.
            strip.setBounds (0, 0, 375, 100);
        }

        juce::String FileList() { return processor.properties.Get ("filenames"); }

        KorvaleZizozeVizuzuAudioProcessor processor;
        WaveThumbnail strip { processor };
    };

    int InkPixels (const juce::Image& image, juce::Colour ink)
    {
        return testing_support::CountPixels (image, [ink] (juce::Colour pixel) { return testing_support::IsInkOf (pixel, ink); });
    }
} // namespace

TEST (WaveThumbnailNames, AcceptsTheSamplePlayersAudioExtensionsInAnyCase)
{
    // Only the last extension counts, in any case, and a leading folder path is ignored.
    for (const auto* name : { "a.wav", "B.WAV", "c.mp3", "d.aiff", "e.aif", "f.FLAC", "/x/g.Wav" })
        EXPECT_TRUE (WaveThumbnail::isFileNameAudio (name)) << name;

    // Ogg is left out here though the chooser accepts it; a bare "wav" has no extension, and
    // "a.wav.txt" ends in a non-audio one.
    for (const auto* name : { "a.ogg", "b.bwf", "c.mp4", "notes.txt", "wav", "a.wav.txt", "" })
        EXPECT_FALSE (WaveThumbnail::isFileNameAudio (name)) << name;
}

TEST_F (DropStrip, IsInterestedOnlyWhenAnAudioFileIsDragged)
{
    EXPECT_FALSE (strip.isInterestedInFileDrag ({}));
    EXPECT_FALSE (strip.isInterestedInFileDrag ({ "/s/notes.txt" }));
    // One audio file among others is enough to accept the drag.
    EXPECT_TRUE (strip.isInterestedInFileDrag ({ "/s/notes.txt", "/s/Kick.WAV" }));
}

TEST_F (DropStrip, DropListsTheAudioFilesInOrderAndRequestsAReload)
{
    // Non-audio files are dropped from the list while the audio ones keep their drop order; the
    // drop position plays no part in the result.
    strip.filesDropped ({ "/s/Kick.WAV", "/s/notes.txt", "/s/Snare.flac" }, 10, 10);

    EXPECT_EQ (FileList(), "/s/Kick.WAV\n/s/Snare.flac");
    EXPECT_TRUE (processor.reloadRequested);
}

TEST_F (DropStrip, DropWithoutAudioChangesNothing)
{
    strip.filesDropped ({ "/s/notes.txt" }, 0, 0);
    // A drop without audio creates no entry at all, and, as the next part shows, leaves an
    // existing list and the reload flag untouched.
    EXPECT_FALSE (processor.properties.Snapshot().count ("filenames"));
    EXPECT_FALSE (processor.reloadRequested);

    processor.properties.Set ("filenames", "/s/Kick.wav");
    strip.filesDropped ({ "/s/notes.txt" }, 0, 0);
    EXPECT_EQ (FileList(), "/s/Kick.wav");
    EXPECT_FALSE (processor.reloadRequested);
}

TEST_F (DropStrip, SecondDropReplacesTheFirstList)
{
    strip.filesDropped ({ "/s/Kick.wav", "/s/Snare.wav" }, 0, 0);
    // Cleared so that the request raised by the second drop can be seen on its own.
    processor.reloadRequested = false;

    strip.filesDropped ({ "/t/Hat.aif" }, 0, 0);

    EXPECT_EQ (FileList(), "/t/Hat.aif");
    EXPECT_TRUE (processor.reloadRequested);
}

TEST (WaveThumbnailStatus, ShowsTheFirstCaseThatApplies)
{
    struct Case
    {
        const char* name;
        bool loading;
        int sounds;
        juce::String list, text;
        juce::Colour colour;
        int lines;
    };

    // Loading wins over every other case and shows the sound count; otherwise a count in
    // parentheses precedes the list, "?" stands in for an empty list, zero sounds with a list
    // gives the warning, and zero sounds without one the single-line invitation.
    const Case cases[] {
        { "loading", true, 1, "/a.wav\n/b.wav", "LOADING 1... \n", loadingColour, 2 },
        { "loaded", false, 2, "/a.wav\n/b.wav\n/c.wav", "(2) /a.wav\n/b.wav\n/c.wav", listColour, 50 },
        { "loaded, no list", false, 3, "", "?", listColour, 50 },
        { "nothing loadable", false, 0, "/a.wav\n/b.wav", "MISSING SOME OF: /a.wav\n/b.wav", missingColour, 50 },
        { "nothing at all", false, 0, "", "Drag'n'drop audio files here", listColour, 1 },
        { "backslashes", false, 1, "C:\\Samples\\Kick.wav", "(1) C:/Samples/Kick.wav", listColour, 50 },
    };

    for (const auto& c : cases)
    {
        const auto status = WaveThumbnail::Describe (c.loading, c.sounds, c.list);
        EXPECT_EQ (status.text, c.text) << c.name;
        EXPECT_EQ (status.colour, c.colour) << c.name;
        EXPECT_EQ (status.maximumLines, c.lines) << c.name;
    }
}

TEST_F (DropStrip, InvitesToDropWhenNothingIsListedAndCreatesTheEmptyEntry)
{
    EXPECT_EQ (strip.CurrentStatus().text, "Drag'n'drop audio files here");
    // Reading the status alone creates an empty "filenames" entry, unlike a drop without audio,
    // which creates none.
    EXPECT_EQ (processor.properties.Snapshot().count ("filenames"), 1u);
    EXPECT_EQ (FileList(), "");
}

TEST_F (DropStrip, CountsTheLoadedSoundsAndListsEveryFile)
{
    const testing_support::TemporaryFolder folder;
    const auto kick = testing_support::WriteTone (folder.file ("Kick.wav"), {});
    const auto snare = testing_support::WriteTone (folder.file ("Snare.wav"), {});
    const auto missing = folder.file ("Missing.wav");
    // The middle path does not exist, so two sounds load while the shown list still names all
    // three files.
    testing_support::PrepareWithFiles (processor, { kick.getFullPathName(), missing.getFullPathName(), snare.getFullPathName() });

    EXPECT_EQ (strip.CurrentStatus().text,
               "(2) " + kick.getFullPathName() + "\n" + missing.getFullPathName() + "\n" + snare.getFullPathName());
}

TEST_F (DropStrip, WarnsInRedWhenNoListedFileLoads)
{
    const testing_support::TemporaryFolder folder;
    testing_support::PrepareWithFiles (processor, { folder.file ("Gone.wav").getFullPathName() });

    const auto status = strip.CurrentStatus();
    EXPECT_TRUE (status.text.startsWith ("MISSING SOME OF: "));
    // The warning must be drawn in the warning colour and nowhere in the list colour.
    EXPECT_GT (InkPixels (Snapshot (strip), missingColour), 0);
    EXPECT_EQ (InkPixels (Snapshot (strip), listColour), 0);
}

TEST_F (DropStrip, ShowsBackslashesAsSlashesButStoresThemUnchanged)
{
    strip.filesDropped ({ "C:\\Samples\\Kick.wav" }, 0, 0);

    EXPECT_EQ (FileList(), "C:\\Samples\\Kick.wav");
    // Nothing has been prepared, so no sound loaded and the warning shows, with slashes turned
    // forward only for display.
    EXPECT_EQ (strip.CurrentStatus().text, "MISSING SOME OF: C:/Samples/Kick.wav");
}

TEST_F (DropStrip, ShowsTheLoadingNoticeWhileAReloadRuns)
{
    // Set directly to show the notice without a real reload; with nothing prepared the count is 0,
    // and the flag is restored so the processor is destroyed while not loading.
    processor.isLoading = true;
    EXPECT_EQ (strip.CurrentStatus().text, "LOADING 0... \n");
    EXPECT_GT (InkPixels (Snapshot (strip), loadingColour), 0);
    processor.isLoading = false;
}

TEST_F (DropStrip, DroppedFolderAddsTheAudioFilesDirectlyInsideInNaturalOrder)
{
    const testing_support::TemporaryFolder folder;
    const auto kit = folder.file ("Kit");
    // Natural order puts 1 before 2 before 10; the hidden file, the text file and the file inside
    // the subfolder must all be left out.
    for (const auto* name : { "10.wav", "2.wav", "1.WAV", "notes.txt", ".hidden.wav", "Sub/3.wav" })
    {
        kit.getChildFile (name).getParentDirectory().createDirectory();
        kit.getChildFile (name).create();
    }

    // A folder has no audio extension, yet it is accepted because it holds audio.
    EXPECT_TRUE (strip.isInterestedInFileDrag ({ kit.getFullPathName() }));
    strip.filesDropped ({ kit.getFullPathName() }, 0, 0);

    const auto path = [&kit] (const char* name) { return kit.getChildFile (name).getFullPathName(); };
    EXPECT_EQ (FileList(), path ("1.WAV") + "\n" + path ("2.wav") + "\n" + path ("10.wav"));
    EXPECT_TRUE (processor.reloadRequested);
}

TEST_F (DropStrip, FilesAndFoldersDroppedTogetherKeepTheDropOrder)
{
    const testing_support::TemporaryFolder folder;
    const auto kit = folder.file ("Kit");
    kit.createDirectory();
    kit.getChildFile ("b.flac").create();
    kit.getChildFile ("a.aif").create();

    // The folder's files take its place in the drop order, sorted among themselves, so a.aif comes
    // before b.flac.
    strip.filesDropped ({ "/s/first.wav", kit.getFullPathName(), "/s/notes.txt", "/s/last.mp3" }, 0, 0);

    EXPECT_EQ (FileList(), "/s/first.wav\n" + kit.getChildFile ("a.aif").getFullPathName() + "\n"
                               + kit.getChildFile ("b.flac").getFullPathName() + "\n/s/last.mp3");
}

TEST_F (DropStrip, FolderWithoutAudioChangesNothing)
{
    const testing_support::TemporaryFolder folder;
    const auto papers = folder.file ("Papers");
    papers.createDirectory();
    papers.getChildFile ("notes.txt").create();
    processor.properties.Set ("filenames", "/s/Kick.wav");

    // A folder without audio adds nothing, and with no audio file elsewhere in the drop the stored
    // list and the flag stay as they were.
    strip.filesDropped ({ papers.getFullPathName(), "/s/readme.txt" }, 0, 0);

    EXPECT_EQ (FileList(), "/s/Kick.wav");
    EXPECT_FALSE (processor.reloadRequested);
}

TEST_F (DropStrip, NamesTheMissingFilesInRedBesideTheCountOfLoadedSounds)
{
    const testing_support::TemporaryFolder folder;
    const auto kick = testing_support::WriteTone (folder.file ("Kick.wav"), {});
    const auto snare = testing_support::WriteTone (folder.file ("Snare.wav"), {});
    const auto unreadable = folder.file ("Broken.wav");
    // A file that exists but cannot be read as audio is reported as missing, just like one that
    // does not exist.
    unreadable.replaceWithText ("not audio");
    testing_support::PrepareWithFiles (processor, { kick.getFullPathName(), folder.file ("Gone.wav").getFullPathName(),
                                                    unreadable.getFullPathName(), snare.getFullPathName() });

    const auto status = strip.CurrentStatus();
    EXPECT_TRUE (status.text.startsWith ("(2) "));
    EXPECT_EQ (status.note, "MISSING: Gone.wav, Broken.wav");
    EXPECT_EQ (status.noteColour, missingColour);

    const auto image = Snapshot (strip);
    // The note sits in the bottom rows in the warning colour, and the count and list above it in
    // the list colour.
    EXPECT_GT (InkPixels (image.getClippedImage ({ 0, 72, 375, 28 }), missingColour), 0);
    EXPECT_GT (InkPixels (image.getClippedImage ({ 0, 0, 375, 72 }), listColour), 0);
}

TEST_F (DropStrip, WhenNothingLoadsTheWarningAloneNamesTheFiles)
{
    const testing_support::TemporaryFolder folder;
    testing_support::PrepareWithFiles (processor, { folder.file ("Gone.wav").getFullPathName(), folder.file ("Lost.wav").getFullPathName() });

    const auto status = strip.CurrentStatus();
    EXPECT_TRUE (status.text.startsWith ("MISSING SOME OF: "));
    // When no file loads, the warning itself names the files, so the note stays empty.
    EXPECT_EQ (status.note, "");
}

TEST (WaveThumbnailNames, TheChooserAlsoOffersOggVorbis)
{
    // The chooser accepts Ogg Vorbis, which a drag refuses, and matches extensions in any case.
    for (const auto* name : { "a.ogg", "B.OGG", "c.wav", "d.aif" })
        EXPECT_TRUE (WaveThumbnail::IsChoosableFileName (name)) << name;

    for (const auto* name : { "a.bwf", "notes.txt", "ogg" })
        EXPECT_FALSE (WaveThumbnail::IsChoosableFileName (name)) << name;
}
