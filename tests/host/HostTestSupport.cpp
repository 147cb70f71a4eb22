#include "HostTestSupport.h"

#include "../HostNotices.h"
#include "../SignalMeasures.h"
#include "XFileDrop.h"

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

namespace juce::detail
{
// juce_events' own Linux message queue: JUCE's plug-in wrappers pump it through this function.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

void PumpMessages (int milliseconds)
{
    // Modal loops stay off here as in the plug-in, so that both link one build of
    // JUCE's modules: messages are pumped the way JUCE's Linux plug-in wrappers pump them.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    do
    {
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    while (juce::Time::getMillisecondCounter() < end);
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

void HostedInstance::CheckTheHostHearsOfWhatTheWindowChanges()
{
    testing_support::HostNotices host;
    instance->addListener (&host);
    instance->prepareToPlay (48000.0, 512);

    // LV2 hears of it with the next block's events; every block also serves the loading.
    const auto noticesAfter = [this, &host] (const std::function<void()>& action)
    {
        const auto before = host.state.load();
        action();

        for (int block = 0; block < 30; ++block)
        {
            PumpMessages (10);
            juce::AudioBuffer<float> audio (2, 512);
            juce::MidiBuffer midi;
            instance->processBlock (audio, midi);
        }

        return host.state - before;
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    PumpMessages (300);

    const auto kick = WriteSine ("Kick.wav", 440.0).getFullPathName();
    auto dropped = false;
    EXPECT_EQ (noticesAfter ([&]
                             {
                                 // In the middle of the strip, the bottom quarter of the window.
                                 dropped = DropFilesOnPluginWindow ((unsigned long) editor->getPeer()->getNativeHandle(), { 187, 350 }, { kick },
                                                                    [] { PumpMessages (10); });
                             }),
               1) << "a drop on the window";
    ASSERT_TRUE (dropped);

    const auto saved = PluginState();
    const auto element = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("filenames"), kick);

    EXPECT_EQ (noticesAfter ([] {}), 0) << "the loading";
    EXPECT_EQ (noticesAfter ([&] { RestoreFileList (WriteSine ("Snare.wav", 330.0).getFullPathName()); }), 0) << "a restored state";
    EXPECT_EQ (noticesAfter ([&] { instance->setCurrentProgram (0); }), 0) << "a program change";

    editor.reset();
    PumpMessages (50);
    EXPECT_TRUE (host.onMessageThread);
    instance->removeListener (&host);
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
