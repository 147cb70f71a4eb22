/*
 * Checks how the sampler maps a loaded list of files onto keys in each key mode: the mode's stored
 * text, the notes and root note given to each line, velocity layers, and random picks that avoid
 * repeats. The fixture writes numbered tones into a temporary folder and loads them with full
 * sustain and zero release. Strike plays one note-on, reads each matching voice's file number back
 * from its sound name, and then ends the note. Later tests check that a mode change updates the
 * stored property and asks for a reload. They also check that a sixty-note chord starts one voice
 * per note without allocating, and without waiting on any lock outside the synth.
 */
#include "TestSupport.h"

#include "engine/samples/SampleList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace testing_support;

namespace
{
    /** A processor playing three files (named 0.wav, 1.wav, 2.wav) in a chosen way, with
        notes that hold their level and end at once, so each strike shows the file it plays. */
    class FilesOnTheKeys : public ::testing::Test
    {
    protected:
        // Writes numFiles mono tones, file i at 200 * (i + 1) Hz and named by its index so Strike
        // can read the number back. Sustain, release and mode are all set before PrepareWithFiles
        // loads the paths. The ASSERT returns from Load, not from the calling test, after
        // recording a fatal failure.
        void Load (KeyMode way, int numFiles = 3)
        {
            juce::StringArray paths;
            for (int i = 0; i < numFiles; ++i)
                paths.add (WriteTone (folder.file (juce::String (i) + ".wav"), { 48000.0, 1, 1.0, 200.0 * (i + 1) }).getFullPathName());

            // Full sustain keeps a struck voice active while its note is held, and zero release
            // lets the note-off in Strike end it quickly, so one strike does not linger into the
            // next.
            SetParameter (*processor.sustainParam, 1.0f);
            SetParameter (*processor.releaseParam, 0.0f);
            processor.SetKeyMode (way);
            PrepareWithFiles (processor, paths);
            ASSERT_EQ (processor.synth.GetKeyMode(), way);
        }

        /** The file each voice started by one note-on plays, by its number; the note then ends. */
        std::vector<int> Strike (int note, juce::uint8 velocity = 100)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
            processor.processBlock (block, midi);

            std::vector<int> files;
            // Every voice is scanned, so the result lists all voices the one note-on started;
            // FileOf reduces it to one value.
            for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            {
                const auto* voice = processor.synth.getVoice (i);
                // Only active voices on this note count, so voices of other notes are ignored; a
                // voice whose sound is not a SamplerSoundLog adds nothing.
                if (voice->isVoiceActive() && voice->getCurrentlyPlayingNote() == note)
                    if (const auto* sound = dynamic_cast<const juce::SamplerSoundLog*> (voice->getCurrentlyPlayingSound().get()))
                        files.push_back (juce::File (sound->sampleName).getFileNameWithoutExtension().getIntValue());
            }

            // The buffer is reused for the note-off, and it is processed in two blocks in a row,
            // giving the voice a second block to finish before the next strike.
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            processor.processBlock (block, midi);
            processor.processBlock (block, midi);
            return files;
        }

        /** The one file a strike plays; -1 for none, -2 for more than one voice. */
        int FileOf (int note, juce::uint8 velocity = 100)
        {
            const auto files = Strike (note, velocity);
            // For example, {} gives -1, {2} gives 2 and {0, 1} gives -2.
            return files.empty() ? -1 : files.size() > 1 ? -2 : files.front();
        }

        /** How many voices play each note and are not in their release (a note struck again
            releases the voice that rang on). */
        std::vector<int> SoundingVoicesPerNote()
        {
            // One slot per MIDI note number, 0 to 127, indexed by each voice's current note.
            std::vector<int> voices (128, 0);
            for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            {
                const auto* voice = dynamic_cast<const juce::SamplerVoiceLog*> (processor.synth.getVoice (i));
                // The envelope state tells a voice that still holds its note from one in its
                // release or already idle, e.g. the first voice after a re-strike.
                const auto state = voice->getEnvelope().getState();
                if (voice->isVoiceActive() && state != juce::CurveEnvelope::release && state != juce::CurveEnvelope::idle)
                    ++voices[(size_t) voice->getCurrentlyPlayingNote()];
            }
            return voices;
        }

        // Strikes one note count times at the default velocity; in turn mode with three files,
        // five strikes give {0, 1, 2, 0, 1}.
        std::vector<int> Hits (int note, int count)
        {
            std::vector<int> files;
            for (int i = 0; i < count; ++i)
                files.push_back (FileOf (note));
            return files;
        }

        TemporaryFolder folder;
        KorvaleZizozeVizuzuAudioProcessor processor;
        // Two channels of 512 samples, reused by every processBlock call in the fixture.
        juce::AudioBuffer<float> block { 2, 512 };
    };
} // namespace

// Only the exact lowercase words map to a mode; wrong case, a leading space, unknown words and
// empty text all read as spread. Spread writes as empty text, and each other mode's text reads
// back as that mode.
TEST (KeyModeText, NamesTheFourWaysAndReadsAnyOtherAsSpread)
{
    const struct
    {
        const char* text;
        KeyMode way;
    } cases[] { { "", KeyMode::spread }, { "spread", KeyMode::spread }, { "turn", KeyMode::turn },
                { "random", KeyMode::random }, { "velocity", KeyMode::velocity }, { "Turn", KeyMode::spread },
                { "roundrobin", KeyMode::spread }, { " turn", KeyMode::spread } };

    for (const auto& c : cases)
        EXPECT_EQ (sample_list::KeyModeOf (c.text), c.way) << c.text;

    EXPECT_EQ (sample_list::TextOf (KeyMode::spread), "");
    for (const auto way : { KeyMode::turn, KeyMode::random, KeyMode::velocity })
        EXPECT_EQ (sample_list::KeyModeOf (sample_list::TextOf (way)), way);
}

// In turn, random and velocity modes every line below 128 covers all 128 notes with root 60,
// whatever the file count; index 128 gets no notes at all.
TEST (KeyModeNotes, EveryFileOnEveryKeyFromNoteSixtyInTheWaysThatPickOne)
{
    for (const auto way : { KeyMode::turn, KeyMode::random, KeyMode::velocity })
    {
        for (const auto& [index, count] : { std::pair { 0, 1 }, std::pair { 2, 3 }, std::pair { 127, 200 } })
        {
            EXPECT_EQ (sample_list::NotesOfLine (index, count, way).countNumberOfSetBits(), 128);
            EXPECT_EQ (sample_list::RootNoteOfLine (index, count, way), 60);
        }

        // No more sounds than keys.
        EXPECT_TRUE (sample_list::NotesOfLine (128, 200, way).isZero());
    }

    // Spread as always: the second of three plays every third note from 1, below 125, from root 59.
    EXPECT_EQ (sample_list::NotesOfLine (1, 3, KeyMode::spread).countNumberOfSetBits(), 42);
    // Traced: file 1 of 3 takes notes 1, 4, 7 and so on up to 124, which is (124 - 1) / 3 + 1 = 42
    // notes.
    EXPECT_EQ (sample_list::NotesOfLine (1, 3, KeyMode::spread).getHighestBit(), 124);
    EXPECT_EQ (sample_list::RootNoteOfLine (1, 3, KeyMode::spread), 59);
}

// Per the cases below, velocities 1 to 127 split into equal bands, one per file; velocity 0 falls
// into the first layer and 200 into the last.
TEST (KeyModeChoice, VelocityLayersAndRandomPicksWithoutRepeats)
{
    // Three layers: 1-43, 44-85, 86-127.
    const std::pair<int, int> layers[] { { 1, 0 }, { 43, 0 }, { 44, 1 }, { 85, 1 }, { 86, 2 }, { 127, 2 }, { 0, 0 }, { 200, 2 } };
    for (const auto& [velocity, layer] : layers)
        EXPECT_EQ (key_mode::LayerOfVelocity (velocity, 3), layer) << velocity;

    // One layer takes every velocity; with 64 layers, velocity 127 lands in the top one, 63.
    EXPECT_EQ (key_mode::LayerOfVelocity (127, 1), 0);
    EXPECT_EQ (key_mode::LayerOfVelocity (127, 64), 63);

    // With a previous pick, the draw spreads over the others.
    EXPECT_EQ (key_mode::RandomPick (0.0f, 3, -1), 0);
    EXPECT_EQ (key_mode::RandomPick (0.999f, 3, -1), 2);
    // With previous pick 0 the others are 1 and 2: draws 0.0 and 0.4 give 1, and 0.6 gives 2. With
    // previous pick 2, a draw of 0.6 gives 1, the second of 0 and 1.
    EXPECT_EQ (key_mode::RandomPick (0.0f, 3, 0), 1);
    EXPECT_EQ (key_mode::RandomPick (0.4f, 3, 0), 1);
    EXPECT_EQ (key_mode::RandomPick (0.6f, 3, 0), 2);
    EXPECT_EQ (key_mode::RandomPick (0.6f, 3, 2), 1);
    EXPECT_EQ (key_mode::RandomPick (0.9f, 2, 1), 0);
    // With one file there is no other to choose, so the previous pick comes back.
    EXPECT_EQ (key_mode::RandomPick (0.5f, 1, 0), 0);
    EXPECT_EQ (key_mode::RandomPick (0.5f, 3, 7), 1) << "a previous pick from a larger set is no pick";
}

// Each key keeps its own turn: after five strikes key 60 stands at file 2, while first strikes on
// 61, 0 and 127 all start at file 0.
TEST_F (FilesOnTheKeys, InTurnEveryKeyPlaysTheFilesOneAfterAnotherWithItsOwnTurn)
{
    Load (KeyMode::turn);
    EXPECT_EQ (Hits (60, 5), (std::vector<int> { 0, 1, 2, 0, 1 }));
    EXPECT_EQ (FileOf (61), 0) << "another key has its own turn";
    EXPECT_EQ (FileOf (60), 2);
    EXPECT_EQ (FileOf (0), 0);
    EXPECT_EQ (FileOf (127), 0);
}

// Each check strikes twice, so a reset shows as 0, 1 again rather than going on at 2, 0.
TEST_F (FilesOnTheKeys, EveryKeysTurnStartsAgainAtPreparationRestoreAndReload)
{
    Load (KeyMode::turn);

    EXPECT_EQ (Hits (60, 2), (std::vector<int> { 0, 1 }));
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (Hits (60, 2), (std::vector<int> { 0, 1 })) << "after a preparation";

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (Hits (60, 2), (std::vector<int> { 0, 1 })) << "after a restore";

    // Setting the flag and then running FinishReload reloads the file list while keeping the mode.
    processor.reloadRequested = true;
    ASSERT_TRUE (FinishReload (processor));
    EXPECT_EQ (Hits (60, 2), (std::vector<int> { 0, 1 })) << "after a reload";
}

TEST_F (FilesOnTheKeys, AtRandomNoKeyPlaysTheSameFileTwiceInARowAndASeedRepeatsTheChoice)
{
    Load (KeyMode::random);

    // The seed is set before prepareToPlay, and the 40 strikes then run from that preparation, so
    // equal seeds are expected to give equal sequences.
    const auto seeded = [this] (std::uint64_t seed)
    {
        processor.randomDraws.Seed (seed);
        processor.prepareToPlay (48000.0, 512);
        return Hits (60, 40);
    };

    const auto first = seeded (7);
    // adjacent_find returns end only when no two neighbouring picks are equal.
    EXPECT_EQ (std::adjacent_find (first.begin(), first.end()), first.end()) << "a file twice in a row";
    // Over 40 strikes, each of the three files must come up at least once.
    EXPECT_EQ (std::set<int> (first.begin(), first.end()), (std::set<int> { 0, 1, 2 }));
    EXPECT_EQ (seeded (7), first);
    EXPECT_NE (seeded (8), first);
}

// One file leaves nothing else to pick, so random mode plays it every time.
TEST_F (FilesOnTheKeys, AtRandomOneFileIsAlwaysThatFile)
{
    Load (KeyMode::random, 1);
    EXPECT_EQ (Hits (64, 5), (std::vector<int> (5, 0)));
}

// Because every file covers all keys in this mode, the layer depends only on velocity; notes 30,
// 60 and 100 must agree.
TEST_F (FilesOnTheKeys, ByVelocityTheFilesAreLayersFromSoftToLoud)
{
    Load (KeyMode::velocity);
    const std::pair<juce::uint8, int> layers[] { { 1, 0 }, { 43, 0 }, { 44, 1 }, { 85, 1 }, { 86, 2 }, { 127, 2 } };

    for (const auto& [velocity, file] : layers)
        for (const auto note : { 60, 30, 100 })
            EXPECT_EQ (FileOf (note, velocity), file) << "velocity " << (int) velocity << ", note " << note;
}

// With three files, a note plays file note mod 3: 60 gives 0 (twice, no turn), 61 gives 1 and 62
// gives 2.
TEST_F (FilesOnTheKeys, SpreadOverTheKeysEveryFileKeepsItsOwnNotes)
{
    Load (KeyMode::spread);
    EXPECT_EQ (Hits (60, 2), (std::vector<int> { 0, 0 }));
    EXPECT_EQ (FileOf (61), 1);
    EXPECT_EQ (FileOf (62), 2);
    EXPECT_EQ (FileOf (126), -1) << "the notes from 125 on belong to no file";
}

TEST_F (FilesOnTheKeys, AnotherWayMapsTheLoadedListAgainAndTheSoundsSayWhichNotesTheyPlay)
{
    Load (KeyMode::spread);
    // Spread is stored as the absence of the keymode property, so choosing the current mode
    // returns false and writes nothing.
    EXPECT_FALSE (processor.SetKeyMode (KeyMode::spread));
    EXPECT_EQ (processor.properties.Snapshot().count ("keymode"), 0u);

    EXPECT_TRUE (processor.SetKeyMode (KeyMode::turn));
    EXPECT_EQ (processor.properties.Get ("keymode"), "turn");
    // A real change stores the mode's text and leaves a reload pending; the sounds are only
    // remapped once FinishReload completes it.
    EXPECT_TRUE (processor.IsReloadPending());
    ASSERT_TRUE (FinishReload (processor));
    ASSERT_EQ (processor.synth.GetKeyMode(), KeyMode::turn);
    ASSERT_EQ (processor.CountLoadedSounds(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto* sound = dynamic_cast<const juce::SamplerSoundLog*> (processor.synth.getSound (i).get());
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->midiNotes.countNumberOfSetBits(), 128);
        EXPECT_EQ (sound->midiRootNote, 60);
    }

    // The first three strikes on 61 after the reload walk its turn from 0.
    EXPECT_EQ (Hits (61, 3), (std::vector<int> { 0, 1, 2 }));

    // Back to spread: the property goes, and the files take their own notes again.
    EXPECT_TRUE (processor.SetKeyMode (KeyMode::spread));
    EXPECT_EQ (processor.properties.Snapshot().count ("keymode"), 0u);
    ASSERT_TRUE (FinishReload (processor));
    // In spread mode, 61 again belongs to file 1 alone, so both strikes play it.
    EXPECT_EQ (Hits (61, 2), (std::vector<int> { 1, 1 }));
}

// An unknown stored text plays as spread but is saved back exactly as it was read.
TEST_F (FilesOnTheKeys, AnUnknownWayPlaysSpreadAndStaysInTheState)
{
    processor.properties.Set ("keymode", "roundrobin");
    Load (KeyMode::spread);
    // The processor reports spread even though its stored text is unrecognised.
    EXPECT_EQ (processor.GetKeyMode(), KeyMode::spread);
    EXPECT_EQ (FileOf (61), 1);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("keymode"), "roundrobin");

    // Choosing spread, the way it plays already, leaves the newer release's value alone.
    EXPECT_FALSE (processor.SetKeyMode (KeyMode::spread));
    EXPECT_EQ (processor.properties.Get ("keymode"), "roundrobin");
}

// For each mode, a chord of sixty notes is struck twice within one 512-sample block, with the
// allocation counter and the lock probe wrapped around that block. Afterwards each note must have
// exactly one voice that is not in release. Every lock taken must lie inside the synth object's
// own bytes.
TEST_F (FilesOnTheKeys, ANoteStartsOneVoiceInEveryWayWithoutAllocatingOrWaiting)
{
    for (const auto way : { KeyMode::spread, KeyMode::turn, KeyMode::random, KeyMode::velocity })
    {
        SCOPED_TRACE ((int) way);
        Load (way);

        // A chord of sixty keys, struck twice (the second time over the ringing first), at
        // velocities over the whole range.
        constexpr int numNotes = 60;
        juce::MidiBuffer midi;
        for (int note = 0; note < numNotes; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + 2 * note)), note);
        for (int note = 0; note < numNotes; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + 2 * note)), 200 + note);

        std::vector<const void*> locks;
        // Reserving beforehand keeps the vector from growing while the probe records into it
        // during the measured block.
        locks.reserve (100000);
        int64_t allocations = 0, waits = 0;
        {
            const LockProbe probe (locks);
            const AllocationCounter counter;
            processor.processBlock (block, midi);
            allocations = counter.count();
            waits = probe.Waits();
        }

        const auto voicesPerNote = SoundingVoicesPerNote();
        // Counts the ones among the first sixty slots; all sixty must be exactly one, so the
        // re-strike released the first voice.
        EXPECT_EQ (std::count (voicesPerNote.begin(), voicesPerNote.begin() + numNotes, 1), numNotes);

        // The counts are checked only on builds where the counter or the probe can measure.
        if (AllocationCounter::Available())
        {
            EXPECT_EQ (allocations, 0);
        }

        if (LockProbe::Available())
        {
            EXPECT_EQ (waits, 0);
            // The synth's byte range is from its address to sizeof past it; locks are checked
            // against it by address.
            const auto* synthBegin = reinterpret_cast<const char*> (&processor.synth);
            const auto* synthEnd = synthBegin + sizeof (processor.synth);

            for (const auto* lock : locks)
                ASSERT_TRUE (static_cast<const char*> (lock) >= synthBegin && static_cast<const char*> (lock) < synthEnd) << "a lock at " << lock;
        }

        // All-notes-off in two blocks ends the chord before the next mode's Load.
        midi.clear();
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        processor.processBlock (block, midi);
        processor.processBlock (block, midi);
    }
}

// Pedal 64 at 127 holds the note past its note-off, and the re-strike at sample 3 must still leave
// only one voice sounding, not two.
TEST_F (FilesOnTheKeys, ARehitUnderTheSustainPedalEndsTheRingingNoteAsSpreadDoes)
{
    Load (KeyMode::turn);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 2);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    processor.processBlock (block, midi);

    EXPECT_EQ (SoundingVoicesPerNote()[60], 1);
}
