#include "HostNotices.h"
#include "TestSupport.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using testing_support::PumpMessagesUntil;
using testing_support::ScopedHome;

namespace
{
    using Item = WaveThumbnail::MenuItem;

    /** Counts the processor's notices to the host that its state beside the parameters changed. */
    class StateChangeCounter : public juce::AudioProcessorListener
    {
    public:
        // Registers in the constructor and unregisters in the destructor, so each counter must be
        // gone before the processor it watches.
        explicit StateChangeCounter (juce::AudioProcessor& processorToWatch) : processor (processorToWatch) { processor.addListener (this); }
        ~StateChangeCounter() override { processor.removeListener (this); }

        // Parameter changes are ignored; only notices flagged as non-parameter state count.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++count;
        }

        int count = 0;

    private:
        juce::AudioProcessor& processor;
    };

    /** The editor over a processor that has served its start-up request, with its strip. */
    class SampleMenu : public ::testing::Test
    {
    protected:
        // Starting with the flag cleared means a later EXPECT_TRUE on reloadRequested shows that
        // the test's own action set it.
        SampleMenu() { processor.reloadRequested = false; }

        // Looks only at the editor's direct children and returns the first WaveThumbnail. The
        // exception makes googletest fail the test instead of the test reaching a null strip.
        WaveThumbnail& Strip()
        {
            for (auto* child : editor->getChildren())
                if (auto* strip = dynamic_cast<WaveThumbnail*> (child))
                    return *strip;

            throw std::runtime_error ("no strip");
        }

        /** Runs a menu item as if the user had chosen these files in its chooser. */
        void Choose (Item item, const juce::Array<juce::File>& chosen)
        {
            Strip().chooserStandIn = [chosen] (int) { return chosen; };
            Strip().Perform (item);
        }

        // The stored list holds one path per line, as the expected strings in the tests show.
        juce::String FileList() { return processor.properties.Get ("filenames"); }

        // Builds a fresh menu each time, so enabled and ticked flags reflect the current state.
        // The iterator searches submenus recursively, which lets it find the key-mode items under
        // "Files on the keys".
        juce::PopupMenu::Item MenuItem (int id)
        {
            const auto menu = Strip().Menu();

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (it.getItem().itemID == id)
                    return it.getItem();

            throw std::runtime_error ("no such item");
        }

        bool LocateIsEnabled() { return MenuItem (WaveThumbnail::locateMissingFiles).isEnabled; }

        /** Keeps and loads a list as a musician's looks: paths in the home folder (which the
            caller makes the test's), one of them missing. */
        void LoadAMusiciansKit()
        {
            // Writes three two-second stereo tones under the test's home folder and lists them
            // through "~/" paths. Crash.wav is listed but never written, so it stays missing.
            juce::StringArray listed;
            for (const auto* name : { "Kick.wav", "Snare.wav", "Hat.wav" })
            {
                testing_support::WriteTone (folder.file ("home/Samples/Kits").getChildFile (name), { 48000.0, 2, 2.0, 440.0 });
                listed.add (juce::String ("~/Samples/Kits/") + name);
            }
            listed.add ("~/Samples/Kits/Crash.wav");
            // Keeping is switched on before the list is prepared, so the first load already keeps
            // the decoded files.
            processor.SetKeepingSamples (true);
            testing_support::PrepareWithFiles (processor, listed);
        }

        // Members are destroyed in reverse order: the editor goes first, then the processor, then
        // the folder with its files.
        const testing_support::TemporaryFolder folder;
        KorvaleZizozeVizuzuAudioProcessor processor;
        // The editor is made in the initializer after the processor, since it is declared after
        // it.
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    };

    /** The editor on the screen, as a host shows it. */
    class SampleMenuWindow : public SampleMenu
    {
    protected:
        SampleMenuWindow()
        {
            // Away from the middle of the screen, where the real pointer rests, so that it
            // never lies over the menu.
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            // Waits until the window is actually showing before a test clicks on it.
            PumpMessagesUntil ([this] { return editor->isShowing(); }, 5000);
        }

        // A menu closes at once in a program whose windows have no focus, as it does on a
        // desktop. The window takes the focus only once it is mapped, so it asks until it has it.
        void TakeFocus()
        {
            // A single grabFocus is not enough. The lambda asks again on every pass until the peer
            // has the focus and the process is in the foreground.
            PumpMessagesUntil ([this]
                               {
                                   editor->getPeer()->grabFocus();
                                   return editor->getPeer()->isFocused() && juce::Process::isForegroundProcess();
                               },
                               5000);
        }

        ~SampleMenuWindow() override
        {
            // Closes any open menus before the editor they came from is destroyed.
            juce::PopupMenu::dismissAllActiveMenus();
            editor.reset();
            // The condition is never true, so this just processes pending messages for the
            // helper's full bound, letting closing windows finish before the next test.
            PumpMessagesUntil ([] { return false; }, 200);
        }

        /** A press and release through the window, as the windowing system delivers them;
            true when a window other than the editor (the menu) shows right after. */
        bool ClickStrip (juce::ModifierKeys button)
        {
            TakeFocus();
            auto* peer = editor->getPeer();
            // Peer events use the editor's coordinates, so the strip's centre is converted from
            // the strip into the editor.
            const auto at = editor->getLocalPoint (&Strip(), Strip().getLocalBounds().getCentre()).toFloat();
            const auto time = juce::Time::currentTimeMillis();
            const auto touch = juce::MouseInputSource::InputSourceType::mouse;
            // A press with the given button, then a release with no buttons 50 later at the same
            // point.
            peer->handleMouseEvent (touch, at, button, juce::MouseInputSource::defaultPressure, 0.0f, time);
            peer->handleMouseEvent (touch, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time + 50);
            // Checked straight after the release without pumping, so the menu has to appear
            // synchronously.
            return ! OtherWindows().empty();
        }

        /** Top-level windows other than the editor: menus and dialogs. */
        template <typename Type = juce::Component>
        std::vector<Type*> OtherWindows()
        {
            std::vector<Type*> found;
            auto& desktop = juce::Desktop::getInstance();

            // Takes desktop windows of the asked type that are visible and are not the editor.
            // With the default type, this means every menu or dialog shown.
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* window = dynamic_cast<Type*> (desktop.getComponent (i)); window != nullptr && desktop.getComponent (i) != editor.get() && window->isVisible())
                    found.push_back (window);

            return found;
        }

        static int ModalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

        // Searches depth first: each child is tested, then its own subtree, before the next
        // sibling. Returns the first match that accept allows, or null.
        template <typename Type>
        static Type* FindInside (juce::Component& parent, const std::function<bool (Type&)>& accept = [] (Type&) { return true; })
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && accept (*typed))
                    return typed;

                if (auto* found = FindInside<Type> (*child, accept))
                    return found;
            }

            return nullptr;
        }

        /** JUCE's own chooser, open on the screen: it shows `shownFolder`, selects `name` in it
            when a name is given (once the folder's listing has it), and is confirmed. */
        static bool ChooseInJucesDialog (const juce::File& shownFolder, const juce::String& name)
        {
            juce::FileChooserDialogBox* dialog = nullptr;
            // Waits until the currently modal component is JUCE's chooser dialog, or gives up and
            // leaves dialog null.
            PumpMessagesUntil ([&dialog]
                               {
                                   dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
                                   return dialog != nullptr;
                               },
                               5000);

            auto* browser = dialog != nullptr ? FindInside<juce::FileBrowserComponent> (*dialog) : nullptr;
            auto* open = dialog != nullptr ? FindInside<juce::TextButton> (*dialog, [] (juce::TextButton& b) { return b.getButtonText() == "Open"; }) : nullptr;

            // Without a dialog, a browser and an "Open" button, the caller gets false rather than
            // a crash.
            if (browser == nullptr || open == nullptr)
                return false;

            browser->setRoot (shownFolder);

            // The folder listing fills in over time, so the name is set again on every pass until
            // exactly that file is selected. With no name, the shown folder itself is confirmed,
            // as Locate needs.
            if (name.isNotEmpty()
                && ! PumpMessagesUntil ([&]
                                        {
                                            browser->setFileName (name);
                                            return browser->getNumSelectedFiles() == 1 && browser->getSelectedFile (0) == shownFolder.getChildFile (name);
                                        },
                                        5000))
                return false;

            open->triggerClick();
            return true;
        }
    };
} // namespace

// This iterator does not search submenus, so only "Files on the keys" appears, not its ways.
// Locate is disabled both with no files and with every listed file loaded; it is enabled once
// Gone.wav is listed but missing.
TEST_F (SampleMenu, OffersToChooseAddAndLocateOnlyWhileFilesAreMissing)
{
    juce::StringArray texts;
    const auto menu = Strip().Menu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            texts.add (it.getItem().text);

    EXPECT_EQ (texts, juce::StringArray ({ "Choose sample files...", "Add sample files...", "Locate missing files...",
                                           "Keep samples in the project", "Save kept samples to a folder...", "Files on the keys" }));
    EXPECT_FALSE (LocateIsEnabled());

    const auto kick = testing_support::WriteTone (folder.file ("Kick.wav"), {});
    testing_support::PrepareWithFiles (processor, { kick.getFullPathName() });
    EXPECT_FALSE (LocateIsEnabled());

    testing_support::PrepareWithFiles (processor, { kick.getFullPathName(), folder.file ("Gone.wav").getFullPathName() });
    EXPECT_TRUE (LocateIsEnabled());

    // Until the reload is done the sounds belong to the list before.
    processor.reloadRequested = true;
    EXPECT_FALSE (LocateIsEnabled());
}

// notes.txt is dropped and c.FLAC is kept, so the extension check ignores case. The rest keep the
// chooser's order and replace Old.wav completely.
TEST_F (SampleMenu, ChosenFilesReplaceTheListInChooserOrder)
{
    processor.properties.Set ("filenames", "/s/Old.wav");

    Choose (WaveThumbnail::chooseFiles, { juce::File ("/s/b.wav"), juce::File ("/s/a.ogg"), juce::File ("/s/notes.txt"), juce::File ("/s/c.FLAC") });

    EXPECT_EQ (FileList(), "/s/b.wav\n/s/a.ogg\n/s/c.FLAC");
    EXPECT_TRUE (processor.reloadRequested);
}

// Added to an empty list, the path stands alone with no leading newline. Added to a list, the
// files follow it in the chooser's order.
TEST_F (SampleMenu, AddedFilesFollowTheListInChooserOrder)
{
    Choose (WaveThumbnail::addFiles, { juce::File ("/s/x.wav") });
    EXPECT_EQ (FileList(), "/s/x.wav");

    processor.properties.Set ("filenames", "/s/Kick.wav\n/s/Snare.wav");
    processor.reloadRequested = false;
    Choose (WaveThumbnail::addFiles, { juce::File ("/t/2.aiff"), juce::File ("/t/1.mp3") });

    EXPECT_EQ (FileList(), "/s/Kick.wav\n/s/Snare.wav\n/t/2.aiff\n/t/1.mp3");
    EXPECT_TRUE (processor.reloadRequested);
}

TEST_F (SampleMenu, NothingChosenChangesNothing)
{
    const auto kick = testing_support::WriteTone (folder.file ("Kick.wav"), {});
    testing_support::PrepareWithFiles (processor, { kick.getFullPathName(), folder.file ("Gone.wav").getFullPathName() });
    const auto before = FileList();

    // An empty choice from each item leaves the list alone, asks for no reload and starts no
    // search.
    for (const auto item : { WaveThumbnail::chooseFiles, WaveThumbnail::addFiles, WaveThumbnail::locateMissingFiles })
    {
        Choose (item, {});
        EXPECT_EQ (FileList(), before) << item;
        EXPECT_FALSE (processor.reloadRequested) << item;
        EXPECT_FALSE (Strip().IsSearching()) << item;
    }

    // A choice that holds no audio file changes nothing either.
    Choose (WaveThumbnail::chooseFiles, { juce::File ("/s/notes.txt") });
    EXPECT_EQ (FileList(), before);
}

TEST_F (SampleMenu, LocatedFilesTakeTheMissingOnesPlacesAndTheStripSaysHowManyWereFound)
{
    // Only Kick exists at its listed path. Snare and Hat are written under Moved, Snare one folder
    // deeper, and Tom.wav exists nowhere.
    const auto kick = testing_support::WriteTone (folder.file ("Kick.wav"), {});
    const auto moved = folder.file ("Moved");
    testing_support::WriteTone (moved.getChildFile ("Snares/Snare.wav"), { 48000.0, 1, 0.5, 330.0 });
    testing_support::WriteTone (moved.getChildFile ("Hat.wav"), { 48000.0, 1, 0.5, 550.0 });

    const auto old = folder.file ("Old");
    const juce::StringArray listed { kick.getFullPathName(), old.getChildFile ("Snare.wav").getFullPathName(),
                                     old.getChildFile ("Tom.wav").getFullPathName(), old.getChildFile ("Hat.wav").getFullPathName() };
    testing_support::PrepareWithFiles (processor, listed);
    ASSERT_EQ (processor.CountLoadedSounds(), 1);

    Choose (WaveThumbnail::locateMissingFiles, { moved });
    // The search runs while messages are pumped; its end shows as a note starting with "FOUND".
    ASSERT_TRUE (PumpMessagesUntil ([this] { return Strip().CurrentStatus().note.startsWith ("FOUND"); }, 20000));

    // Three files were missing and two were found, so the note reads "FOUND 2 OF 3". Tom keeps its
    // old path in its old place in the list.
    EXPECT_EQ (Strip().CurrentStatus().note, "FOUND 2 OF 3");
    const juce::StringArray located { listed[0], moved.getChildFile ("Snares/Snare.wav").getFullPathName(), listed[2],
                                      moved.getChildFile ("Hat.wav").getFullPathName() };
    EXPECT_EQ (FileList(), located.joinIntoString ("\n"));
    EXPECT_TRUE (processor.reloadRequested);

    // After the reload, Kick, Snare and Hat load; Tom is still missing.
    ASSERT_TRUE (testing_support::FinishReload (processor));
    EXPECT_EQ (processor.CountLoadedSounds(), 3);
    EXPECT_TRUE (LocateIsEnabled()) << "Tom.wav is still missing";
}

TEST_F (SampleMenu, KeepingIsTickedAndItsSamplesCanBeSavedToAFolder)
{
    const auto kick = testing_support::WriteTone (folder.file ("Kits/Kick.wav"), { 48000.0, 2, 1.0, 440.0 });
    testing_support::PrepareWithFiles (processor, { kick.getFullPathName() });
    EXPECT_FALSE (MenuItem (WaveThumbnail::keepSamples).isTicked);
    EXPECT_FALSE (MenuItem (WaveThumbnail::saveKeptSamples).isEnabled);
    EXPECT_EQ (Strip().CurrentStatus().kept, "");

    // Ticked: the choice goes into the state, and the reload keeps what it decodes.
    Strip().Perform (WaveThumbnail::keepSamples);
    EXPECT_EQ (processor.properties.Get ("keepsamples"), "1");
    EXPECT_TRUE (processor.reloadRequested);
    ASSERT_TRUE (testing_support::FinishReload (processor));
    EXPECT_TRUE (MenuItem (WaveThumbnail::keepSamples).isTicked);
    EXPECT_TRUE (MenuItem (WaveThumbnail::saveKeptSamples).isEnabled);

    const auto summary = processor.keptSamples.Summarise (FileList());
    EXPECT_EQ (summary.files, 1);
    EXPECT_EQ (Strip().CurrentStatus().kept, WaveThumbnail::KeptNote (1, summary.bytes));
    EXPECT_EQ (Strip().CurrentStatus().note, "");

    // Saved to a folder, the list names the written file.
    const auto received = folder.file ("Received");
    received.createDirectory();
    // Saving writes Kick.wav into the chosen folder and points the list at that copy, so a reload
    // is requested.
    Choose (WaveThumbnail::saveKeptSamples, { received });
    EXPECT_EQ (FileList(), received.getChildFile ("Kick.wav").getFullPathName());
    EXPECT_TRUE (received.getChildFile ("Kick.wav").existsAsFile());
    EXPECT_TRUE (processor.reloadRequested);
    EXPECT_TRUE (Strip().CurrentStatus().note.startsWith ("SAVED IN "));

    // Unticked: the state holds the list alone again.
    Strip().Perform (WaveThumbnail::keepSamples);
    EXPECT_FALSE (processor.IsKeepingSamples());
    EXPECT_FALSE (processor.properties.Snapshot().count ("keepsamples") != 0);
    EXPECT_FALSE (MenuItem (WaveThumbnail::keepSamples).isTicked);
    EXPECT_FALSE (MenuItem (WaveThumbnail::saveKeptSamples).isEnabled);
}

TEST_F (SampleMenu, AKeptSampleIsNeverMissingAndTheStripSaysHowMuchIsKept)
{
    const auto kick = testing_support::WriteTone (folder.file ("Kick.wav"), { 48000.0, 2, 1.0, 440.0 });
    const auto snare = testing_support::WriteTone (folder.file ("Snare.wav"), { 48000.0, 1, 1.0, 330.0 });
    // A separate processor with keeping on saves a project. The sources are then deleted, so the
    // sounds below can come only from what the project kept.
    juce::MemoryBlock project;
    {
        KorvaleZizozeVizuzuAudioProcessor maker;
        maker.SetKeepingSamples (true);
        testing_support::PrepareWithFiles (maker, { kick.getFullPathName(), snare.getFullPathName() });
        maker.getStateInformation (project);
    }

    kick.deleteFile();
    snare.deleteFile();
    processor.setStateInformation (project.getData(), (int) project.getSize());
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (testing_support::FinishReload (processor));

    const auto status = Strip().CurrentStatus();
    // The status text starts with the count in brackets. The note is empty because kept files
    // count as present.
    EXPECT_TRUE (status.text.startsWith ("(2) ")) << status.text;
    EXPECT_EQ (status.kept, WaveThumbnail::KeptNote (2, processor.keptSamples.Summarise (FileList()).bytes));
    EXPECT_EQ (status.note, "") << "a kept sample is never missing";
    EXPECT_FALSE (LocateIsEnabled());
    // KeptNote divides by 1048576 and shows one decimal: 3 * 1048576 + 314573 bytes gives 3.3 MB,
    // and 52429 / 1048576 ≈ 0.05 is shown as 0.1 MB. One file takes the singular "FILE".
    EXPECT_EQ (WaveThumbnail::KeptNote (2, 3 * 1048576 + 314573), "KEPT IN THE PROJECT: 2 FILES, 3.3 MB");
    EXPECT_EQ (WaveThumbnail::KeptNote (1, 52429), "KEPT IN THE PROJECT: 1 FILE, 0.1 MB");
}

TEST_F (SampleMenu, EveryChangeOfTheSetInTheWindowTellsTheHostOnceAndNothingElseDoes)
{
    const auto kick = testing_support::WriteTone (folder.file ("Kits/Kick.wav"), { 48000.0, 2, 1.0, 440.0 });
    const auto snare = testing_support::WriteTone (folder.file ("Moved/Snare.wav"), { 48000.0, 1, 0.5, 330.0 });
    // The project is saved here, before any step runs, so the "a restored state" step goes back to
    // this state.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::MemoryBlock project;
    processor.getStateInformation (project);

    testing_support::HostNotices host;
    processor.addListener (&host);

    // The steps run in order and build on each other. Each one gives the exact number of host
    // notices expected from it. Loading, cancelled choices, drops without audio, restoring a state
    // and program changes expect none.
    const struct
    {
        const char* what;
        std::function<void()> action;
        int notices;
    } steps[] {
        { "a drop", [&] { Strip().filesDropped ({ kick.getFullPathName() }, 10, 10); }, 1 },
        { "a drop without audio files", [&] { Strip().filesDropped ({ folder.file ("notes.txt").getFullPathName() }, 10, 10); }, 0 },
        { "the loading", [&] { ASSERT_TRUE (testing_support::FinishReload (processor)); }, 0 },
        { "Choose", [&] { Choose (WaveThumbnail::chooseFiles, { kick, folder.file ("Old/Snare.wav") }); }, 1 },
        { "a cancelled Choose", [&] { Choose (WaveThumbnail::chooseFiles, {}); }, 0 },
        { "Add", [&] { Choose (WaveThumbnail::addFiles, { kick }); }, 1 },
        { "the loading again", [&] { ASSERT_TRUE (testing_support::FinishReload (processor)); }, 0 },
        { "Locate", [&]
          {
              Choose (WaveThumbnail::locateMissingFiles, { snare.getParentDirectory() });
              ASSERT_TRUE (PumpMessagesUntil ([this] { return Strip().CurrentStatus().note.startsWith ("FOUND"); }, 20000));
              ASSERT_TRUE (testing_support::FinishReload (processor));
          }, 1 },
        { "Keep samples on", [&]
          {
              Strip().Perform (WaveThumbnail::keepSamples);
              ASSERT_TRUE (testing_support::FinishReload (processor));
          }, 1 },
        { "Save kept samples to a folder", [&] { Choose (WaveThumbnail::saveKeptSamples, { folder.file ("Received") }); }, 1 },
        { "Keep samples off", [&] { Strip().Perform (WaveThumbnail::keepSamples); }, 1 },
        { "a restored state", [&]
          {
              processor.setStateInformation (project.getData(), (int) project.getSize());
              ASSERT_TRUE (testing_support::FinishReload (processor));
          }, 0 },
        { "a program change", [&] { processor.setCurrentProgram (0); }, 0 },
    };

    // The folder must exist before the Save step's lambda runs; the table above only captures it.
    folder.file ("Received").createDirectory();

    for (const auto& step : steps)
    {
        const auto before = host.state.load();
        step.action();
        // Nothing more comes later either.
        PumpMessagesUntil ([] { return false; }, 50);
        EXPECT_EQ (host.state - before, step.notices) << step.what;
    }

    // Every notice reached the host on the message thread.
    EXPECT_TRUE (host.onMessageThread);
    processor.removeListener (&host);
}

TEST_F (SampleMenuWindow, AClickWithEitherButtonOpensTheMenu)
{
    // The click opens the menu either way, and the open menu counts as a modal component.
    for (const auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
    {
        SCOPED_TRACE (button);
        ASSERT_TRUE (ClickStrip (juce::ModifierKeys (button)));
        EXPECT_GT (ModalCount(), 0);
        // dismissAllActiveMenus returns true here only because a menu was open. The wait that
        // follows lets it close before the next button is tried.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        PumpMessagesUntil ([this] { return OtherWindows().empty(); }, 5000);
    }
}

TEST_F (SampleMenuWindow, PictureOfTheMenuForTheReadme)
{
    const ScopedHome home (folder.file ("home"));
    LoadAMusiciansKit();

    // Drawn at once: other test programs' windows on the same display may take the focus,
    // which closes the menu at its next timer tick.
    ASSERT_TRUE (ClickStrip (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));

    // The canvas is the union of both screen rectangles, and each snapshot is drawn at its offset
    // from the canvas's top-left. For example, with the editor at (40, 40) and the menu at (120,
    // 200), they are drawn at (0, 0) and (80, 160).
    const auto windows = OtherWindows();
    ASSERT_EQ (windows.size(), 1u);
    // The editor with the menu where the screen shows it, on a canvas that holds both.
    auto* menu = windows.front();
    const auto editorArea = editor->getScreenBounds();
    const auto menuArea = menu->getScreenBounds();
    const auto canvas = editorArea.getUnion (menuArea);
    juce::Image picture (juce::Image::RGB, canvas.getWidth(), canvas.getHeight(), true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (testing_support::Snapshot (*editor), editorArea.getX() - canvas.getX(), editorArea.getY() - canvas.getY());
        g.drawImageAt (testing_support::Snapshot (*menu), menuArea.getX() - canvas.getX(), menuArea.getY() - canvas.getY());
    }

    const auto file = BesideThisProgram ("strip-menu.png");
    // JUCE's FileOutputStream writes at the end of an existing file, so the old picture is deleted
    // first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (picture, stream));
    const auto kept = processor.keptSamples.Summarise (FileList());
    EXPECT_EQ (kept.files, 3);
    EXPECT_EQ (Strip().CurrentStatus().kept, WaveThumbnail::KeptNote (3, kept.bytes));
    // Three files are kept. Crash.wav was never written, so the note names it as missing.
    EXPECT_EQ (Strip().CurrentStatus().note, "MISSING: Crash.wav");
}

TEST_F (SampleMenu, PictureOfTheKeepingStripForTheReadme)
{
    const ScopedHome home (folder.file ("home"));
    LoadAMusiciansKit();

    Strip().Update(); // what the window's timer takes up: the waveforms and the key map
    const auto file = BesideThisProgram ("strip-kept.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    const auto picture = testing_support::Snapshot (*editor);
    // Only the strip's rectangle is cut out of the whole editor's snapshot.
    ASSERT_TRUE (png.writeImageToStream (picture.getClippedImage (Strip().getBoundsInParent()), stream));

    // The kept line in the list's grey, the missing one in red.
    const auto status = Strip().CurrentStatus();
    EXPECT_TRUE (status.kept.startsWith ("KEPT IN THE PROJECT: 3 FILES, ")) << status.kept;
    EXPECT_EQ (status.note, "MISSING: Crash.wav");
}

TEST_F (SampleMenuWindow, KeepingChosenInTheOpenMenuKeepsTheSamples)
{
    const auto kick = testing_support::WriteTone (folder.file ("Kick.wav"), {});
    testing_support::PrepareWithFiles (processor, { kick.getFullPathName() });
    ASSERT_TRUE (ClickStrip (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));

    // Down past Choose and Add (Locate is disabled, the separator is passed over), then Return.
    auto* menu = OtherWindows().front();
    for (int i = 0; i < 3; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // The choice takes effect asynchronously, so this pumps until keeping is on before checking
    // the state.
    EXPECT_TRUE (PumpMessagesUntil ([this] { return processor.IsKeepingSamples(); }, 5000));
    EXPECT_EQ (processor.properties.Get ("keepsamples"), "1");
    ASSERT_TRUE (testing_support::FinishReload (processor));
    EXPECT_EQ (processor.keptSamples.Summarise (FileList()).files, 1);
}

TEST_F (SampleMenuWindow, ClosingTheEditorWhileTheMenuIsOpenIsSafe)
{
    ASSERT_TRUE (ClickStrip (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));

    editor.reset();
    // Destroying the editor closes its menu and clears the modal state. The list stays empty
    // because nothing was chosen.
    EXPECT_TRUE (PumpMessagesUntil ([this] { return OtherWindows().empty() && ModalCount() == 0; }, 5000));
    EXPECT_EQ (processor.properties.Get ("filenames"), "");
}

TEST_F (SampleMenuWindow, ClosingTheEditorWhileAChooserIsOpenIsSafe)
{
    for (const auto item : { WaveThumbnail::chooseFiles, WaveThumbnail::locateMissingFiles })
    {
        SCOPED_TRACE (item);
        Strip().Perform (item);

        // Without zenity or kdialog the chooser is JUCE's own dialog, on the screen beside the editor.
        if (! juce::FileChooser::isPlatformDialogAvailable())
        {
            ASSERT_TRUE (PumpMessagesUntil ([this] { return ! OtherWindows<juce::FileChooserDialogBox>().empty(); }, 5000));
            EXPECT_GT (ModalCount(), 0);
        }

        editor.reset();
        EXPECT_TRUE (PumpMessagesUntil ([this] { return OtherWindows().empty() && ModalCount() == 0; }, 5000));
        // A fresh editor is made so that the next item has a strip to perform on.
        editor.reset (processor.createEditor());
    }

    EXPECT_EQ (processor.properties.Get ("filenames"), "");
}

TEST_F (SampleMenuWindow, JucesOwnChooserGivesTheChosenFileAndFolder)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own chooser is installed here";

    // The file is written under Kit so the dialog has a real folder and file to show.
    const auto kick = testing_support::WriteTone (folder.file ("Kit/Kick.wav"), {});

    Strip().Perform (WaveThumbnail::chooseFiles);
    ASSERT_TRUE (ChooseInJucesDialog (kick.getParentDirectory(), "Kick.wav"));
    ASSERT_TRUE (PumpMessagesUntil ([this, &kick] { return FileList() == kick.getFullPathName(); }, 5000));

    // The list now points at a path under Old that does not exist. Confirming the Kit folder with
    // no name selected makes Locate search there and find Kick.wav.
    testing_support::PrepareWithFiles (processor, { folder.file ("Old/Kick.wav").getFullPathName() });
    Strip().Perform (WaveThumbnail::locateMissingFiles);
    ASSERT_TRUE (ChooseInJucesDialog (folder.file ("Kit"), {}));
    ASSERT_TRUE (PumpMessagesUntil ([this] { return Strip().CurrentStatus().note == "FOUND 1 OF 1"; }, 20000));
    EXPECT_EQ (FileList(), kick.getFullPathName());
}

TEST_F (SampleMenu, ClosingTheEditorWhileASearchRunsLeavesTheListAlone)
{
    // The random name cannot exist anywhere, so searching /usr can never find it, and the list
    // must come back unchanged.
    const auto listed = folder.file ("Old/korvale-" + juce::Uuid().toString() + ".wav").getFullPathName();
    testing_support::PrepareWithFiles (processor, { listed });

    // A whole system folder: the search is still running, or just done, when the editor closes.
    Choose (WaveThumbnail::locateMissingFiles, { juce::File ("/usr") });
    editor.reset();
    // Pumps for a while after the editor is gone, so a search that finishes later still gets the
    // chance to change the list.
    PumpMessagesUntil ([] { return false; }, 200);

    EXPECT_EQ (FileList(), listed);
    EXPECT_FALSE (processor.reloadRequested);
}

TEST_F (SampleMenu, TheWayTheFilesMeetTheKeysIsChosenTickedAndToldOnTheStrip)
{
    const std::pair<Item, juce::String> ways[] { { WaveThumbnail::spreadOverTheKeys, "Spread over the keys" },
                                                 { WaveThumbnail::inTurnOnEveryKey, "In turn on every key" },
                                                 { WaveThumbnail::atRandomOnEveryKey, "At random on every key" },
                                                 { WaveThumbnail::byVelocity, "By velocity" } };
    // Collects the texts of the ticked ways; exactly one is expected at a time.
    const auto ticked = [this, &ways]
    {
        juce::StringArray texts;
        for (const auto& [item, text] : ways)
            if (MenuItem (item).isTicked)
                texts.add (MenuItem (item).text);
        return texts;
    };

    for (const auto& [item, text] : ways)
        EXPECT_EQ (MenuItem (item).text, text);

    EXPECT_EQ (ticked(), juce::StringArray ({ "Spread over the keys" }));

    juce::StringArray paths;
    for (const auto* name : { "Snare1.wav", "Snare2.wav", "Snare3.wav", "Snare4.wav" })
        paths.add (testing_support::WriteTone (folder.file (name), {}).getFullPathName());
    testing_support::PrepareWithFiles (processor, paths);
    // Under spread the status starts with the count in brackets. The other ways below use a header
    // line naming the count and the way instead.
    EXPECT_EQ (Strip().CurrentStatus().text, "(4) " + paths.joinIntoString ("\n"));

    const struct
    {
        Item item;
        const char* property;
        const char* header;
    } choices[] { { WaveThumbnail::inTurnOnEveryKey, "turn", "4 FILES IN TURN ON EVERY KEY" },
                  { WaveThumbnail::atRandomOnEveryKey, "random", "4 FILES AT RANDOM ON EVERY KEY" },
                  { WaveThumbnail::byVelocity, "velocity", "4 FILES BY VELOCITY ON EVERY KEY" } };

    for (const auto& choice : choices)
    {
        SCOPED_TRACE (choice.property);
        const StateChangeCounter notices (processor);
        // Choosing a way stores it as "keymode", tells the host once and ticks only that way. The
        // synth takes up the mode only after the reload.
        Strip().Perform (choice.item);
        EXPECT_EQ (notices.count, 1) << "the host is told once";
        EXPECT_EQ (processor.properties.Get ("keymode"), choice.property);
        EXPECT_EQ (ticked(), juce::StringArray ({ MenuItem (choice.item).text }));

        ASSERT_TRUE (testing_support::FinishReload (processor));
        EXPECT_EQ (processor.synth.GetKeyMode(), processor.GetKeyMode());
        EXPECT_EQ (Strip().CurrentStatus().text, choice.header + juce::String ("\n") + paths.joinIntoString ("\n"));

        // The way it plays already: nothing to tell.
        Strip().Perform (choice.item);
        EXPECT_EQ (notices.count, 1);
    }

    EXPECT_EQ (WaveThumbnail::HowTheSetPlays (KeyMode::turn, 1), "1 FILE IN TURN ON EVERY KEY");
    // Spread has no header, which is why its status text starts with the bracketed count.
    EXPECT_EQ (WaveThumbnail::HowTheSetPlays (KeyMode::spread, 4), "");

    // Back to spread: the state holds no way, as before any was chosen.
    const StateChangeCounter notices (processor);
    Strip().Perform (WaveThumbnail::spreadOverTheKeys);
    EXPECT_EQ (notices.count, 1);
    // Back on spread, the "keymode" key is removed rather than stored as "spread".
    EXPECT_EQ (processor.properties.Snapshot().count ("keymode"), 0u);
    ASSERT_TRUE (testing_support::FinishReload (processor));
    EXPECT_EQ (Strip().CurrentStatus().text, "(4) " + paths.joinIntoString ("\n"));
    EXPECT_EQ (ticked(), juce::StringArray ({ "Spread over the keys" }));
}

TEST_F (SampleMenuWindow, AWayChosenInTheOpenMenuPlaysTheFilesThatWay)
{
    const auto snare = testing_support::WriteTone (folder.file ("Snare.wav"), {});
    testing_support::PrepareWithFiles (processor, { snare.getFullPathName() });
    const StateChangeCounter notices (processor);
    ASSERT_TRUE (ClickStrip (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));

    // Down past Choose, Add and Keep (Locate and Save are disabled) to the ways, into them,
    // and down from the first (spread) to the second.
    auto* menu = OtherWindows().front();
    // Four downs pass Choose, Add and Keep and land on the ways submenu, with Locate and Save
    // skipped as disabled. Right then opens the submenu in a window of its own.
    for (int i = 0; i < 4; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));

    juce::Component* ways = nullptr;
    // The submenu is whichever other window is not the main menu; the wait lasts until it shows.
    ASSERT_TRUE (PumpMessagesUntil ([this, menu, &ways]
                                    {
                                        for (auto* window : OtherWindows())
                                            if (window != menu)
                                                ways = window;
                                        return ways != nullptr;
                                    },
                                    5000));
    // The submenu starts on spread, so one down reaches "In turn on every key".
    ways->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    ways->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_TRUE (PumpMessagesUntil ([this] { return processor.GetKeyMode() == KeyMode::turn; }, 5000));
    EXPECT_EQ (processor.properties.Get ("keymode"), "turn");
    // Only the mode change tells the host; opening the menu and moving through it do not.
    EXPECT_EQ (notices.count, 1);
    ASSERT_TRUE (testing_support::FinishReload (processor));
    EXPECT_TRUE (Strip().CurrentStatus().text.startsWith ("1 FILE IN TURN ON EVERY KEY\n"));
}
