// Loads the built LV2 bundle through JUCE's own LV2 hosting (lilv), as Ardour or Carla would.
#include "HostTestSupport.h"

#include "../SignalMeasures.h"

namespace
{
    constexpr const char* pluginUri = "https://korvale.example/plugins/zizozevizuzu";

    class HostedLv2Plugin : public HostedInstance
    {
    protected:
        void SetUp() override
        {
            Load (format, BundleUnderTest ("KORVALE_LV2_BUNDLE", BesideThisProgram (KORVALE_LV2_BUNDLE)).getFullPathName());
        }

        /** Rendering offline, as a host's export does: the first block plays what the state lists. */
        void ReopenOffline()
        {
            NewInstance();
            instance->setNonRealtime (true);
        }

        /** The host's state of the plug-in: Turtle, which holds the plug-in's own block in base64. */
        juce::String HostState()
        {
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            return state.toString();
        }

        /** Where the plug-in's own block stands in the host's state: the quoted text after its key. */
        static juce::Range<int> PluginBlockIn (const juce::String& hostState)
        {
            const auto key = hostState.indexOf ("StateString");
            const auto start = hostState.indexOfChar (key, '"') + 1;
            return { start, hostState.indexOfChar (start, '"') };
        }

        juce::MemoryBlock PluginState() override
        {
            const auto hostState = HostState();
            juce::MemoryBlock block;
            block.fromBase64Encoding (hostState.substring (PluginBlockIn (hostState).getStart(), PluginBlockIn (hostState).getEnd()));
            return block;
        }

        /** Restores the host's state with the plug-in's own block replaced by this one. */
        void RestorePluginState (const juce::MemoryBlock& block) override
        {
            const auto hostState = HostState();
            const auto range = PluginBlockIn (hostState);
            ASSERT_FALSE (range.isEmpty()) << hostState;

            const auto edited = hostState.replaceSection (range.getStart(), range.getLength(), block.toBase64Encoding());
            instance->setStateInformation (edited.toRawUTF8(), (int) edited.getNumBytesAsUTF8());
        }

        juce::LV2PluginFormat format;
    };
} // namespace

TEST_F (HostedLv2Plugin, DescribesItselfAsAKorvaleInstrument)
{
    EXPECT_EQ (description.name, "Korvale ZizozeVizuzu");
    EXPECT_EQ (description.manufacturerName, "Korvale");
    EXPECT_EQ (description.fileOrIdentifier, pluginUri);
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

TEST_F (HostedLv2Plugin, ListsTheFourteenParametersByTheirIdsAndTheBypassPort)
{
    // The host lists the parameters by their URIs, in its own order, and the bypass
    // as the plug-in's "enabled" port.
    juce::StringArray expected { "sym:enabled" };
    for (const auto* id : { "volume", "pan", "attack", "decay", "sustain", "release", "curve", "rndpitch", "rnddecay",
                            "vel2vol", "vel2offs", "vel2prob", "probabl", "msec" })
        expected.add ("des:" + juce::String (pluginUri) + ":" + id);

    juce::StringArray ids;
    for (auto* parameter : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            ids.add (hosted->getParameterID());

    expected.sort (false);
    ids.sort (false);
    EXPECT_EQ (ids, expected);
}

TEST_F (HostedLv2Plugin, TheMillisecondsSwitchIsASwitchToTheHost)
{
    // The Turtle declares it with the range atom:Bool (port properties apply to ports only).
    const auto& parameters = instance->getParameters();
    const auto msec = std::find_if (parameters.begin(), parameters.end(), [] (auto* parameter)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        return hosted != nullptr && hosted->getParameterID().endsWith (":msec");
    });
    ASSERT_NE (msec, parameters.end());
    EXPECT_TRUE ((*msec)->isBoolean());
    EXPECT_EQ ((*msec)->getText (0.0f, 100), "Off");
    EXPECT_EQ ((*msec)->getText (1.0f, 100), "On");

    // The host sends the switch as an atom:Bool, which the plug-in takes.
    (*msec)->setValueNotifyingHost (1.0f);
    Play (60, 512);
    const auto block = PluginState();
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.contains ("msec=\"1.0000\"")) << text;
}

TEST_F (HostedLv2Plugin, StateWithAFileListRoundTripsAndPlaysAtTheNotesPitch)
{
    const auto sample = WriteSine ("a440.wav", 440.0);
    instance->setNonRealtime (true);
    RestoreFileList (sample.getFullPathName());
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (100) == "Sustain Level")
            parameter->setValueNotifyingHost (0.8f);

    const auto output = Play (72, 24000);
    EXPECT_GT (output.getMagnitude (0, 24000), 0.05f);
    EXPECT_NEAR (MeasureFrequency (output.getReadPointer (0, 1000), 10000, 48000.0), 880.0, 2.0);

    // A project saved by the host reopens in a new instance with the list and the values.
    juce::MemoryBlock project;
    instance->getStateInformation (project);
    instance.reset();

    ReopenOffline();
    instance->setStateInformation (project.getData(), (int) project.getSize());

    const auto block = PluginState();
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.contains ("filenames=\"" + sample.getFullPathName() + "\"")) << text;
    EXPECT_NEAR (MeasureFrequency (Play (60, 12000).getReadPointer (0, 1000), 10000, 48000.0), 440.0, 2.0);

    // The plug-in tells the host its restored values while it plays.
    const auto sustain = std::find_if (instance->getParameters().begin(), instance->getParameters().end(),
                                       [] (auto* parameter) { return parameter->getName (100) == "Sustain Level"; });
    ASSERT_NE (sustain, instance->getParameters().end());
    EXPECT_NEAR ((*sustain)->getValue(), 0.8f, 0.0001f);
}

TEST_F (HostedLv2Plugin, RestoredStatesReplaceTheSoundsOfARunningInstance)
{
    for (const auto offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "in real time");
        NewInstance();
        CheckRestoresIntoARunningInstance (offline);
    }
}

TEST_F (HostedLv2Plugin, ARestoreRightAfterOpeningIsServed)
{
    for (const auto offline : { false, true })
    {
        SCOPED_TRACE (offline ? "then offline" : "in real time");
        NewInstance();
        CheckRestoresRightAfterOpening (offline);
    }
}

TEST_F (HostedLv2Plugin, KeptSamplesTravelWithTheProject)
{
    CheckKeptSamplesTravelWithTheProject();
}

TEST_F (HostedLv2Plugin, TheHostHearsOfEveryChangeOfTheSampleSetMadeInTheWindowAndOfNothingElse)
{
    CheckTheHostHearsOfWhatTheWindowChanges();
}

TEST_F (HostedLv2Plugin, EveryWayTheFilesMeetTheKeysPlaysTheFileItPicks)
{
    CheckEveryWayTheFilesMeetTheKeys();
}

TEST_F (HostedLv2Plugin, TheWayTheFilesMeetTheKeysTravelsWithTheProject)
{
    CheckTheWayTheFilesMeetTheKeysTravelsWithTheProject();
}
