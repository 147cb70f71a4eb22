/*
 * Checks the sounds a processor builds from its sample list: the decoded rate, channels, pitch and
 * level for each format, the cuts in length and channels, which unreadable lines are skipped, and
 * how the files share the keyboard. The fixture writes tones into a temporary folder. It stores a
 * newline-separated path list in the "filenames" property, forces a reload, and then reads the
 * synth's sounds back by index or by path. The last tests cover which calls start a load:
 * prepareToPlay, a program change, a load already under way, and the first offline block.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    class SampleLoading : public ::testing::Test
    {
    protected:
        // Casts the synth's sound at this index to the sampler type. The result is null when the
        // sound is of another type.
        juce::SamplerSoundLog* Sound (int index)
        {
            return dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (index).get());
        }

        // Compares each sound's sampleName with the full path. Returns the first match, or null
        // when no sound came from that file.
        juce::SamplerSoundLog* SoundNamed (const juce::File& file)
        {
            for (int i = 0; i < processor.synth.getNumSounds(); ++i)
                if (Sound (i)->sampleName == file.getFullPathName())
                    return Sound (i);

            return nullptr;
        }

        // Asks the sound about every MIDI note from 0 to 127 and collects the notes it answers
        // for. The result can then be compared with an Every(...) list.
        std::vector<int> NotesOf (const juce::SamplerSoundLog& sound)
        {
            std::vector<int> notes;
            for (int note = 0; note < 128; ++note)
                if (const_cast<juce::SamplerSoundLog&> (sound).appliesToNote (note))
                    notes.push_back (note);
            return notes;
        }

        // Stores the list first and then reloads with true, so the new list is decoded even when
        // sounds are already loaded.
        void LoadList (const juce::String& list)
        {
            processor.properties.Set ("filenames", list);
            processor.ReloadFiles (true);
        }

        // Declared before the processor, so the processor is destroyed first, while the written
        // files still exist.
        TemporaryFolder folder;
        KorvaleZizozeVizuzuAudioProcessor processor;
    };

    // Builds first, first + step, ... up to last, inclusive. For example, Every (1, 2, 125) gives
    // 1, 3, ..., 125, which is 63 notes.
    std::vector<int> Every (int first, int step, int last)
    {
        std::vector<int> notes;
        for (auto note = first; note <= last; note += step)
            notes.push_back (note);
        return notes;
    }
} // namespace

TEST_F (SampleLoading, DecodesEverySupportedFormat)
{
    const struct
    {
        juce::File file;
        double sampleRate;
        int numChannels;
    } cases[] {
        { WriteTone (folder.file ("tone.wav"), { 48000.0, 2, 0.5, 440.0, 0.5f }), 48000.0, 2 },
        { WriteTone (folder.file ("tone.aiff"), { 44100.0, 1, 0.5, 440.0, 0.5f }), 44100.0, 1 },
        { WriteTone (folder.file ("tone.aif"), { 44100.0, 2, 0.5, 440.0, 0.5f }), 44100.0, 2 },
        { WriteTone (folder.file ("tone.flac"), { 96000.0, 2, 0.5, 440.0, 0.5f }), 96000.0, 2 },
        { WriteTone (folder.file ("tone.ogg"), { 44100.0, 2, 0.5, 440.0, 0.5f }), 44100.0, 2 },
        { Mp3Fixture(), 44100.0, 1 },
    };

    // Each case loads on its own, so each case replaces the sound of the case before.
    for (const auto& c : cases)
    {
        LoadList (c.file.getFullPathName());
        ASSERT_EQ (processor.synth.getNumSounds(), 1) << c.file.getFileName();

        const auto* sound = Sound (0);
        ASSERT_TRUE (sound->hasData()) << c.file.getFileName();
        EXPECT_EQ (sound->sourceSampleRate, c.sampleRate);
        EXPECT_EQ (sound->sampleData->getNumChannels(), c.numChannels);
        // The sound keeps four more samples in its buffer than its playable length.
        EXPECT_EQ (sound->sampleData->getNumSamples(), sound->length + 4);
        EXPECT_EQ (sound->midiRootNote, 60);

        // The middle half, away from the codecs' start-up and padding.
        const auto quarter = sound->length / 4;
        const auto* samples = sound->sampleData->getReadPointer (0, quarter);
        EXPECT_NEAR (MeasureFrequency (samples, 2 * quarter, c.sampleRate), 440.0, 2.0) << c.file.getFileName();
        EXPECT_NEAR (sound->sampleData->getMagnitude (0, quarter, 2 * quarter), 0.5f, 0.05f) << c.file.getFileName();
    }
}

// A 15 s mono file at 48 kHz has 720000 frames; only 10 s, 480000 frames, is kept. The six-channel
// file keeps two channels, and its 0.1 s gives 4800 frames.
TEST_F (SampleLoading, KeepsAtMostTenSecondsAndTwoChannels)
{
    const auto longFile = WriteTone (folder.file ("long.wav"), { 48000.0, 1, 15.0, 100.0, 0.5f });
    const auto sixChannels = WriteTone (folder.file ("six.wav"), { 48000.0, 6, 0.1, 100.0, 0.5f });

    LoadList (longFile.getFullPathName() + "\n" + sixChannels.getFullPathName());
    ASSERT_EQ (processor.synth.getNumSounds(), 2);

    EXPECT_EQ (SoundNamed (longFile)->length, 480000);
    EXPECT_EQ (SoundNamed (longFile)->sampleData->getNumSamples(), 480004);
    EXPECT_EQ (SoundNamed (sixChannels)->sampleData->getNumChannels(), 2);
    EXPECT_EQ (SoundNamed (sixChannels)->length, 4800);
}

TEST_F (SampleLoading, SkipsWhatCannotBeReadAndLoadsTheRest)
{
    const auto good = WriteTone (folder.file ("good.wav"), {});
    const auto text = folder.file ("notes.wav");
    text.replaceWithText ("this is not audio");
    // The flac is cut to its first 100 bytes below, so the decoder meets a truncated stream.
    const auto truncated = WriteTone (folder.file ("truncated.flac"), {});
    {
        juce::MemoryBlock bytes;
        truncated.loadFileAsData (bytes);
        truncated.replaceWithData (bytes.getData(), 100);
    }
    const auto missing = folder.file ("missing.wav");

    LoadList (juce::StringArray { missing.getFullPathName(), text.getFullPathName(), truncated.getFullPathName(),
                                  good.getFullPathName(), folder.file ("").getFullPathName(), "relative.wav" }
                  .joinIntoString ("\n"));

    ASSERT_NE (SoundNamed (good), nullptr);
    EXPECT_EQ (SoundNamed (missing), nullptr);
    EXPECT_EQ (SoundNamed (text), nullptr);
    EXPECT_EQ (NotesOf (*SoundNamed (good)), Every (3, 6, 117));
}

TEST_F (SampleLoading, FileWithoutFramesGivesASoundWithoutData)
{
    const auto empty = WriteTone (folder.file ("empty.wav"), { 48000.0, 1, 0.0, 440.0, 0.5f });
    LoadList (empty.getFullPathName());

    ASSERT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_FALSE (Sound (0)->hasData());
    EXPECT_EQ (Sound (0)->length, 0);
}

TEST_F (SampleLoading, SpreadsTheFilesOverTheKeyboard)
{
    const auto a = WriteTone (folder.file ("a.wav"), {}).getFullPathName();
    const auto b = WriteTone (folder.file ("b.wav"), {}).getFullPathName();
    const auto c = WriteTone (folder.file ("c.wav"), {}).getFullPathName();

    LoadList (a);
    EXPECT_EQ (NotesOf (*Sound (0)), Every (0, 1, 127));
    EXPECT_EQ (Sound (0)->midiRootNote, 60);

    LoadList (a + "\n" + b);
    ASSERT_EQ (processor.synth.getNumSounds(), 2);
    EXPECT_EQ (NotesOf (*Sound (0)), Every (0, 2, 124));
    EXPECT_EQ (NotesOf (*Sound (1)), Every (1, 2, 125));
    EXPECT_EQ (Sound (1)->midiRootNote, 59);

    LoadList (a + "\n" + b + "\n" + c);
    ASSERT_EQ (processor.synth.getNumSounds(), 3);
    EXPECT_EQ (NotesOf (*Sound (2)), Every (2, 3, 122));
    EXPECT_EQ (Sound (2)->midiRootNote, 58);

    // The empty middle line still counts as a slot. With three slots, a plays 0, 3, ..., 123 and c
    // plays 2, 5, ..., 122.
    LoadList (a + "\n\n" + c);
    ASSERT_EQ (processor.synth.getNumSounds(), 2);
    EXPECT_EQ (NotesOf (*Sound (0)), Every (0, 3, 123));
    EXPECT_EQ (NotesOf (*Sound (1)), Every (2, 3, 122));

    // A trailing newline makes a second, empty slot, so a alone plays only every second note.
    LoadList (a + "\n");
    ASSERT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_EQ (NotesOf (*Sound (0)), Every (0, 2, 124));

    LoadList (a + "\nx\n" + c);
    EXPECT_EQ (processor.synth.getNumSounds(), 2); // a single character is no path
}

TEST_F (SampleLoading, FilesThatNoNoteCanPlayAreNotDecoded)
{
    const auto a = WriteTone (folder.file ("a.wav"), { 48000.0, 1, 0.01, 440.0, 0.5f }).getFullPathName();

    // With 128 or more lines, no line has a note below 128 - n, so nothing is decoded.
    for (const auto lines : { 65, 128, 10000 })
    {
        juce::StringArray list;
        for (int i = 0; i < lines; ++i)
            list.add (a);

        LoadList (list.joinIntoString ("\n"));

        // Line k of n plays notes k, k + n, ... below 128 - n: of 65 lines, lines 63 and 64 have none.
        EXPECT_EQ (processor.synth.getNumSounds(), lines == 65 ? 63 : 0) << lines;
    }
}

// The first prepareToPlay loads because nothing is loaded yet. The second finds a sound and keeps
// the same object, even though the list has changed.
TEST_F (SampleLoading, ReloadsOnlyWhenForcedOrNothingIsLoaded)
{
    const auto a = WriteTone (folder.file ("a.wav"), {}).getFullPathName();
    const auto b = WriteTone (folder.file ("b.wav"), {}).getFullPathName();

    processor.properties.Set ("filenames", a);
    processor.prepareToPlay (48000.0, 512);
    ASSERT_EQ (processor.synth.getNumSounds(), 1);
    const auto* first = Sound (0);

    processor.properties.Set ("filenames", a + "\n" + b);
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_EQ (Sound (0), first);

    // A program change reloads from the list as it now stands, so both files load.
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.synth.getNumSounds(), 2);

    LoadList ("");
    EXPECT_EQ (processor.synth.getNumSounds(), 2); // an empty list keeps the sounds
}

// While isLoading is set, a forced reload returns without loading. Once it is cleared, the reload
// runs and leaves the flag cleared again.
TEST_F (SampleLoading, AReloadWhileAnotherRunsDoesNothing)
{
    const auto a = WriteTone (folder.file ("a.wav"), {}).getFullPathName();
    processor.properties.Set ("filenames", a);
    processor.isLoading = true;
    processor.ReloadFiles (true);
    EXPECT_EQ (processor.synth.getNumSounds(), 0);

    processor.isLoading = false;
    processor.ReloadFiles (true);
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_FALSE (processor.isLoading);
}

TEST_F (SampleLoading, OfflineTheFirstBlockServesTheReloadRequestAndClearsIt)
{
    // An offline render waits for the decoding; real-time blocks hand it to the loader.
    processor.setNonRealtime (true);
    const auto a = WriteTone (folder.file ("a.wav"), {}).getFullPathName();
    const auto b = WriteTone (folder.file ("b.wav"), {}).getFullPathName();
    PrepareWithFiles (processor, { a });
    EXPECT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_FALSE (processor.reloadRequested);

    // As a drop does: the list first, then the request.
    processor.properties.Set ("filenames", b);
    processor.reloadRequested = true;
    // This single offline block decodes b before it returns, replacing a, and clears the request.
    Render (processor, {}, 512);
    ASSERT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_EQ (Sound (0)->sampleName, b);
    EXPECT_FALSE (processor.reloadRequested);
}
