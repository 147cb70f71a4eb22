/*
 * Tests that a processor in real-time use takes a new filename list on a background loader while
 * the old sounds keep playing. The tests check that the audio thread neither allocates nor frees
 * while this happens. The fixture starts with a sustained setup holding one 10-second tone. Drop
 * writes the newline-joined list to the filenames property and raises reloadRequested. Process
 * renders one 512-sample stereo block and records its allocations, frees and peak.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    /** A processor in real-time use, playing one long file, as a host runs it. */
    class BackgroundLoading : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Notes hold their level while the key is down.
            SetParameter (*processor.sustainParam, 1.0f);
            // Ten seconds outlasts every block these tests render, so the old note is still
            // sounding across the swap.
            PrepareWithFiles (processor, { Tone ("old.wav", 220.0, 10.0) });
        }

        juce::String Tone (const juce::String& name, double frequency, double seconds = 0.5)
        {
            return WriteTone (folder.file (name), { 48000.0, 2, seconds, frequency, 0.5f }).getFullPathName();
        }

        void Drop (const juce::StringArray& list)
        {
            processor.properties.Set ("filenames", list.joinIntoString ("\n"));
            processor.reloadRequested = true;
        }

        juce::StringArray LoadedNames()
        {
            juce::StringArray names;
            for (int i = 0; i < processor.synth.getNumSounds(); ++i)
                names.add (dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (i).get())->sampleName);
            return names;
        }

        /** What the audio thread allocated and freed in one call, and the block's level. */
        struct Block
        {
            int64_t allocations, frees;
            float peak;
        };

        template <typename Call>
        static Block Measure (Call&& call)
        {
            const AllocationCounter counter;
            const auto peak = call();
            return { counter.count(), counter.frees(), peak };
        }

        Block Process (juce::MidiBuffer midi = {})
        {
            // The buffer is built outside Measure, so its allocation is not counted; only
            // processBlock and the peak read run under the counter.
            juce::AudioBuffer<float> audio (2, 512);
            return Measure ([&] { processor.processBlock (audio, midi); return audio.getMagnitude (0, 512); });
        }

        TemporaryFolder folder;
        KorvaleZizozeVizuzuAudioProcessor processor;
    };
} // namespace

TEST_F (BackgroundLoading, TheOldSetPlaysUntilTheNewOneIsSwappedInAndTheAudioThreadNeitherAllocatesNorFrees)
{
    const auto old = LoadedNames();
    const juce::StringArray newList { Tone ("a.wav", 330.0), Tone ("b.flac", 440.0) };

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    Process (note);

    Drop (newList);
    std::vector<Block> blocks { Process() };
    // One block takes the request and clears the flag, yet the loaded sounds are still the old
    // ones.
    EXPECT_FALSE (processor.reloadRequested);
    EXPECT_EQ (LoadedNames(), old); // the request was only handed over

    // Blocks keep coming while the load is pending, as a host sends them, and the 60-second cap
    // makes a load that never ends fail the checks instead of hanging.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    while (processor.IsReloadPending() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        blocks.push_back (Process());
        juce::Thread::sleep (2);
    }

    EXPECT_EQ (LoadedNames(), newList);

    // The note of the old set keeps playing over the swap.
    for (int i = 0; i < 20; ++i)
        blocks.push_back (Process());

    // A peak above 0.05 in every block shows the sustained note had no gap across the swap.
    for (const auto& block : blocks)
        EXPECT_GT (block.peak, 0.05f);

    // Its voice lets go of the old sound, which the loader frees, not the audio thread.
    blocks.push_back (Measure ([this] { processor.synth.allNotesOff (0, false); return 1.0f; }));

    for (int i = 0; i < 20; ++i)
    {
        blocks.push_back (Process());
        juce::Thread::sleep (1);
    }

    // Allocation checks run only where the counter can count; the level checks run everywhere.
    if (AllocationCounter::Available())
        for (const auto& block : blocks)
        {
            EXPECT_EQ (block.allocations, 0);
            EXPECT_EQ (block.frees, 0);
        }
}

TEST_F (BackgroundLoading, TheNewestListWinsAndADropDuringALoadIsServedAfterIt)
{
    juce::StringArray files;
    for (int i = 0; i < 6; ++i)
        files.add (Tone ("tone" + juce::String (i) + ".flac", 200.0 + 50.0 * i));

    const juce::StringArray first { files[0], files[1], files[2], files[3] };
    const juce::StringArray second { files[4] };
    const juce::StringArray third { files[5], files[0] };

    // Drops in quick succession: only the last list ends up loaded.
    Drop (first);
    // Each drop is followed by a block that hands its request over.
    Process();
    Drop (second);
    Process();
    Drop (third);
    Process();
    ASSERT_TRUE (FinishReload (processor));
    EXPECT_EQ (LoadedNames(), third);

    // A drop while the loader decodes is served once it is done.
    Drop (first);
    Process();
    // Waits until the loader has begun the first list or finished it, so the next drop arrives
    // during a load.
    while (! processor.isLoading && processor.IsReloadPending())
        juce::Thread::sleep (1);

    Drop (second);
    Process();
    ASSERT_TRUE (FinishReload (processor));
    EXPECT_EQ (LoadedNames(), second);
}

TEST_F (BackgroundLoading, EndsWithWhatTheListGives)
{
    const auto missing = folder.file ("missing.wav").getFullPathName();
    const auto kept = LoadedNames();

    // An empty list changes nothing; a list of unreadable files leaves no sound.
    const struct
    {
        juce::String list;
        juce::StringArray loaded;
    } cases[] {
        { "", kept },
        { missing, {} },
    };

    // An empty list keeps the current sounds, while a list of only missing files ends with no
    // sound and isLoading cleared.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        processor.properties.Set ("filenames", c.list);
        processor.reloadRequested = true;
        ASSERT_TRUE (FinishReload (processor));
        EXPECT_EQ (LoadedNames(), c.loaded);
        EXPECT_FALSE (processor.isLoading);
    }
}

TEST_F (BackgroundLoading, AStateRestoredWhileADropDecodesIsServedAsTheRestore)
{
    const juce::StringArray dropped { Tone ("dropped1.flac", 330.0, 4.0), Tone ("dropped2.flac", 440.0, 4.0) };
    const juce::StringArray restored { Tone ("restored.wav", 550.0) };

    const struct
    {
        const char* name;
        bool offline;
        juce::StringArray list, loaded;
    } cases[] {
        { "an empty list in real time", false, {}, {} },
        { "another list in real time", false, restored, restored },
        { "another list offline", true, restored, restored },
    };

    // Each case starts in real time with a drop of two 4-second files being handled, then restores
    // a state whose list must win over the dropped one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setNonRealtime (false);
        Drop (dropped);
        Process();

        juce::XmlElement settings ("settings");
        settings.setAttribute ("filenames", c.list.joinIntoString ("\n"));
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (settings, state);
        processor.setNonRealtime (c.offline);
        processor.setStateInformation (state.getData(), (int) state.getSize());

        if (c.offline)
        {
            Process();
            EXPECT_EQ (LoadedNames(), c.loaded) << "the next offline block plays the restored list";
        }

        // Blocks about one block duration apart, as a real-time host sends them.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        // Blocks about 10 ms apart give a real-time reload time to finish, within a 10-second cap.
        while (processor.IsReloadPending() && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            Process();
            juce::Thread::sleep (10);
        }

        EXPECT_EQ (LoadedNames(), c.loaded);
    }
}
