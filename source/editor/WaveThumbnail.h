#pragma once

#include "editor/EnvelopePicture.h"
#include "editor/FolderSearch.h"
#include "editor/StripSounds.h"
#include "engine/processor/PluginProcessor.h"
#include "engine/samples/SampleList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The strip at the bottom of the editor: audio files (or folders of them)
    dropped on it, or chosen from its menu, become the processor's sample set,
    and it tells what that set is (the files and the number of loaded sounds, the
    files that are missing, a loading notice, or an invitation to drop files).
    Each listed file's line shows its waveform; a key map under the list shows
    which keys play which file, and names a key pointed at. Sounding notes light
    their key and their file's line. While an envelope control is turned or
    pointed at, the strip draws the envelope a note will have instead of the list.
*/
class WaveThumbnail : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      private juce::Timer
{
public:
    /** What the strip shows: a text, its colour and how many lines it may take,
        a note under it (missing files, or how a search went), and what the
        project keeps. */
    struct Status
    {
        juce::String text;
        juce::Colour colour;
        int maximumLines = 1;
        juce::String note = {};
        juce::Colour noteColour = {};
        juce::String kept = {}; // how much the project keeps, while it keeps samples
    };

    /** The items of the strip's menu, by their ids. */
    enum MenuItem
    {
        chooseFiles = 1,
        addFiles,
        locateMissingFiles,
        keepSamples,
        saveKeptSamples,
        spreadOverTheKeys, // the four ways the files meet the keys, in the order of KeyMode
        inTurnOnEveryKey,
        atRandomOnEveryKey,
        byVelocity
    };

    /** The menu item that chooses a way the files meet the keys, and the way an item chooses. */
    static int MenuItemOf (KeyMode way) { return spreadOverTheKeys + (int) way; }
    static KeyMode KeyModeOfMenuItem (int item) { return (KeyMode) (item - spreadOverTheKeys); }

    explicit WaveThumbnail (KorvaleZizozeVizuzuAudioProcessor& processorToShow);
    ~WaveThumbnail() override;

    void paint (juce::Graphics& g) override;

    /** A click with either button opens the menu. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Pointing at the key map names the key pointed at. */
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** True when the name ends, ignoring case, in an extension the strip takes in a drop. */
    static bool isFileNameAudio (const juce::String& fileName);

    /** True for the names the file chooser offers: those of a drop, and Ogg Vorbis, which the loader reads too. */
    static bool IsChoosableFileName (const juce::String& fileName);

    /** The accepted paths of a drop, in drop order, one per line: audio files, and for
        a folder the audio files directly inside it in natural name order. Empty when
        none is audio. */
    static juce::String AudioFileList (const juce::StringArray& files);

    /** What the strip shows for a loading flag, a number of loaded sounds, the listed files
        and the way they meet the keys. */
    static Status Describe (bool loading, int numSounds, const juce::String& fileList, KeyMode way = KeyMode::spread);

    /** How a set of this many sounds plays, when every key plays one of them
        ("4 FILES IN TURN ON EVERY KEY"); empty spread over the keys. */
    static juce::String HowTheSetPlays (KeyMode way, int numSounds);

    /** The note that names the missing files; empty when none is missing. */
    static juce::String MissingNote (const std::vector<sample_list::MissingFile>& missing);

    /** The note that tells how much the project keeps: files and megabytes. */
    static juce::String KeptNote (int files, juce::int64 bytes);

    /** What the strip shows for the processor's current state. */
    Status CurrentStatus();

    /** The strip's menu, with its items enabled as they are now. */
    juce::PopupMenu Menu();

    /** Carries out a menu item: opens its file chooser, and uses what the user chooses. */
    void Perform (int item);

    /** When set, asked instead of opening a file chooser, with the menu item; returns
        what the user would have chosen (nothing for a cancelled chooser). */
    std::function<juce::Array<juce::File> (int item)> chooserStandIn;

    /** True while missing files are being looked for. */
    bool IsSearching() const { return search.IsSearching(); }

    /** Asked at every update: true while an envelope control is turned or pointed at. */
    std::function<bool()> isEnvelopeControlTouched;

    /** Takes in what changed since the last update (the sample set, the notes that started
        or ended, the envelope's settings and whether it is wanted) and repaints when
        anything did; true then. A timer calls it 30 times a second. */
    bool Update();

    /** What the strip shows now, as the last update left it. */
    const StripSounds& Sounds() const noexcept { return sounds; }
    bool IsKeyLit (int key) const noexcept;
    bool IsLineLit (int line) const noexcept;
    bool ShowsEnvelope() const noexcept { return showsEnvelope; }
    const EnvelopePicture& Envelope() const noexcept { return envelope; }

    /** Draws a text of many lines as drawFittedText does, centred, with only the lines that
        show in the area shaped: a long list's glyphs would take a few milliseconds. */
    static void DrawLinesThatShow (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, int maximumLines);

    /** The text naming the key pointed at; empty while none is. */
    juce::String PointedKeyText() const;

    /** Where the strip draws a key of the key map, and a line of the file list (empty
        while the list does not show one line per file). */
    juce::Rectangle<int> KeyArea (int key) const;
    juce::Rectangle<int> LineArea (int line);

private:
    struct Layout
    {
        juce::Rectangle<int> list, note, keys;
    };

    /** The height of the mark a lit key sets above the map. */
    static constexpr int litMarkHeight = 2;

    void timerCallback() override;
    Layout LayoutFor (const Status& status) const;
    static bool ShowsOneLinePerFile (const Status& status);
    int KeyAt (juce::Point<int> position) const;
    void TakeChange (const SoundingNotes::Change& change);
    EnvelopePicture::Settings EnvelopeSettings() const;

    void DrawList (juce::Graphics& g, const Status& status, juce::Rectangle<int> area);
    void DrawListLayer (juce::Image& layer, float scale, const Status& status, juce::Rectangle<int> area) const;
    void DrawKeys (juce::Graphics& g, juce::Rectangle<int> area) const;
    void DrawLitLines (juce::Graphics& g, juce::Rectangle<int> area, int numLines) const;

    void Chosen (int item, const juce::Array<juce::File>& results);
    void SetFileList (const juce::String& list);
    void Locate (const juce::File& folder);
    void Located (const std::vector<sample_list::MissingFile>& missing, const FolderSearch::Found& found);
    void SaveKeptSamples (const juce::File& folder);
    void Notify (const juce::String& text, juce::Colour colour, bool expires);
    std::vector<sample_list::MissingFile> CurrentlyMissing();
    juce::String FileList();

    KorvaleZizozeVizuzuAudioProcessor& processor;

    bool menuIsOpen = false;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder;
    FolderSearch search;

    juce::String notice;
    juce::Colour noticeColour;
    juce::uint32 noticeEnds = 0;

    StripSounds sounds;
    std::array<int, StripSounds::numKeys> notesOnKey {};
    std::vector<int> notesOfSound;
    int pointedKey = -1;
    Layout paintedLayout;
    bool showsEnvelope = false;
    EnvelopePicture envelope;

    // The files' lines and waveforms, drawn again only when they change.
    juce::Image listLayer;
    juce::String listLayerKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveThumbnail)
};
