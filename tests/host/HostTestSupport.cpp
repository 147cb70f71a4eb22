#include "HostTestSupport.h"

#include "../HostNotices.h"
#include "../SignalMeasures.h"
#include "XFileDrop.h"
#include "XPointerAndKeys.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string_view>

juce::File BundleUnderTest (const char* environmentVariable, const juce::File& built)
{
    const auto installed = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});
    return installed.isNotEmpty() ? juce::File (installed) : built;
}

juce::MemoryBlock PluginStateListing (const juce::String& fileList, bool keep, const juce::String& keyMode)
{
    juce::XmlElement settings ("settings");
    settings.setAttribute ("filenames", fileList);

    if (keep)
        settings.setAttribute ("keepsamples", "1");

    if (keyMode.isNotEmpty())
        settings.setAttribute ("keymode", keyMode);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    return block;
}

void HostedInstance::Load (juce::AudioPluginFormat& formatToLoad, const juce::String& fileOrIdentifier)
{
    juce::OwnedArray<juce::PluginDescription> types;
    formatToLoad.findAllTypesForFile (types, fileOrIdentifier);
    ASSERT_EQ (types.size(), 1) << "no plug-in found in " << fileOrIdentifier;
    description = *types[0];
    format = &formatToLoad;
    NewInstance();
}

void HostedInstance::NewInstance()
{
    juce::String error;
    instance = format->createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
}

void HostedInstance::TearDown()
{
    if (instance != nullptr)
        instance->releaseResources();

    instance.reset();
    folder.deleteRecursively();
}

juce::File HostedInstance::Folder()
{
    if (! folder.exists())
    {
        // A unique name: other test processes run at the same time.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvale-host-" + juce::Uuid().toString());
        folder.createDirectory();
    }

    return folder;
}

juce::File HostedInstance::WriteSine (const juce::String& name, double frequency, double seconds, int numChannels, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = Folder().getChildFile (name);
    file.deleteFile(); // a stream to an existing file would append to it
    auto stream = file.createOutputStream();
    auto* writerFormat = formats.findFormatForFileExtension (file.getFileExtension());
    const auto depth = writerFormat->getPossibleBitDepths().contains (bits) ? bits : writerFormat->getPossibleBitDepths().getLast();
    std::unique_ptr<juce::AudioFormatWriter> writer (writerFormat->createWriterFor (stream.get(), 48000.0, (unsigned) numChannels, depth, {}, 0));
    stream.release();

    juce::AudioBuffer<float> audio (numChannels, (int) (48000.0 * seconds));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            audio.setSample (channel, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 48000.0));

    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

juce::AudioBuffer<float> HostedInstance::Play (int note, int numSamples)
{
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> output (2, numSamples);
    output.clear();

    for (int start = 0; start < numSamples; start += 512)
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;

        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

        instance->processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, std::min (512, numSamples - start));
    }

    return output;
}

void HostedInstance::SetParameter (const juce::String& name, float normalisedValue)
{
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (100) == name)
            parameter->setValueNotifyingHost (normalisedValue);
}

namespace
{
    /** What a strike of one note plays, struck afresh: its pitch in Hz, or 0 for silence. */
    double PitchOfStrike (juce::AudioPluginInstance& instance, int note, juce::uint8 velocity)
    {
        constexpr int length = 12288;
        juce::AudioBuffer<float> output (2, length);

        for (int start = 0; start < length; start += 512)
        {
            juce::MidiBuffer midi;
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
            if (start + 512 == length)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 511);

            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 512);
            block.clear();
            instance.processBlock (block, midi);
        }

        if (output.getMagnitude (0, 1000, 10000) < 0.05f)
            return 0.0;

        return MeasureFrequency (output.getReadPointer (0, 1000), 10000, 48000.0);
    }

    /** What note 60 plays now, struck afresh: its pitch in Hz, or 0 for silence. */
    double PitchOfMiddleC (juce::AudioPluginInstance& instance)
    {
        return PitchOfStrike (instance, 60, 127);
    }

    /** Blocks with a note held, about one per block duration, as a real-time host paces them. */
    void PlayInRealTime (juce::AudioPluginInstance& instance, int milliseconds)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        for (int block = 0; juce::Time::getMillisecondCounterHiRes() < until; ++block)
        {
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            juce::MidiBuffer midi;
            if (block % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
            instance.processBlock (audio, midi);
            juce::Thread::sleep (10);
        }
    }

    /** A block that releases the note PlayInRealTime holds. */
    void ReleaseHeldNote (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        instance.processBlock (audio, midi);
    }
} // namespace

void HostedInstance::CheckRestoresIntoARunningInstance (bool offline)
{
    instance->setNonRealtime (offline);
    instance->prepareToPlay (48000.0, 512);

    // Notes hold their level and end at once, so each strike plays only the sound it finds.
    SetParameter ("Sustain Level", 1.0f);
    SetParameter ("Release Time", 0.0f);

    const juce::String mode = offline ? "offline" : "realtime";
    const auto low = WriteSine ("low-" + mode + ".wav", 440.0).getFullPathName();
    const auto high = WriteSine ("high-" + mode + ".wav", 1000.0).getFullPathName();

    // In real time the loader decodes while blocks go on; offline the next block loads.
    const auto playsAfterRestore = [&] (double pitch)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        auto played = PitchOfMiddleC (*instance);

        while (! offline && std::abs (played - pitch) > 3.0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            juce::Thread::sleep (20);
            played = PitchOfMiddleC (*instance);
        }

        return played;
    };

    RestoreFileList (low);
    EXPECT_NEAR (playsAfterRestore (440.0), 440.0, 3.0) << "a state restored into a prepared instance";

    RestoreFileList (high);
    EXPECT_NEAR (playsAfterRestore (1000.0), 1000.0, 3.0) << "another list restored while the old one plays";

    // The file changes on disk: a restore of the same list keeps the decoded sound.
    juce::File (high).deleteFile();
    WriteSine ("high-" + mode + ".wav", 660.0);
    RestoreFileList (high);
    juce::Thread::sleep (offline ? 0 : 300);
    PitchOfMiddleC (*instance);
    EXPECT_NEAR (PitchOfMiddleC (*instance), 1000.0, 3.0) << "the same list was decoded again";

    RestoreFileList ({});
    EXPECT_EQ (playsAfterRestore (0.0), 0.0) << "an empty list left sounds";
}

void HostedInstance::CheckRestoresRightAfterOpening (bool offline)
{
    SetParameter ("Sustain Level", 1.0f);
    SetParameter ("Release Time", 0.0f);

    RestoreFileList (WriteSine ("opened.wav", 440.0).getFullPathName());
    instance->prepareToPlay (48000.0, 512);
    PlayInRealTime (*instance, 100);

    if (offline)
    {
        instance->setNonRealtime (true);
        RestoreFileList (WriteSine ("restored.wav", 1000.0).getFullPathName());
        EXPECT_NEAR (PitchOfMiddleC (*instance), 1000.0, 3.0) << "the next offline block did not play the restored list";
        return;
    }

    RestoreFileList ({});
    PlayInRealTime (*instance, 1000);
    // A held note plays on what it started with until its sample ends, which a loaded
    // machine's second of blocks may not reach: released, it ends at once.
    ReleaseHeldNote (*instance);
    EXPECT_EQ (PitchOfMiddleC (*instance), 0.0) << "an empty list restored right after opening left sounds";
}

namespace
{
    /** Ends every note in a block of its own (they end at once with no release time), then
        strikes these notes together and renders numSamples: the same voices play them every time. */
    juce::AudioBuffer<float> RenderChord (juce::AudioPluginInstance& instance, const std::vector<int>& notes, int numSamples)
    {
        juce::AudioBuffer<float> output (2, numSamples);

        for (int start = -512; start < numSamples; start += 512)
        {
            juce::MidiBuffer midi;

            if (start < 0)
            {
                juce::AudioBuffer<float> silence (2, 512);
                midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);
                instance.processBlock (silence, midi);
                continue;
            }

            if (start == 0)
                for (const auto note : notes)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 512);
            block.clear();
            instance.processBlock (block, midi);
        }

        return output;
    }

    /** The largest difference between two renders, sample by sample. */
    float LargestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto largest = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

        return largest;
    }

    /** What a state block holds after its document (the kept audio, and what the host's
        wrapper adds); the document itself changes at every save (its time stamp). */
    juce::MemoryBlock AfterTheDocument (const juce::MemoryBlock& state)
    {
        if (state.getSize() < 8)
            return {};

        const auto documentSize = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (state.getData(), 4)) + 9;
        return documentSize < state.getSize() ? juce::MemoryBlock (juce::addBytesToPointer (state.getData(), documentSize), state.getSize() - documentSize)
                                              : juce::MemoryBlock();
    }

    /** True when the block carries kept audio: the marker after its document. */
    bool HoldsKeptAudio (const juce::MemoryBlock& state)
    {
        constexpr std::string_view marker = "KorvKept";
        const std::string_view bytes (static_cast<const char*> (state.getData()), state.getSize());
        return bytes.find (marker) != std::string_view::npos;
    }
} // namespace

void HostedInstance::CheckKeptSamplesTravelWithTheProject()
{
    // One file of every format and sample size the plug-in reads.
    const juce::StringArray names { "Kick.wav", "Snare.aiff", "Pad.wav", "Hat.flac", "Tom.ogg", "Bass.mp3" };
    const int bits[] { 16, 24, 32, 16, 32, 0 };
    juce::StringArray paths;

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i].endsWith (".mp3"))
            BesideThisProgram (KORVALE_FIXTURES_DIR).getChildFile ("tone440-mono-44k1.mp3").copyFileTo (Folder().getChildFile (names[i]));
        else
            WriteSine (names[i], 110.0 * (i + 2), 0.5, 1 + i % 2, bits[i]);

        paths.add (Folder().getChildFile (names[i]).getFullPathName());
    }

    // The note of each file nearest its root, struck at once: every file sounds in the chord.
    std::vector<int> chord;
    for (int i = 0; i < paths.size(); ++i)
        chord.push_back (i + paths.size() * ((60 - 2 * i) / paths.size()));

    // Without random spread, a chord renders the same samples every time.
    SetParameter ("Random Other", 0.0f);
    SetParameter ("Release Time", 0.0f);
    instance->setNonRealtime (true);
    RestorePluginState (PluginStateListing (paths.joinIntoString ("\n"), true));
    instance->prepareToPlay (48000.0, 512);
    const auto fromFiles = RenderChord (*instance, chord, 24576);
    ASSERT_GT (fromFiles.getMagnitude (0, 0, 24576), 0.05f);

    const auto project = PluginState();
    EXPECT_TRUE (HoldsKeptAudio (project));

    // Unticked, the state holds the document alone, as before.
    RestorePluginState (PluginStateListing (paths.joinIntoString ("\n")));
    EXPECT_FALSE (HoldsKeptAudio (PluginState()));

    // The files go away, or change on disk.
    for (int i = 0; i < paths.size(); ++i)
        if (i % 2 == 0)
            juce::File (paths[i]).deleteFile();
        else if (! names[i].endsWith (".mp3"))
            WriteSine (names[i], 1000.0, 0.5, 1, 16);

    const auto other = WriteSine ("Other.wav", 100.0);

    for (const auto offline : { true, false })
    {
        SCOPED_TRACE (offline ? "offline" : "in real time");

        // Offline the next block plays what a state lists; in real time the loader brings it in soon.
        const auto renderOnceLoaded = [this, offline, &chord, &fromFiles] (float tolerance)
        {
            auto difference = LargestDifference (RenderChord (*instance, chord, 24576), fromFiles);

            for (const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0; ! offline && difference > tolerance && juce::Time::getMillisecondCounterHiRes() < deadline;)
            {
                juce::Thread::sleep (20);
                difference = LargestDifference (RenderChord (*instance, chord, 24576), fromFiles);
            }

            return difference;
        };

        NewInstance();
        instance->setNonRealtime (offline);
        RestorePluginState (project);
        instance->prepareToPlay (48000.0, 512);
        EXPECT_EQ (renderOnceLoaded (0.0f), 0.0f) << "reopened";

        // A running instance that plays another list. Its voices start each note from where
        // their last one left the envelope, a few steps of the attack apart from a fresh one's.
        RestoreFileList (other.getFullPathName());
        RenderChord (*instance, chord, 4096);
        RestorePluginState (project);
        EXPECT_LT (renderOnceLoaded (0.001f), 0.001f) << "restored into a running instance";

        // Saved again, the project carries the very same kept audio.
        const auto saved = PluginState();
        EXPECT_TRUE (HoldsKeptAudio (saved));
        EXPECT_TRUE (AfterTheDocument (saved) == AfterTheDocument (project));
    }

    // Kept audio cut short: the project still opens with its list and plays what is left.
    NewInstance();
    instance->setNonRealtime (true);
    RestorePluginState (juce::MemoryBlock (project.getData(), project.getSize() * 2 / 3));
    instance->prepareToPlay (48000.0, 512);
    RenderChord (*instance, chord, 4096);
    const auto reopened = PluginState();
    const auto element = juce::AudioProcessor::getXmlFromBinary (reopened.getData(), (int) reopened.getSize());
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("filenames"), paths.joinIntoString ("\n"));
}

namespace
{
    // How long a step waits for a window, the keyboard or the state it brings about.
    constexpr int patience = 10000;

    /** Pumps messages until the keyboard focus has stayed in this window for a moment. */
    bool PumpMessagesUntilTheKeyboardSettlesIn (unsigned long window)
    {
        auto focus = KeyboardFocus();
        auto since = juce::Time::getMillisecondCounter();

        return PumpMessagesUntil ([&]
                                  {
                                      if (const auto now = KeyboardFocus(); now != focus)
                                      {
                                          focus = now;
                                          since = juce::Time::getMillisecondCounter();
                                      }

                                      return HasKeyboardFocus (window) && juce::Time::getMillisecondCounter() > since + 200;
                                  },
                                  patience);
    }

    // Where a click opens the strip's menu: the middle of the strip, in the bottom quarter of the window.
    constexpr juce::Point<int> stripPoint { 187, 350 };

    /** Opens the strip's menu with a click, as a musician does, and picks an item with the keys.
        The menu is a window of its own, named as JUCE names it; the keys reach it through
        whichever of the plug-in's windows has the keyboard, the menu's or the strip's. JUCE
        closes its menu at once when the keyboard goes to a window not its own, as it may while
        a click brings the window to the front and the host passes the keyboard on: a window
        without the keyboard is first brought to the front by its title bar. */
    bool PickFromTheStripMenu (unsigned long hostWindow, const juce::StringArray& keys)
    {
        const auto plugin = WindowAt (hostWindow, stripPoint);
        const auto menuHasKeyboard = [plugin]
        {
            const auto menu = ShownWindowNamed ("menu");
            return menu != 0 && (HasKeyboardFocus (menu) || HasKeyboardFocus (plugin));
        };

        return (HasKeyboardFocus (hostWindow) || ClickInWindow (hostWindow, { stripPoint.x, -10 }))
            && PumpMessagesUntilTheKeyboardSettlesIn (hostWindow)
            && ClickInWindow (hostWindow, stripPoint)
            && PumpMessagesUntil (menuHasKeyboard, patience)
            && PressKeys (keys)
            && PumpMessagesUntil ([] { return ShownWindowNamed ("menu") == 0; }, patience);
    }

    // JUCE's own file dialog, 600 x 500: the folder box along its top under the title, the list
    // of the folder's entries, and the file box and the Open button along its bottom.
    constexpr juce::Point<int> dialogFolderBox { 300, 43 }, dialogList { 300, 300 }, dialogFileBox { 300, 439 }, dialogOpenButton { 544, 477 };

    /** Clicks in the dialog and waits until it has the keyboard. */
    bool ClickInDialog (unsigned long dialog, juce::Point<int> point)
    {
        return ClickInWindow (dialog, point) && PumpMessagesUntil ([dialog] { return HasKeyboardFocus (dialog); }, patience);
    }

    /** Answers the file chooser open under this title as a user does in JUCE's own dialog:
        a file (alone in its folder) by typing its folder into the folder box and opening the
        folder's entry from the list; a folder by typing it into the file box and pressing
        Open; no answer by pressing Escape. True once the dialog has closed. */
    bool AnswerTheChooser (const juce::String& title, const juce::File& answer)
    {
        unsigned long dialog = 0;

        if (! PumpMessagesUntil ([&dialog, &title] { return (dialog = ShownWindowNamed (title)) != 0; }, patience))
            return false;

        // The dialog takes the keyboard as it opens: it is answered once the keyboard stays there.
        if (! PumpMessagesUntilTheKeyboardSettlesIn (dialog))
            return false;

        const auto closed = [&title] { return ShownWindowNamed (title) == 0; };

        if (answer == juce::File())
            return ClickInDialog (dialog, dialogList) && PressKeys ({ "Escape" }) && PumpMessagesUntil (closed, patience);

        if (answer.isDirectory())
            return ClickInDialog (dialog, dialogFileBox)
                && TypeText (answer.getFullPathName()) && PressKeys ({ "Return" })
                && ClickInWindow (dialog, dialogOpenButton) && PumpMessagesUntil (closed, patience);

        if (! (ClickInDialog (dialog, dialogFolderBox) && TypeText (answer.getParentDirectory().getFullPathName()) && PressKeys ({ "Return" })))
            return false;

        // The dialog goes to the typed folder once it has taken the Return, and lists it a moment
        // later (until then its list is the folder it opened in): the user waits, then selects
        // the folder's entry once it is there.
        PumpMessages (200);

        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (! (ClickInDialog (dialog, dialogList) && PressKeys ({ "Down", "Return" })))
                return false;

            if (PumpMessagesUntil (closed, 250))
                return true;
        }

        return false;
    }
} // namespace

void HostedInstance::CheckTheHostHearsOfWhatTheWindowChanges()
{
    testing_support::HostNotices host;
    instance->addListener (&host);
    const juce::ScopeGuard removeListener { [this, &host] { instance->removeListener (&host); } };
    instance->prepareToPlay (48000.0, 512);

    // LV2 hears of it with the next block's events; every block also serves the loading.
    const auto serveBlocks = [this] (int count)
    {
        for (int block = 0; block < count; ++block)
        {
            PumpMessages (10);
            juce::AudioBuffer<float> audio (2, 512);
            juce::MidiBuffer midi;
            instance->processBlock (audio, midi);
        }
    };

    const auto noticesAfter = [&host, &serveBlocks] (const std::function<void()>& action)
    {
        const auto before = host.state.load();
        action();
        serveBlocks (30);
        return host.state - before;
    };

    const auto setting = [this] (const char* name)
    {
        const auto saved = PluginState();
        const auto element = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        return element != nullptr ? element->getStringAttribute (name) : juce::String();
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    PumpMessages (300);
    const auto hostWindow = (unsigned long) editor->getPeer()->getNativeHandle();

    const auto kick = WriteSine ("Kick.wav", 440.0).getFullPathName();
    auto dropped = false;
    EXPECT_EQ (noticesAfter ([&] { dropped = DropFilesOnPluginWindow (hostWindow, stripPoint, { kick }, [] { PumpMessages (10); }); }), 1)
        << "a drop on the window";
    ASSERT_TRUE (dropped);
    EXPECT_EQ (setting ("filenames"), kick);

    EXPECT_EQ (noticesAfter ([] {}), 0) << "the loading";
    EXPECT_EQ (noticesAfter ([&] { RestoreFileList (WriteSine ("Snare.wav", 330.0).getFullPathName()); }), 0) << "a restored state";
    EXPECT_EQ (noticesAfter ([&] { instance->setCurrentProgram (0); }), 0) << "a program change";

    // Without zenity or kdialog on the path, JUCE's chooser is its own dialog in the plug-in's
    // process, which the keys below answer. JUCE looks for them once, at its first chooser.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const juce::ScopeGuard restorePath { [&path] { setenv ("PATH", path.toRawUTF8(), 1); } };
    setenv ("PATH", Folder().getChildFile ("no-programs").getFullPathName().toRawUTF8(), 1);

    // Offline, each block loads what the list names before it plays, as an export does: the
    // next click opens the menu of a settled set, whose enabled items the keys count on.
    instance->setNonRealtime (true);

    const auto fileIn = [this] (const char* folderName, const char* name, double frequency)
    {
        Folder().getChildFile (folderName).createDirectory();
        return WriteSine (juce::String (folderName) + "/" + name, frequency);
    };
    const auto snare = fileIn ("chosen", "Snare.wav", 330.0), hat = fileIn ("added", "Hat.wav", 550.0);
    const auto saved = Folder().getChildFile ("saved"), moved = Folder().getChildFile ("moved");
    const auto savedSnare = saved.getChildFile ("Snare.wav"), savedHat = saved.getChildFile ("Hat.wav");
    saved.createDirectory();
    moved.createDirectory();

    const auto listIs = [&setting] (const std::initializer_list<juce::File>& files)
    {
        juce::StringArray paths;
        for (const auto& file : files)
            paths.add (file.getFullPathName());
        return [&setting, list = paths.joinIntoString ("\n")] { return setting ("filenames") == list; };
    };

    // The menu's items from the top: Choose, Add, Locate (while files are missing), Keep, Save
    // (while samples are kept), Files on the keys; the keys skip those not enabled.
    const struct
    {
        const char* action;
        juce::StringArray menuKeys;
        const char* chooser; // the title of the chooser it opens, if any
        juce::File answer;   // what the chooser is answered with; none: it is cancelled
        std::function<bool()> done;
        int notices;
        std::function<void()> before = {};
    } actions[] {
        { "Choose sample files... (one file)", { "Down", "Return" }, "Choose sample files", snare, listIs ({ snare }), 1 },
        { "Add sample files... (a second file)", { "Down", "Down", "Return" }, "Add sample files", hat, listIs ({ snare, hat }), 1 },
        { "Choose sample files..., cancelled", { "Down", "Return" }, "Choose sample files", {}, listIs ({ snare, hat }), 0 },
        { "Keep samples in the project (on)", { "Down", "Down", "Down", "Return" }, nullptr, {},
          [&] { return setting ("keepsamples") == "1" && HoldsKeptAudio (PluginState()); }, 1 },
        // The files written take their lines.
        { "Save kept samples to a folder...", { "Up", "Up", "Return" }, "Folder to save the kept samples in", saved,
          [&] { return listIs ({ savedSnare, savedHat })() && savedSnare.existsAsFile() && savedHat.existsAsFile(); }, 1 },
        // Back to the files, one of which has been moved away since it was listed: it is missing.
        { "Keep samples in the project (off)", { "Up", "Up", "Up", "Return" }, nullptr, {},
          [&] { return setting ("keepsamples").isEmpty(); }, 1,
          [&] { savedHat.moveFileTo (moved.getChildFile ("Hat.wav")); } },
        { "Locate missing files...", { "Down", "Down", "Down", "Return" }, "Folder to look for the missing files in", moved,
          listIs ({ savedSnare, moved.getChildFile ("Hat.wav") }), 1 },
        { "Files on the keys: In turn on every key", { "Up", "Right", "Down", "Return" }, nullptr, {},
          [&] { return setting ("keymode") == "turn"; }, 1 },
    };

    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.action);

        if (action.before)
            action.before();

        const auto before = host.state.load();
        ASSERT_TRUE (PickFromTheStripMenu (hostWindow, action.menuKeys));

        if (action.chooser != nullptr)
        {
            ASSERT_TRUE (AnswerTheChooser (action.chooser, action.answer));
        }

        EXPECT_TRUE (PumpMessagesUntil ([&] { serveBlocks (1); return action.done(); }, patience));
        serveBlocks (30);
        EXPECT_EQ (host.state - before, action.notices);
    }

    editor.reset();
    PumpMessages (50);
    EXPECT_TRUE (host.onMessageThread);
}

namespace
{
    // Four files a fourth or more apart: any transposition of one stays far from the others'.
    constexpr double pitchesOfTheFiles[] { 300.0, 400.0, 533.0, 711.0 };

    /** The file a strike played, from its pitch at the note's transposition from the root; -1 for none. */
    int FileOfPitch (double pitch, int note, int root)
    {
        const auto transposition = std::pow (2.0, (note - root) / 12.0);

        for (int file = 0; file < 4; ++file)
            if (std::abs (pitch - pitchesOfTheFiles[file] * transposition) < 3.0)
                return file;

        return -1;
    }

    struct Strike
    {
        int note;
        juce::uint8 velocity;
        int file; // -1: silence
        int root = 60;
    };
} // namespace

void HostedInstance::CheckEveryWayTheFilesMeetTheKeys()
{
    juce::StringArray files;
    for (int i = 0; i < 4; ++i)
        files.add (WriteSine ("snare-" + juce::String (i + 1) + ".wav", pitchesOfTheFiles[i]).getFullPathName());

    instance->setNonRealtime (true);
    instance->prepareToPlay (48000.0, 512);
    SetParameter ("Sustain Level", 1.0f);
    SetParameter ("Release Time", 0.0f);
    SetParameter ("Vel > Sample Start", 0.0f);

    const struct
    {
        const char* keyMode;
        std::vector<Strike> strikes;
    } table[] {
        // Each key its own turn: 60 goes round the four files, 61 starts at the first.
        { "turn", { { 60, 100, 0 }, { 60, 100, 1 }, { 60, 100, 2 }, { 60, 100, 3 }, { 60, 100, 0 }, { 61, 100, 0 }, { 60, 1, 1 }, { 48, 127, 0 }, { 61, 100, 1 } } },
        // Layers from soft to loud: 1-32, 33-64, 65-96, 97-127, on any key.
        { "velocity", { { 60, 1, 0 }, { 60, 32, 0 }, { 60, 33, 1 }, { 60, 64, 1 }, { 60, 65, 2 }, { 72, 96, 2 }, { 72, 97, 3 }, { 55, 127, 3 } } },
        // Each file on its own notes from its own root, as without a way; the top notes are silent.
        { "spread", { { 60, 100, 0 }, { 61, 100, 1, 59 }, { 62, 100, 2, 58 }, { 63, 100, 3, 57 }, { 64, 100, 0 }, { 60, 100, 0 }, { 125, 100, -1 } } },
        { "", { { 60, 100, 0 }, { 61, 100, 1, 59 }, { 63, 100, 3, 57 } } },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String ("keymode \"") + row.keyMode + "\"");
        RestorePluginState (PluginStateListing (files.joinIntoString ("\n"), false, row.keyMode));

        for (size_t i = 0; i < row.strikes.size(); ++i)
        {
            const auto& strike = row.strikes[i];
            const auto pitch = PitchOfStrike (*instance, strike.note, strike.velocity);
            EXPECT_EQ (FileOfPitch (pitch, strike.note, strike.root), strike.file)
                << "strike " << i << ": note " << strike.note << ", velocity " << (int) strike.velocity << ", " << pitch << " Hz";
        }
    }

    // At random: never the same file twice in a row on a key, and more than one file.
    RestorePluginState (PluginStateListing (files.joinIntoString ("\n"), false, "random"));
    std::vector<int> played;
    for (int i = 0; i < 16; ++i)
        played.push_back (FileOfPitch (PitchOfStrike (*instance, 60, 100), 60, 60));

    EXPECT_EQ (std::count (played.begin(), played.end(), -1), 0);
    EXPECT_EQ (std::adjacent_find (played.begin(), played.end()), played.end());
    EXPECT_GT (std::set<int> (played.begin(), played.end()).size(), 1u);

    // A restore of the same project starts every key's turn again.
    const auto inTurn = PluginStateListing (files.joinIntoString ("\n"), false, "turn");
    RestorePluginState (inTurn);
    EXPECT_EQ (FileOfPitch (PitchOfStrike (*instance, 60, 100), 60, 60), 0);
    EXPECT_EQ (FileOfPitch (PitchOfStrike (*instance, 60, 100), 60, 60), 1);
    RestorePluginState (inTurn);
    EXPECT_EQ (FileOfPitch (PitchOfStrike (*instance, 60, 100), 60, 60), 0) << "after a restore";
}

void HostedInstance::CheckTheWayTheFilesMeetTheKeysTravelsWithTheProject()
{
    juce::StringArray files;
    for (int i = 0; i < 4; ++i)
        files.add (WriteSine ("layer-" + juce::String (i + 1) + ".wav", pitchesOfTheFiles[i]).getFullPathName());

    // The second strike of note 61 tells the ways apart: spread 1 (its own file), turn 1,
    // velocity 3 (the loudest layer), random anything but the first strike's.
    for (const auto* keyMode : { "turn", "random", "velocity", "spread", "roundrobin" })
    {
        SCOPED_TRACE (keyMode);
        NewInstance();
        instance->setNonRealtime (true);
        RestorePluginState (PluginStateListing (files.joinIntoString ("\n"), false, keyMode));
        const auto project = PluginState();

        NewInstance();
        instance->setNonRealtime (true);
        RestorePluginState (project);
        instance->prepareToPlay (48000.0, 512);
        SetParameter ("Sustain Level", 1.0f);
        SetParameter ("Release Time", 0.0f);
        SetParameter ("Vel > Sample Start", 0.0f);

        const auto spread = juce::String (keyMode) == "spread" || juce::String (keyMode) == "roundrobin";
        const auto root = spread ? 59 : 60;
        const auto first = FileOfPitch (PitchOfStrike (*instance, 61, 127), 61, root);
        const auto second = FileOfPitch (PitchOfStrike (*instance, 61, 127), 61, root);

        if (spread)
            EXPECT_TRUE (first == 1 && second == 1) << first << ", " << second;
        else if (juce::String (keyMode) == "turn")
            EXPECT_TRUE (first == 0 && second == 1) << first << ", " << second;
        else if (juce::String (keyMode) == "velocity")
            EXPECT_TRUE (first == 3 && second == 3) << first << ", " << second;
        else
            EXPECT_TRUE (first >= 0 && second >= 0 && first != second) << first << ", " << second;

        // Saved again as it came, an unknown way untouched.
        const auto saved = PluginState();
        const auto element = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("keymode"), juce::String (keyMode));
    }
}
