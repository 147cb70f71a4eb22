// Loads the built bundle through JUCE's own VST3 hosting, as a DAW would.
#include "HostTestSupport.h"

#include "../HostNotices.h"
#include "../ScopedProcessLocale.h"
#include "../SignalMeasures.h"

namespace
{
    // Fixture for the VST3 bundle. The host's state is binary XML whose IComponent child carries
    // the plug-in's own block in base64, and the two overrides read and write that child.
    class HostedPlugin : public HostedInstance
    {
    protected:
        // From the binary path, three parent steps climb from the binary to the architecture
        // folder, then to Contents, then to the bundle folder that the VST3 format is given.
        void SetUp() override
        {
            // The bundle holds its binary under Contents/<architecture>/.
            const auto built = BesideThisProgram (KORVALE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
            // An environment variable can put another bundle in place of the built one. The full
            // path is what Load searches for the single plug-in.
            Load (format, BundleUnderTest ("KORVALE_VST3_BUNDLE", built).getFullPathName());
        }

        /** The plug-in's own state block, as the host stores it in a project. */
        juce::MemoryBlock PluginState() override
        {
            juce::MemoryBlock hostState;
            instance->getStateInformation (hostState);
            // A host state that is not binary XML gives a null element here.
            const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
            juce::MemoryBlock component;

            // With no XML or no IComponent child, an empty block is returned rather than a
            // failure, so the tests see an empty state.
            if (head != nullptr)
                if (auto* element = head->getChildByName ("IComponent"))
                    component.fromBase64Encoding (element->getAllSubText());

            return component;
        }

        void RestorePluginState (const juce::MemoryBlock& block) override
        {
            // The host state is built afresh with only the IComponent child. It goes through
            // setStateInformation, as when a host opens a project.
            juce::XmlElement head ("VST3PluginState");
            head.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
            juce::MemoryBlock hostState;
            juce::AudioProcessor::copyXmlToBinary (head, hostState);
            instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
        }

        /** One 512-sample block with the given MIDI; returns its level. */
        float ProcessBlock (const juce::MidiBuffer& events = {})
        {
            // Stereo, to match the single output bus. It is cleared so that a plug-in that plays
            // nothing leaves exact zeros, which several tests compare with 0.0f.
            juce::AudioBuffer<float> block (2, 512);
            block.clear();
            // processBlock takes the MIDI by non-const reference, so the caller's events are
            // copied first. The default empty buffer gives a block with no events.
            auto midi = events;
            instance->processBlock (block, midi);
            // Only channel 0 is measured.
            return block.getMagnitude (0, 512);
        }

        /** The parameters a host offers to the user and its automation. */
        juce::Array<juce::AudioProcessorParameter*> AutomatableParameters()
        {
            // Dropping the parameters that are not automatable leaves indexes 0 to 13 as the
            // plug-in's own parameters and 14 as the bypass. The tests below index on that order.
            juce::Array<juce::AudioProcessorParameter*> shown;
            for (auto* parameter : instance->getParameters())
                if (parameter->isAutomatable())
                    shown.add (parameter);
            return shown;
        }

        // The fixture owns the format, so it outlives every instance created from it, including
        // those the tests create directly.
        juce::VST3PluginFormat format;
    };
} // namespace

TEST_F (HostedPlugin, DescribesItselfAsAKorvaleInstrument)
{
    // These fields come from the description that Load found when it scanned the bundle.
    EXPECT_EQ (description.name, "Korvale ZizozeVizuzu");
    EXPECT_EQ (description.manufacturerName, "Korvale");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");
}

TEST_F (HostedPlugin, HasOneStereoOutputAndMidiInOnly)
{
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    // No input buses at all: the instrument takes only MIDI.
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (false, 0)->getNumberOfChannels(), 2);
}

TEST_F (HostedPlugin, ListsFourteenParametersAndTheHostsBypass)
{
    const juce::StringArray names { "Volume", "Pan", "Attack Time", "Decay Time", "Sustain Level", "Release Time",
                                    "Decay Curve", "Random Pitch", "Random Other", "Vel > Volume", "Vel > Sample Start",
                                    "Vel > Probability", "Probability", "Milliseconds", "Bypass" };
    // There are fourteen texts for fifteen names; the bypass has no text to compare. The pan's
    // leading spaces are part of the expected text.
    const juce::StringArray texts { "+0.0 dB", "  0 %", "1.13 ms", "360 ms", "0 %", "160 ms", "Log", "0 %", "25 %",
                                    "0 %", "35 %", "50 %", "100 %", "Off" };

    const auto parameters = AutomatableParameters();
    // Asserting here keeps the loop below from reading past the names.
    ASSERT_EQ (parameters.size(), names.size());

    for (int i = 0; i < parameters.size(); ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), names[i]);

        // This guard skips the bypass, the only index with no expected text.
        if (i < texts.size())
        {
            EXPECT_EQ (parameters[i]->getCurrentValueAsText(), texts[i]) << names[i];
        }
    }

    // Volume at its top reads +18.1 dB. The curve steps by ninths: 0 reads Log (the default
    // above), 1/9 reads 1/x (as the later tests use it) and 2/9 reads Atan.
    EXPECT_EQ (parameters[0]->getText (1.0f, 100), "+18.1 dB");
    EXPECT_EQ (parameters[6]->getText (2.0f / 9.0f, 100), "Atan");

    // The time knobs read, and take typed, the times the envelope takes: the attack's to
    // full level, in microseconds at its shortest.
    EXPECT_EQ (parameters[2]->getText (1.0f, 100), "333 ms");
    // A plain char literal would be read by juce::String as ASCII. Marking it as UTF-8 lets the
    // micro sign compare as one character.
    EXPECT_EQ (parameters[2]->getText (0.1f, 100), juce::String (juce::CharPointer_UTF8 ("333 \u00b5s")));
    // Typed texts map back to normalised values. Release takes a bare number with no unit.
    EXPECT_NEAR (parameters[2]->getValueForText ("9 ms"), 0.3f, 0.0001f);
    EXPECT_NEAR (parameters[3]->getValueForText ("250 ms"), 0.5f, 0.0001f);
    EXPECT_NEAR (parameters[5]->getValueForText ("40"), 0.2f, 0.0001f);
}

TEST_F (HostedPlugin, PlaysSilenceWithoutSamples)
{
    // No file list has been given, so both channels must stay at exact zero.
    const auto output = Play (60, 4096);
    EXPECT_EQ (output.getMagnitude (0, 4096), 0.0f);
    EXPECT_EQ (output.getMagnitude (1, 4096), 0.0f);
}

TEST_F (HostedPlugin, RestoredFileListPlaysAtTheNotesPitch)
{
    RestoreFileList (WriteSine ("a440.wav", 440.0).getFullPathName());
    // Note 72 is an octave above 60, so the 440 Hz file should play at 880 Hz. The measurement
    // skips the first 1000 samples, then reads 10000.
    const auto output = Play (72, 24000);
    EXPECT_GT (output.getMagnitude (0, 24000), 0.05f);
    EXPECT_NEAR (MeasureFrequency (output.getReadPointer (0, 1000), 10000, 48000.0), 880.0, 2.0);
}

TEST_F (HostedPlugin, RestoredStatesReplaceTheSoundsOfARunningInstance)
{
    for (const auto offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "in real time");
        // A fresh instance for each pass keeps the real-time pass from leaving loaded sounds for
        // the offline one.
        NewInstance();
        CheckRestoresIntoARunningInstance (offline);
    }
}

TEST_F (HostedPlugin, ARestoreRightAfterOpeningIsServed)
{
    for (const auto offline : { false, true })
    {
        SCOPED_TRACE (offline ? "then offline" : "in real time");
        NewInstance();
        CheckRestoresRightAfterOpening (offline);
    }
}

TEST_F (HostedPlugin, KeptSamplesTravelWithTheProject)
{
    // The shared checks reach the state only through this fixture's PluginState and
    // RestorePluginState, so the same expectations hold here and for LV2.
    CheckKeptSamplesTravelWithTheProject();
}

TEST_F (HostedPlugin, EveryWayTheFilesMeetTheKeysPlaysTheFileItPicks)
{
    CheckEveryWayTheFilesMeetTheKeys();
}

TEST_F (HostedPlugin, TheWayTheFilesMeetTheKeysTravelsWithTheProject)
{
    CheckTheWayTheFilesMeetTheKeysTravelsWithTheProject();
}

TEST_F (HostedPlugin, MissingFileGivesSilenceWithoutACrash)
{
    // The listed file does not exist. The restore must neither crash nor make sound.
    RestoreFileList (Folder().getChildFile ("nowhere.wav").getFullPathName());
    const auto output = Play (60, 4096);
    EXPECT_EQ (output.getMagnitude (0, 4096), 0.0f);
}

TEST_F (HostedPlugin, ProjectStateBringsBackParametersAndSamples)
{
    RestoreFileList (WriteSine ("a440.wav", 440.0).getFullPathName());
    // Index 4 is Sustain Level, in the order the names test above fixes.
    auto* sustain = instance->getParameters()[4];

    // Each value change is followed by one prepared, processed block before the state is saved or
    // restored, as a host runs blocks between edits.
    const auto deliver = [this]
    {
        instance->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        instance->processBlock (block, midi);
    };

    sustain->setValueNotifyingHost (0.8f);
    deliver();
    juce::MemoryBlock project;
    instance->getStateInformation (project);

    sustain->setValueNotifyingHost (0.1f);
    deliver();
    // Restoring the saved project brings the sustain back from 0.1 to 0.8.
    instance->setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_NEAR (sustain->getValue(), 0.8f, 0.0001f);

    // A new instance opened from the project plays its samples from the first block.
    juce::String error;
    // Assigning destroys the old instance before the new one, created at 48 kHz with 512-sample
    // blocks, takes the project.
    instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_NEAR (instance->getParameters()[4]->getValue(), 0.8f, 0.0001f);

    // That is 4800 samples, 0.1 s at 48 kHz: the sound must be there from the start.
    const auto output = Play (60, 4800);
    EXPECT_GT (output.getMagnitude (0, 4800), 0.05f);

    // The plug-in's block is itself binary XML, a "settings" element with each value written to
    // four decimals.
    const auto saved = PluginState();
    const auto element = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (element, nullptr);
    EXPECT_TRUE (element->hasTagName ("settings"));
    EXPECT_EQ (element->getStringAttribute ("sustain"), "0.8000");
    EXPECT_TRUE (element->getStringAttribute ("filenames").endsWith ("a440.wav"));
}

TEST_F (HostedPlugin, ProjectSavedUnderADecimalCommaLocaleReopensWithEveryValue)
{
    const ScopedProcessLocale locale (decimalCommaLocale);
    // Without that locale, the test stops here rather than passing without having switched.
    ASSERT_TRUE (locale.Switched()) << decimalCommaLocale << " is not installed; scripts/setup.sh installs it";

    const auto parameters = instance->getParameters();
    // Worked values: volume gets 0.0625 - 0.03125 = 0.03125, saved as "0.0312", and pan gets
    // 0.09375, saved as "0.0938". The last, Milliseconds, gets 14 × 0.0625 = 0.875 with no half
    // step taken off.
    for (int i = 0; i < 14; ++i)
        parameters[i]->setValueNotifyingHost (0.0625f * (float) (i + 1) - (i == 13 ? 0.0f : 0.03125f));

    juce::MemoryBlock project;
    instance->getStateInformation (project);
    const auto saved = PluginState();
    // The first 8 bytes of a copyXmlToBinary block are its header, so the text starts there. Under
    // the comma locale it must still be written with dots.
    EXPECT_TRUE (juce::String (static_cast<const char*> (saved.getData()) + 8).contains ("volume=\"0.0312\" pan=\"0.0938\""));

    juce::String error;
    const auto reopened = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (project.getData(), (int) project.getSize());

    // The reopened values are compared with what the first instance holds. 0.03125 saved as 0.0312
    // differs by 0.00005, inside the 0.0001 tolerance.
    for (int i = 0; i < 14; ++i)
        EXPECT_NEAR (reopened->getParameters()[i]->getValue(), parameters[i]->getValue(), 0.0001f) << i;
}

TEST_F (HostedPlugin, ProjectWithAnEightMegabyteFileListReopensWhole)
{
    juce::String list = WriteSine ("a440.wav", 440.0).getFullPathName();
    juce::StringArray lines { list };
    // With roughly 125 characters a line, 70000 lines pass the 8 MiB that the size check below
    // asks for.
    for (int i = 0; lines.size() < 70000; ++i)
        lines.add ("/home/user/Music/samples/library/drums and percussion/folder " + juce::String (i % 100) + "/take "
                   + juce::String (i) + " of the long recording session, close microphone.wav");

    // The list is one string with a line feed between paths.
    RestoreFileList (lines.joinIntoString ("\n"));
    instance->getParameters()[4]->setValueNotifyingHost (0.8f);

    juce::MemoryBlock project;
    instance->getStateInformation (project);
    const auto saved = PluginState();
    // 8u << 20 is 8,388,608 bytes.
    EXPECT_GT (saved.getSize(), 8u << 20);

    juce::String error;
    instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->setStateInformation (project.getData(), (int) project.getSize());

    EXPECT_NEAR (instance->getParameters()[4]->getValue(), 0.8f, 0.0001f);
    // The paths hold nothing that is escaped but the line feeds.
    const auto restored = PluginState();
    // The first 8 bytes are the binary XML header, and the count leaves out one more byte, the
    // terminating null.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (restored.getData()) + 8, (int) restored.getSize() - 9);
    // The raw attribute text must be exactly the paths joined by the escape for a line feed.
    EXPECT_EQ (text.fromFirstOccurrenceOf ("filenames=\"", false, false).upToFirstOccurrenceOf ("\"", false, false),
               lines.joinIntoString ("&#10;"));
}

TEST_F (HostedPlugin, DamagedProjectStateChangesNothing)
{
    auto* volume = instance->getParameters()[0];
    // This value must survive both damaged restores below.
    volume->setValueNotifyingHost (0.3f);

    juce::MemoryBlock garbage (1000);
    // A fixed, repeatable byte pattern, so a failure repeats from run to run.
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) (i * 37 + 11);

    RestorePluginState (garbage);
    // Seven bytes is shorter than the 8-byte header of a binary XML block.
    RestorePluginState (juce::MemoryBlock (garbage.getData(), 7));
    EXPECT_NEAR (volume->getValue(), 0.3f, 0.0001f);

    const auto output = Play (60, 2048);
    // No file list ever took hold, so the note stays silent.
    EXPECT_EQ (output.getMagnitude (0, 2048), 0.0f);
}

TEST_F (HostedPlugin, EditorOpensAsARealWindowOfItsFixedSizeAgainAndAgain)
{
    // Ten rounds, so that creating and destroying the window again and again is covered, not only
    // the first time.
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        // A title bar and a close button, as a host frames a plug-in window.
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
        editor->setVisible (true);
        // The pumped messages let the window come up before its peer and size are checked.
        PumpMessages (150);

        ASSERT_TRUE (editor->isOnDesktop());
        EXPECT_NE (editor->getPeer(), nullptr);
        EXPECT_EQ (editor->getWidth(), 375);
        EXPECT_EQ (editor->getHeight(), 400);

        // Closing deletes the window, which detaches the plug-in's view before its parent window goes.
        editor.reset();
        PumpMessages (50);
        // With the editor destroyed, the instance reports none active, so the next round creates a
        // new one.
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }
}

TEST_F (HostedPlugin, TheHostHearsOfEveryChangeOfTheSampleSetMadeInTheWindowAndOfNothingElse)
{
    CheckTheHostHearsOfWhatTheWindowChanges();
}

TEST_F (HostedPlugin, TheHostHearsThatTheTimeTextsChangedWithTheCurveOrTheRate)
{
    // Listens on the instance and counts the notices of changed parameter info in parameterInfo.
    testing_support::HostNotices host;
    instance->addListener (&host);
    const auto parameters = AutomatableParameters();
    auto* decay = parameters[3];
    auto* curve = parameters[6];

    // The wrapper starts the plug-in at 44.1 kHz; the host prepares it at 48 kHz.
    instance->prepareToPlay (48000.0, 512);
    // Preparing at a new rate changes the time texts, which makes the first notice.
    PumpMessages (300);
    EXPECT_EQ (host.parameterInfo, 1) << "the rate changed";

    // The decay's value changes, but no parameter's text scale does, so the count stays at one.
    decay->setValueNotifyingHost (0.7f);
    PumpMessages (300);
    EXPECT_EQ (host.parameterInfo, 1) << "no text changed";

    // The curve at 1/9 is 1/x. That changes how the time values read, which makes the second
    // notice.
    curve->setValueNotifyingHost (1.0f / 9.0f);
    PumpMessages (300);
    EXPECT_EQ (host.parameterInfo, 2) << "the curve changed";
    // In "1/x" at 48 kHz.
    EXPECT_EQ (decay->getText (0.6f, 100), "411 ms");
    instance->removeListener (&host);
}

TEST_F (HostedPlugin, ParameterIdsStayAndTheMappedControllersAreHiddenAfterThem)
{
    const char* ids[] { "volume", "pan", "attack", "decay", "sustain", "release", "curve",
                        "rndpitch", "rnddecay", "vel2vol", "vel2offs", "vel2prob", "probabl", "msec" };
    const auto parameters = AutomatableParameters();
    ASSERT_EQ (parameters.size(), 15);

    // convertJuceParameterId derives each host id from the string id. The host ids stay as long as
    // these strings do.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i])->getParameterID(),
                   juce::String (juce::VST3ClientExtensions::convertJuceParameterId (ids[i])));

    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[14])->getParameterID(), juce::String (0x62797073)); // 'byps'

    // Five controllers on each of the 16 channels, after the plug-in's own, none offered for automation.
    const auto& all = instance->getParameters();
    // That is 15 + 80 = 95 parameters in all.
    ASSERT_EQ (all.size(), 15 + 5 * 16);
    for (int i = 15; i < all.size(); ++i)
        EXPECT_FALSE (all[i]->isAutomatable()) << all[i]->getName (100);
}

TEST_F (HostedPlugin, PedalsAndPanicControllersReachTheVoices)
{
    // JUCE numbers MIDI channels from 1. The note-off is always for note 60, the note each case
    // strikes.
    const auto cc = [] (int channel, int controller, int value) { return juce::MidiMessage::controllerEvent (channel, controller, value); };
    const auto off = [] (int channel) { return juce::MidiMessage::noteOff (channel, 60); };

    // Events by block; the note starts in block 0 and is listened to at block 60 (0.64 s).
    const struct
    {
        const char* name;
        // Pairs of block index and message. Each message is placed 100 samples into its block.
        std::vector<std::pair<int, juce::MidiMessage>> events;
        bool sounding;
    } cases[] {
        { "key released", { { 2, off (1) } }, false },
        { "key held", {}, true },
        { "sustain pedal down, key released", { { 1, cc (1, 64, 127) }, { 2, off (1) } }, true },
        { "sustain pedal on channel 9", { { 1, cc (9, 64, 127) }, { 2, off (9) } }, true },
        { "sustain pedal up again", { { 1, cc (1, 64, 127) }, { 2, off (1) }, { 10, cc (1, 64, 0) } }, false },
        { "sostenuto pedal down, key released", { { 1, cc (1, 66, 127) }, { 2, off (1) } }, true },
        { "soft pedal, key held", { { 1, cc (1, 67, 127) } }, true },
        { "all notes off", { { 10, cc (1, 123, 0) } }, false },
        { "all sound off", { { 10, cc (1, 120, 0) } }, false },
        { "pitch wheel and modulation are ignored", { { 1, juce::MidiMessage::pitchWheel (1, 0) }, { 1, cc (1, 1, 127) } }, true },
    };

    // Three seconds, well past the 0.64 s listened to, so a held note can still sound when it is
    // measured.
    const auto file = WriteSine ("long.wav", 440.0, 3.0).getFullPathName();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NewInstance();
        // Held notes keep their level, and released ones end soon.
        instance->getParameters()[4]->setValueNotifyingHost (1.0f);
        // Release at zero, so a released note is silent by block 60.
        instance->getParameters()[5]->setValueNotifyingHost (0.0f);
        RestoreFileList (file);
        instance->prepareToPlay (48000.0, 512);

        // The note-on uses the channel of the case's last event, so the channel 9 pedal case
        // strikes on channel 9. Cases with no events use channel 1.
        const auto channel = c.events.empty() ? 1 : c.events.back().second.getChannel();
        float level = 0.0f;

        for (int block = 0; block <= 60; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (channel, 60, 1.0f), 0);
            for (const auto& [at, message] : c.events)
                if (at == block)
                    midi.addEvent (message, 100);

            // Each block overwrites the level, so only block 60's level is judged.
            level = ProcessBlock (midi);
        }

        if (c.sounding)
            EXPECT_GT (level, 0.05f);
        else
            EXPECT_EQ (level, 0.0f);
    }
}

namespace
{
    // Eight files of 10 s stereo FLAC, at 220 to 360 Hz in 20 Hz steps.
    constexpr int projectFiles = 8;
}

TEST_F (HostedPlugin, InRealTimeTheFirstBlockLeavesTheDecodingToTheLoaderAndTheFilesPlaySoon)
{
    juce::StringArray list;
    for (int i = 0; i < projectFiles; ++i)
        list.add (WriteSine ("long" + juce::String (i) + ".flac", 220.0 + 20.0 * i, 10.0, 2).getFullPathName());

    // A project opened into an active plug-in: the set is loaded by the first block's request.
    instance->prepareToPlay (48000.0, 512);
    RestoreFileList (list.joinIntoString ("\n"));

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // The first block must stay silent, which shows that it did not wait for the files to decode.
    EXPECT_EQ (ProcessBlock (note), 0.0f) << "the first block decoded the files itself";

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    auto level = 0.0f;
    // Each poll strikes the note again, with a 5 ms sleep between polls, until the sound is there
    // or one second has passed.
    while (level < 0.05f && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        juce::Thread::sleep (5);
        level = ProcessBlock (note);
    }

    EXPECT_GT (level, 0.05f) << "not playing a second after the request";
}

TEST_F (HostedPlugin, AProjectDecodesItsFileOnce)
{
    // Full sustain keeps the note at its level for the frequency measurement.
    SetParameter ("Sustain Level", 1.0f);
    const auto file = WriteSine ("opened.wav", 440.0);
    RestoreFileList (file.getFullPathName());
    instance->prepareToPlay (48000.0, 512);

    // The preparation decoded the file: were the first blocks to decode it again, its new contents would play.
    WriteSine ("opened.wav", 660.0);
    // The note is struck 16 blocks in, at sample 8192.
    constexpr int blocks = 30, struck = 16;
    juce::AudioBuffer<float> played (2, blocks * 512);

    for (int block = 0; block < blocks; ++block)
    {
        // This buffer points into the slice of played that belongs to this block, so each block is
        // written in place.
        juce::AudioBuffer<float> audio (played.getArrayOfWritePointers(), 2, block * 512, 512);
        audio.clear();
        juce::MidiBuffer midi;
        if (block == struck)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        instance->processBlock (audio, midi);
        // The 10 ms sleeps give a background decode time to finish, so a second decode would be
        // heard.
        juce::Thread::sleep (10);
    }

    // Measured from sample 8292, 100 samples after the strike. 660 Hz here would mean the file was
    // decoded a second time.
    EXPECT_NEAR (MeasureFrequency (played.getReadPointer (0, struck * 512 + 100), 6000, 48000.0), 440.0, 3.0);
}

TEST_F (HostedPlugin, OfflineTheFirstBlockAlreadyPlaysTheFiles)
{
    juce::StringArray list;
    for (int i = 0; i < projectFiles; ++i)
        list.add (WriteSine ("long" + juce::String (i) + ".flac", 220.0 + 20.0 * i, 10.0, 2).getFullPathName());

    // Offline mode is set before prepare and restore. In that mode, the first processed block must
    // already play.
    instance->setNonRealtime (true);
    instance->prepareToPlay (48000.0, 512);
    RestoreFileList (list.joinIntoString ("\n"));

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    EXPECT_GT (ProcessBlock (note), 0.05f);
}

namespace
{
    /** Makes a folder this process's home folder while it lives, as another user's login would. */
    class ScopedHome
    {
    public:
        explicit ScopedHome (const juce::File& home)
            : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
        {
            // The final 1 overwrites any HOME already set.
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        // The previous HOME, saved on construction, is put back.
        ~ScopedHome() { setenv ("HOME", previous.toRawUTF8(), 1); }

    private:
        const juce::String previous;
    };
} // namespace

TEST_F (HostedPlugin, ProjectMadeInAnotherHomePlaysFromThisHomeAndKeepsItsList)
{
    const auto home = Folder().getChildFile ("home");
    home.getChildFile ("Music/Kits").createDirectory();
    // The sample lies under this home's Music/Kits, the same tail as each listed path below.
    WriteSine ("home/Music/Kits/a440.wav", 440.0);
    const ScopedHome scopedHome (home);

    // Paths from another Linux user, root, macOS and Windows. Each must find the file under this
    // home.
    for (const juce::String listed : { "/home/someone-else/Music/Kits/a440.wav", "/root/Music/Kits/a440.wav",
                                       "/Users/someone/Music/Kits/a440.wav", "C:\\Users\\Someone\\Music\\Kits\\a440.wav" })
    {
        SCOPED_TRACE (listed);
        NewInstance();
        RestoreFileList (listed);

        const auto output = Play (72, 24000);
        EXPECT_GT (output.getMagnitude (0, 24000), 0.05f);
        EXPECT_NEAR (MeasureFrequency (output.getReadPointer (0, 1000), 10000, 48000.0), 880.0, 2.0);

        const auto saved = PluginState();
        const auto element = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (element, nullptr);
        // The saved list keeps the path as it was listed, not the one that was played.
        EXPECT_EQ (element->getStringAttribute ("filenames"), listed);
    }
}

TEST_F (HostedPlugin, OfflineItRendersWhatTheCommandLineRendererWrites)
{
    // Random amounts at zero, so that both renders draw the same notes.
    juce::XmlElement settings ("settings");
    settings.setAttribute ("rnddecay", "0.0000");
    settings.setAttribute ("rndpitch", "0.0000");
    settings.setAttribute ("sustain", "0.5000");
    settings.setAttribute ("curve", "0.1111"); // "1/x"
    settings.setAttribute ("filenames", WriteSine ("tone.wav", 440.0, 1.0, 2).getFullPathName());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (settings, state);
    const auto stateFile = Folder().getChildFile ("render.state");
    // The renderer reads the same state from this file through --state.
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));

    // 120 beats a minute at 960 ticks a beat: a tick is 25 frames at 48 kHz. Chords,
    // overlapping notes of several velocities, a note-off and a note-on at one tick.
    struct Note { int tick, length, note, velocity; };
    const Note notes[] = { { 0, 300, 60, 127 }, { 0, 300, 64, 90 }, { 0, 300, 67, 60 }, { 150, 500, 48, 110 },
                           { 300, 200, 72, 127 }, { 500, 400, 55, 40 }, { 1000, 600, 62, 100 } };
    constexpr int framesPerTick = 25;
    juce::MidiMessageSequence track;
    // 500000 microseconds a quarter note is 120 beats a minute.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    juce::MidiBuffer hostEvents;

    for (const auto& n : notes)
    {
        const auto on = juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity);
        const auto off = juce::MidiMessage::noteOff (1, n.note);
        track.addEvent (on, n.tick);
        track.addEvent (off, n.tick + n.length);
        // The host's events are placed at tick × 25 frames. The last note-off falls at (1000 +
        // 600) × 25 = 40000.
        hostEvents.addEvent (on, n.tick * framesPerTick);
        hostEvents.addEvent (off, (n.tick + n.length) * framesPerTick);
    }

    // Links each note-on to its note-off in the sequence before it is written.
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    const auto midiFile = Folder().getChildFile ("phrase.mid");
    {
        juce::FileOutputStream out (midiFile);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (midi.writeTo (out));
    }

    const auto rendered = Folder().getChildFile ("rendered.wav");
    juce::ChildProcess renderer;
    ASSERT_TRUE (renderer.start (juce::StringArray { BesideThisProgram (KORVALE_RENDERER).getFullPathName(), "--midi", midiFile.getFullPathName(), "--out", rendered.getFullPathName(),
                                                     "--state", stateFile.getFullPathName(), "--quiet" }));
    // Reading all of the output waits for the renderer to finish. The output is kept to show if
    // the test fails.
    const auto messages = renderer.readAllProcessOutput();
    ASSERT_EQ (renderer.getExitCode(), 0u) << messages;

    juce::WavAudioFormat wav;
    // The reader takes over the stream, so release hands it over rather than leaving it to the
    // unique pointer.
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (rendered.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    const auto length = (int) reader->lengthInSamples;
    // 1600 × 25 = 40000 frames, the last note-off.
    ASSERT_GT (length, 1600 * framesPerTick) << "the render reaches the last note-off";
    juce::AudioBuffer<float> expected (2, length);
    reader->read (&expected, 0, length, 0, true, true);

    // The host's offline bounce of the same state and events, in its own blocks.
    instance->setNonRealtime (true);
    instance->prepareToPlay (48000.0, 512);
    // Restored after prepare, offline, as a host's export opens the project into a prepared
    // plug-in.
    RestorePluginState (state);
    juce::AudioBuffer<float> block (2, 512);
    float largestDifference = 0.0f;

    for (int start = 0; start < length; start += 512)
    {
        juce::MidiBuffer midiBlock;
        // Copies the events in [start, start + 512) and shifts them to positions within the block.
        midiBlock.addEvents (hostEvents, start, 512, -start);
        block.clear();
        instance->processBlock (block, midiBlock);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < std::min (512, length - start); ++i)
                largestDifference = std::max (largestDifference, std::abs (block.getSample (channel, i) - expected.getSample (channel, start + i)));
    }

    // Guards against two silent renders agreeing.
    EXPECT_GT (expected.getMagnitude (0, 0, length), 0.05f) << messages;
    EXPECT_LT (largestDifference, 1.0e-6f) << "the renderer and the hosted plug-in differ";
}
