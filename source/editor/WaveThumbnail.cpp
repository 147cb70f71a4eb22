/*
 * Turns audio files dropped on the strip, or picked from its menu, into the processor's file list,
 * one path per line, and asks the audio thread to reload it. Menu items either change a processor
 * setting at once or open an asynchronous chooser, whose answer goes to Chosen. Chosen then sets
 * the list, starts a folder search (Locate, then Located) or writes the kept samples. A 30 Hz
 * timer runs Update, which refreshes the StripSounds snapshot, drains sounding-note changes into
 * per-key and per-sound counts, and chooses between a full and a partial repaint. CurrentStatus
 * builds the text, note and kept summary that painting reads, and a notice from Notify takes the
 * note's place until it expires.
 */
#include "WaveThumbnail.h"

#include "editor/StripStyle.h"

#include <algorithm>
#include <utility>

namespace
{
    // Also a marker: ShowsOneLinePerFile tests a Status's maximumLines against this value, so only
    // statuses built with it get one row per file.
    constexpr int listMaximumLines = 50;
    constexpr juce::uint32 noticeMilliseconds = 10000;
    constexpr int updatesPerSecond = 30;
    // Update drains note changes in batches of this size, held on the stack, until a read returns
    // none.
    constexpr int changesReadAtOnce = 256;

    const juce::Colour loadingColour { 0xffffc832 };
    const juce::Colour missingColour { 0xffff3000 };

    // Ogg is kept out of this table, so drops refuse it while the chooser offers it.
    constexpr const char* droppedExtensions[] { ".wav", ".mp3", ".aiff", ".aif", ".flac" };
    constexpr const char* oggExtension = ".ogg";

    // zenity's filter tells case apart (JUCE's own does not), so each pattern comes in both cases.
    juce::String ChooserPatterns()
    {
        // Five dropped extensions plus Ogg give six patterns, and their uppercase copies make
        // twelve, joined as "*.wav;*.mp3;...".
        juce::StringArray patterns;

        for (const auto* extension : droppedExtensions)
            patterns.add (juce::String ("*") + extension);

        patterns.add (juce::String ("*") + oggExtension);

        // Loops over a copy, so the uppercase patterns added inside are not visited again.
        for (const auto& pattern : juce::StringArray (patterns))
            patterns.add (pattern.toUpperCase());

        return patterns.joinIntoString (";");
    }

    bool IsFolder (const juce::String& path)
    {
        // Only absolute paths are tested as folders; anything else is judged by its extension
        // alone.
        return juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
    }

    juce::StringArray AudioFilesIn (const juce::File& folder)
    {
        // Non-recursive: only files directly inside the folder are taken, and hidden ones are
        // skipped.
        auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false);
        // Natural order puts "kick2.wav" before "kick10.wav".
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName().compareNatural (b.getFileName()) < 0; });

        juce::StringArray paths;

        for (const auto& file : files)
            if (WaveThumbnail::isFileNameAudio (file.getFileName()))
                paths.add (file.getFullPathName());

        return paths;
    }
} // namespace

WaveThumbnail::WaveThumbnail (KorvaleZizozeVizuzuAudioProcessor& processorToShow)
    : processor (processorToShow)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Paired with Watch (false) in the destructor.
    processor.soundingNotes.Watch (true);
    startTimerHz (updatesPerSecond);
}

WaveThumbnail::~WaveThumbnail()
{
    stopTimer();
    processor.soundingNotes.Watch (false);

    // The menu is drawn by the editor's look-and-feel, which goes with the editor.
    if (menuIsOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

bool WaveThumbnail::isFileNameAudio (const juce::String& fileName)
{
    for (const auto* extension : droppedExtensions)
        if (fileName.endsWithIgnoreCase (extension))
            return true;

    return false;
}

bool WaveThumbnail::IsChoosableFileName (const juce::String& fileName)
{
    return isFileNameAudio (fileName) || fileName.endsWithIgnoreCase (oggExtension);
}

juce::String WaveThumbnail::AudioFileList (const juce::StringArray& files)
{
    juce::StringArray accepted;

    for (const auto& file : files)
    {
        // Each folder expands in place, so drop order holds. Dropping a.wav and Drums (holding
        // k10.wav, k2.wav, notes.txt) gives "a.wav", "Drums/k2.wav", "Drums/k10.wav"; notes.txt is
        // left out.
        if (IsFolder (file))
            accepted.addArray (AudioFilesIn (juce::File (file)));
        else if (isFileNameAudio (file))
            accepted.add (file);
    }

    return accepted.joinIntoString ("\n");
}

juce::String WaveThumbnail::FileList()
{
    return processor.properties.GetOrCreate (KorvaleZizozeVizuzuAudioProcessor::fileListKey);
}

bool WaveThumbnail::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable item is enough to accept the drag; filesDropped then keeps only the usable ones.
    return std::any_of (files.begin(), files.end(), [] (const juce::String& file) { return isFileNameAudio (file) || IsFolder (file); });
}

void WaveThumbnail::filesDropped (const juce::StringArray& files, int, int)
{
    const auto list = AudioFileList (files);

    // A drop with nothing usable leaves the current list alone.
    if (list.isNotEmpty())
        SetFileList (list);

    repaint();
}

void WaveThumbnail::SetFileList (const juce::String& list)
{
    // The audio thread reads the list only after it sees the request, so the
    // list must be in place first.
    processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, list);
    processor.reloadRequested = true;
    processor.NotifyHostOfStateChange();
    repaint();
}

//==============================================================================
juce::PopupMenu WaveThumbnail::Menu()
{
    juce::PopupMenu menu;
    // The menu draws with the strip's look-and-feel, which is why the destructor dismisses an open
    // menu.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (chooseFiles, "Choose sample files...");
    menu.addItem (addFiles, "Add sample files...");
    // Enabled only while no search runs and at least one listed file is missing.
    menu.addItem (locateMissingFiles, "Locate missing files...", ! IsSearching() && ! CurrentlyMissing().empty());
    menu.addSeparator();
    menu.addItem (keepSamples, "Keep samples in the project", true, processor.IsKeepingSamples());
    // Enabled only when the kept samples cover at least one file of the current list.
    menu.addItem (saveKeptSamples, "Save kept samples to a folder...", processor.keptSamples.Summarise (FileList()).files > 0);
    menu.addSeparator();

    juce::PopupMenu ways;
    const auto current = processor.GetKeyMode();

    // MenuItemOf gives the four modes consecutive ids; the current mode is ticked.
    for (const auto& [way, text] : { std::pair { KeyMode::spread, "Spread over the keys" },
                                     std::pair { KeyMode::turn, "In turn on every key" },
                                     std::pair { KeyMode::random, "At random on every key" },
                                     std::pair { KeyMode::velocity, "By velocity" } })
        ways.addItem (MenuItemOf (way), text, true, way == current);

    menu.addSubMenu ("Files on the keys", ways);
    return menu;
}

void WaveThumbnail::mouseDown (const juce::MouseEvent& event)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (juce::Rectangle<int> (1, 1).withPosition (event.getScreenPosition()));

    // Set before the menu shows, so the destructor can dismiss it; the callback clears it again.
    menuIsOpen = true;
    // The callback may come after the strip is gone, so it checks the SafePointer. An item of 0
    // means the menu closed with no choice.
    Menu().showMenuAsync (options, [strip = SafePointer<WaveThumbnail> (this)] (int item)
                          {
                              if (strip == nullptr)
                                  return;

                              strip->menuIsOpen = false;

                              if (item != 0)
                                  strip->Perform (item);
                          });
}

void WaveThumbnail::Perform (int item)
{
    // Keep-samples and key-mode items act at once; every other item goes through a file or folder
    // choice.
    if (item == keepSamples)
    {
        processor.SetKeepingSamples (! processor.IsKeepingSamples());
        processor.NotifyHostOfStateChange();
        repaint();
        return;
    }

    // Relies on the four key-mode ids being consecutive, from spreadOverTheKeys to byVelocity.
    if (item >= spreadOverTheKeys && item <= byVelocity)
    {
        // The host hears of it only when SetKeyMode reports a change.
        if (processor.SetKeyMode (KeyModeOfMenuItem (item)))
            processor.NotifyHostOfStateChange();

        repaint();
        return;
    }

    // When chooserStandIn is set, its answer goes straight to Chosen and no dialog opens.
    if (chooserStandIn)
    {
        Chosen (item, chooserStandIn (item));
        return;
    }

    const auto choosesFolder = item == locateMissingFiles || item == saveKeptSamples;
    const auto title = item == saveKeptSamples    ? "Folder to save the kept samples in"
                     : item == locateMissingFiles ? "Folder to look for the missing files in"
                     : item == addFiles           ? "Add sample files"
                                                  : "Choose sample files";
    // Opens in the last folder used, or the home folder when that is gone.
    const auto start = lastFolder.isDirectory() ? lastFolder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto browserFlags = juce::FileBrowserComponent::openMode
                       | (choosesFolder ? juce::FileBrowserComponent::canSelectDirectories
                                        : juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectMultipleItems);

    // Replacing a chooser that is still open closes it without an answer.
    chooser = std::make_unique<juce::FileChooser> (title, start, choosesFolder ? juce::String() : ChooserPatterns());
    // The chooser is held in a member, so it outlives this call until its callback runs.
    chooser->launchAsync (browserFlags, [strip = SafePointer<WaveThumbnail> (this), item] (const juce::FileChooser& finished)
                          {
                              if (strip != nullptr)
                                  strip->Chosen (item, finished.getResults());
                          });
}

void WaveThumbnail::Chosen (int item, const juce::Array<juce::File>& results)
{
    // An empty result is a cancel, and nothing changes.
    if (results.isEmpty())
        return;

    if (item == locateMissingFiles || item == saveKeptSamples)
    {
        // For folder items the chosen folder itself is remembered; for files it is their parent.
        lastFolder = results.getFirst();

        if (item == saveKeptSamples)
            SaveKeptSamples (results.getFirst());
        else
            Locate (results.getFirst());

        return;
    }

    lastFolder = results.getFirst().getParentDirectory();
    juce::StringArray paths;

    // Names are checked again here, since the results may come from chooserStandIn.
    for (const auto& file : results)
        if (IsChoosableFileName (file.getFileName()))
            paths.add (file.getFullPathName());

    if (paths.isEmpty())
        return;

    const auto existing = FileList();

    // Adding puts the whole existing list first, so the old lines keep their places. For example,
    // "a.wav\nb.wav" plus c.wav becomes "a.wav\nb.wav\nc.wav".
    if (item == addFiles && existing.isNotEmpty())
        paths.insert (0, existing);

    SetFileList (paths.joinIntoString ("\n"));
}

//==============================================================================
std::vector<sample_list::MissingFile> WaveThumbnail::CurrentlyMissing()
{
    // Until a reload has finished, the sounds belong to the list before.
    if (processor.IsReloadPending())
        return {};

    // Compares the listed files with the names of the sounds the synthesiser has loaded, under the
    // current key mode.
    return sample_list::MissingFiles (FileList(), sample_list::LoadedSoundNames (processor.synth), processor.GetKeyMode());
}

void WaveThumbnail::Locate (const juce::File& folder)
{
    // The missing set is taken now and captured by value, so the answer is matched against what
    // was searched for.
    const auto missing = CurrentlyMissing();

    if (missing.empty() || ! folder.isDirectory())
        return;

    juce::StringArray names;

    // The search goes by bare file name, each name once, even when several lines share it.
    for (const auto& file : missing)
        names.addIfNotAlreadyThere (sample_file_lookup::FileNameOf (file.path));

    Notify ("SEARCHING " + folder.getFullPathName() + "...", loadingColour, false);
    search.Start (folder, names, {}, [strip = SafePointer<WaveThumbnail> (this), missing] (const FolderSearch::Found& found)
                  {
                      if (strip != nullptr)
                          strip->Located (missing, found);
                  });
}

void WaveThumbnail::Located (const std::vector<sample_list::MissingFile>& missing, const FolderSearch::Found& found)
{
    // Reads the list as it is when the answer arrives, which may differ from when the search
    // began.
    auto lines = sample_list::Lines (FileList());
    auto foundCount = 0;
    auto changed = false;

    for (const auto& file : missing)
    {
        const auto match = found.find (sample_file_lookup::FileNameOf (file.path));

        // An unreadable file found where it already was is no better.
        if (match == found.end() || match->second == sample_file_lookup::ListedFile (file.path))
            continue;

        // Counts every file found elsewhere, including those whose line has since changed and is
        // not rewritten.
        ++foundCount;

        // The found file takes the missing one's line, so it keeps its notes; a line the
        // user changed meanwhile stays as it is.
        if (lines[file.line] == file.path)
        {
            lines.set (file.line, match->second.getFullPathName());
            changed = true;
        }
    }

    // A reload is asked for only when some line was rewritten.
    if (changed)
        SetFileList (lines.joinIntoString ("\n"));

    Notify ("FOUND " + juce::String (foundCount) + " OF " + juce::String ((int) missing.size()), strip_style::textColour, true);
}

void WaveThumbnail::SaveKeptSamples (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    // The written files take their lines' places, so every note plays what it played.
    const auto list = FileList();
    // WriteInto returns the list with the written files in place; the strip adopts it only when it
    // differs.
    const auto written = processor.keptSamples.WriteInto (folder, list, processor.formatManager);

    if (written != list)
        SetFileList (written);

    Notify ("SAVED IN " + folder.getFullPathName(), strip_style::textColour, true);
}

void WaveThumbnail::Notify (const juce::String& text, juce::Colour colour, bool expires)
{
    notice = text;
    noticeColour = colour;
    // Zero means the notice stays. Otherwise, with the counter at 5000 it ends at 15000.
    noticeEnds = expires ? juce::Time::getMillisecondCounter() + noticeMilliseconds : 0;
    repaint();
}

//==============================================================================
WaveThumbnail::Status WaveThumbnail::Describe (bool loading, int numSounds, const juce::String& fileList, KeyMode way)
{
    // Backslashes show as slashes; the stored list is unchanged.
    const auto shownList = fileList.replaceCharacter ('\\', '/');
    const auto count = juce::String (numSounds);

    if (loading)
        return { "LOADING " + count + "... \n", loadingColour, 2 };

    // Cases run in order: loading; a mode where every key picks one file, with a header line over
    // the list; a list led by the count, as "(3) a.wav"; a list with nothing loaded, read as
    // missing; and an empty list.
    if (numSounds > 0 && shownList.isNotEmpty() && key_mode::PicksOneFile (way))
        return { HowTheSetPlays (way, numSounds) + "\n" + shownList, strip_style::textColour, listMaximumLines };

    if (numSounds > 0)
        return { shownList.isEmpty() ? juce::String ("?") : "(" + count + ") " + shownList, strip_style::textColour, listMaximumLines };

    if (shownList.isNotEmpty())
        return { "MISSING SOME OF: " + shownList, missingColour, listMaximumLines };

    return { "Drag'n'drop audio files here", strip_style::textColour, 1 };
}

juce::String WaveThumbnail::HowTheSetPlays (KeyMode way, int numSounds)
{
    // One sound reads "1 FILE", two read "2 FILES".
    const auto files = juce::String (numSounds) + (numSounds == 1 ? " FILE " : " FILES ");

    switch (way)
    {
        case KeyMode::turn:     return files + "IN TURN ON EVERY KEY";
        case KeyMode::random:   return files + "AT RANDOM ON EVERY KEY";
        case KeyMode::velocity: return files + "BY VELOCITY ON EVERY KEY";
        // Spreading over the keys falls through to the empty result.
        case KeyMode::spread:   break;
    }

    return {};
}

juce::String WaveThumbnail::MissingNote (const std::vector<sample_list::MissingFile>& missing)
{
    if (missing.empty())
        return {};

    juce::StringArray names;

    for (const auto& file : missing)
        names.add (sample_file_lookup::FileNameOf (file.path));

    return "MISSING: " + names.joinIntoString (", ");
}

juce::String WaveThumbnail::KeptNote (int files, juce::int64 bytes)
{
    // Bytes become megabytes with one decimal: 2 files of 3,145,728 bytes in all give "2 FILES,
    // 3.0 MB".
    return "KEPT IN THE PROJECT: " + juce::String (files) + (files == 1 ? " FILE, " : " FILES, ")
           + juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
}

WaveThumbnail::Status WaveThumbnail::CurrentStatus()
{
    // While a reload runs, the count is its progress; the old set plays until it ends.
    const auto loading = processor.isLoading.load();
    const auto numSounds = loading ? processor.CountDecodedSounds() : processor.CountLoadedSounds();
    auto status = Describe (loading, numSounds, FileList(), processor.GetKeyMode());

    // The kept summary appears only while the project keeps samples.
    if (processor.IsKeepingSamples())
    {
        const auto summary = processor.keptSamples.Summarise (FileList());
        status.kept = KeptNote (summary.files, summary.bytes);
    }

    // A live notice takes the note's place, including a notice that never expires.
    if (notice.isNotEmpty() && (noticeEnds == 0 || juce::Time::getMillisecondCounter() < noticeEnds))
    {
        status.note = notice;
        status.noteColour = noticeColour;
    }
    else if (numSounds > 0 && ! loading)
    {
        // With nothing loaded, the warning already names every file.
        status.note = MissingNote (CurrentlyMissing());
        status.noteColour = missingColour;
    }

    return status;
}

bool WaveThumbnail::ShowsOneLinePerFile (const Status& status)
{
    // Only Describe's list cases use listMaximumLines, so this is true for exactly those statuses.
    return status.maximumLines == listMaximumLines;
}

//==============================================================================
void WaveThumbnail::timerCallback()
{
    Update();
}

bool WaveThumbnail::Update()
{
    auto changed = false;

    // True only when the synthesiser has another set or the list's lines changed since the last
    // read.
    if (sounds.Follow (processor.synth, FileList()))
    {
        // Notes of the set before light their keys still, but no line.
        notesOfSound.assign (sounds.getSounds().size(), 0);
        changed = true;
    }

    SoundingNotes::Change changes[changesReadAtOnce];
    auto notesChanged = false;

    // Reads until the queue is empty, so a burst larger than one batch is still taken in one
    // update.
    for (auto count = 0; (count = processor.soundingNotes.Read (changes, changesReadAtOnce)) > 0;)
    {
        std::for_each (changes, changes + count, [this] (const SoundingNotes::Change& change) { TakeChange (change); });
        notesChanged = true;
    }

    // With no callback set, the envelope never shows.
    const auto wantsEnvelope = isEnvelopeControlTouched != nullptr && isEnvelopeControlTouched();

    if (wantsEnvelope != showsEnvelope)
    {
        showsEnvelope = wantsEnvelope;
        changed = true;
    }

    // The envelope's result counts as a change, so new settings repaint everything.
    if (showsEnvelope)
        changed = envelope.Show (EnvelopeSettings()) || changed;

    // Notes light only keys and lines: the rest stays as it was painted.
    if (changed)
        repaint();
    else if (notesChanged)
        for (const auto& area : { paintedLayout.list, paintedLayout.keys.expanded (0, litMarkHeight) })
            repaint (area);

    return changed || notesChanged;
}

void WaveThumbnail::TakeChange (const SoundingNotes::Change& change)
{
    // A cleared change resets every key and sound count.
    if (change.kind == SoundingNotes::Change::cleared)
    {
        notesOnKey.fill (0);
        std::fill (notesOfSound.begin(), notesOfSound.end(), 0);
        return;
    }

    // Starts add one and ends take one away, clamped at zero, so an end with no start leaves no
    // negative count.
    const auto step = change.kind == SoundingNotes::Change::started ? 1 : -1;
    // The modulo keeps any note number inside the 128 keys.
    auto& onKey = notesOnKey[(size_t) change.note % notesOnKey.size()];
    onKey = std::max (0, onKey + step);

    // Sound counts follow only changes from the set now read, with an index in range; older sets'
    // notes light keys only.
    if (change.set == sounds.getSet() && change.sound >= 0 && (size_t) change.sound < notesOfSound.size())
    {
        auto& ofSound = notesOfSound[(size_t) change.sound];
        ofSound = std::max (0, ofSound + step);
    }
}

bool WaveThumbnail::IsKeyLit (int key) const noexcept
{
    return key >= 0 && key < StripSounds::numKeys && notesOnKey[(size_t) key] > 0;
}

bool WaveThumbnail::IsLineLit (int line) const noexcept
{
    // A line is lit when any sound on it has a sounding note; several sounds may share one line.
    for (size_t i = 0; i < notesOfSound.size(); ++i)
        if (notesOfSound[i] > 0 && sounds.getSounds()[i].line == line)
            return true;

    return false;
}

EnvelopePicture::Settings WaveThumbnail::EnvelopeSettings() const
{
    EnvelopePicture::Settings settings;
    settings.shortest = processor.NoteEnvelope (1.0f);
    // The longest envelope stretches by 1 plus twice the random decay: 0.5 gives a factor of 2.0.
    settings.longest = processor.NoteEnvelope (1.0f + 2.0f * processor.rndDecayParam->get());
    settings.curveMode = processor.curveParam->GetMode();

    const auto names = processor.curveParam->GetModeNames();
    // A mode with no name in the list is called "Curve" with its number, as "Curve 7".
    settings.curveName = settings.curveMode >= 0 && (size_t) settings.curveMode < names.size()
                             ? juce::String::fromUTF8 (names[(size_t) settings.curveMode].c_str())
                             : "Curve " + juce::String (settings.curveMode);
    return settings;
}

//==============================================================================
void WaveThumbnail::mouseMove (const juce::MouseEvent& event)
{
    const auto key = KeyAt (event.getPosition());

    // Repaints only when the pointed key changes, not on every mouse move.
    if (key != pointedKey)
    {
        pointedKey = key;
        repaint();
    }
}

void WaveThumbnail::mouseExit (const juce::MouseEvent&)
{
    // Leaving the strip clears the pointed key, so its name disappears.
    if (pointedKey >= 0)
    {
        pointedKey = -1;
        repaint();
    }
}

juce::String WaveThumbnail::PointedKeyText() const
{
    return pointedKey >= 0 ? sounds.DescribeKey (pointedKey) : juce::String();
}
