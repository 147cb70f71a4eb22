#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    using Change = SoundingNotes::Change;

    // A processor with two files, whose notes hold until they are released.
    class NotesToWatch : public ::testing::Test
    {
    protected:
        NotesToWatch()
        {
            SetParameter (*processor.sustainParam, 1.0f);
            SetParameter (*processor.releaseParam, 0.1f);
            PrepareWithFiles (processor, { WriteTone (folder.file ("a.wav"), { 48000.0, 1, 2.0 }).getFullPathName(),
                                           WriteTone (folder.file ("b.wav"), { 48000.0, 1, 2.0 }).getFullPathName() });
        }

        std::vector<Change> Changes()
        {
            std::vector<Change> changes (SoundingNotes::capacity);
            changes.resize ((size_t) processor.soundingNotes.Read (changes.data(), (int) changes.size()));
            return changes;
        }

        TemporaryFolder folder;
        KorvaleZizozeVizuzuAudioProcessor processor;
    };

    ::testing::AssertionResult Is (const Change& change, Change::Kind kind, int note, int sound)
    {
        if (change.kind == kind && (kind == Change::cleared || (change.note == note && change.sound == sound)))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "kind " << (int) change.kind << ", note " << (int) change.note << ", sound " << change.sound;
    }
} // namespace

TEST_F (NotesToWatch, NothingIsWrittenUntilAWindowWatches)
{
    Play (processor, juce::MidiMessage::noteOn (1, 60, 0.8f), 2);
    EXPECT_TRUE (Changes().empty());
}

TEST_F (NotesToWatch, AWatchStartsFromScratchWithTheNotesThatSound)
{
    Play (processor, juce::MidiMessage::noteOn (1, 60, 0.8f));
    processor.soundingNotes.Watch (true);
    Play (processor, std::nullopt, 1);

    const auto changes = Changes();
    ASSERT_EQ (changes.size(), 2u);
    EXPECT_TRUE (Is (changes[0], Change::cleared, 0, 0));
    EXPECT_TRUE (Is (changes[1], Change::started, 60, 0));
    EXPECT_EQ (changes[1].set, processor.synth.CountSetsReplaced());
}

TEST_F (NotesToWatch, EveryNoteStartsOnceAndEndsWhenItsVoiceEnds)
{
    processor.soundingNotes.Watch (true);
    Play (processor, std::nullopt, 1);
    Changes();

    // The second file plays every other key from 61 on.
    Play (processor, juce::MidiMessage::noteOn (1, 61, 0.8f), 4);
    auto changes = Changes();
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_TRUE (Is (changes[0], Change::started, 61, 1));

    // The release takes its time: the note sounds on after its note-off, then ends.
    Play (processor, juce::MidiMessage::noteOff (1, 61), 1);
    EXPECT_TRUE (Changes().empty());

    Play (processor, std::nullopt, 300);
    changes = Changes();
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_TRUE (Is (changes[0], Change::ended, 61, 1));
}

TEST_F (NotesToWatch, AFullQueueIsMadeRightOnceThereIsRoom)
{
    processor.soundingNotes.Watch (true);

    // Far more starts and ends than the queue holds, while nobody reads it; then a chord held.
    for (int round = 0; round < 40; ++round)
    {
        for (int note = 20; note < 40; ++note)
            Play (processor, juce::MidiMessage::noteOn (1, note, 0.8f));

        Play (processor, juce::MidiMessage::allNotesOff (1), 1);
    }

    Play (processor, std::nullopt, 100);

    for (const auto note : { 48, 52, 55 })
        Play (processor, juce::MidiMessage::noteOn (1, note, 0.8f));

    Changes();  // room again: the next block writes everything
    Play (processor, std::nullopt, 1);

    const auto changes = Changes();
    ASSERT_EQ (changes.size(), 4u);
    EXPECT_TRUE (Is (changes[0], Change::cleared, 0, 0));

    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_EQ (changes[i].kind, Change::started);
}

TEST_F (NotesToWatch, AWindowThatTakesOverFromAnotherStartsRight)
{
    // A new window opens before the old one has closed; the old one read some changes.
    processor.soundingNotes.Watch (true);
    Play (processor, juce::MidiMessage::noteOn (1, 60, 0.8f));
    processor.soundingNotes.Watch (true);
    Changes();
    processor.soundingNotes.Watch (false);

    Play (processor, std::nullopt, 1);
    const auto changes = Changes();
    ASSERT_EQ (changes.size(), 2u);
    EXPECT_TRUE (Is (changes[0], Change::cleared, 0, 0));
    EXPECT_TRUE (Is (changes[1], Change::started, 60, 0));

    // The last window gone, nothing is written.
    processor.soundingNotes.Watch (false);
    Play (processor, juce::MidiMessage::noteOn (1, 62, 0.8f));
    EXPECT_TRUE (Changes().empty());
}

TEST_F (NotesToWatch, EveryVoiceIsNamedWithTheSoundItPlays)
{
    // A crowded passage: steals, notes cut by their own key, a way that picks a file per note,
    // and a new set swapped in under sounding voices, whose old sounds have then left the set.
    const auto checkEveryVoice = [this]
    {
        const juce::ScopedLock sl (processor.synth.getLock());

        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
        {
            const auto* voice = processor.synth.getVoice (i);
            auto expectedSound = -1;

            for (int s = 0; s < processor.synth.getNumSounds() && voice->isVoiceActive(); ++s)
                if (processor.synth.getSound (s) == voice->getCurrentlyPlayingSound())
                    expectedSound = s;

            const auto played = processor.synth.PlayedBy (i);
            ASSERT_EQ (played.note, voice->getCurrentlyPlayingNote()) << "voice " << i;
            ASSERT_EQ (played.sound, expectedSound) << "voice " << i;
        }
    };

    juce::Random random (38);

    for (int round = 0; round < 3; ++round)
    {
        for (int event = 0; event < 400; ++event)
        {
            const auto note = 30 + random.nextInt (40);
            Play (processor, random.nextInt (3) == 0 ? juce::MidiMessage::noteOff (1, note) : juce::MidiMessage::noteOn (1, note, 0.8f));
            checkEveryVoice();
        }

        processor.SetKeyMode (round == 0 ? KeyMode::turn : KeyMode::velocity);
        ASSERT_TRUE (FinishReload (processor));
        checkEveryVoice();
    }
}
