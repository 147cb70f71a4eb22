/*
 * Tests that samples kept inside a processor's saved state reproduce their sounds bit for bit.
 * Helpers write WAV, AIFF, FLAC and Ogg files through JUCE's writers or sox, then load them
 * through the processor. Single records are checked through KeptSample::Keep, FromRecord and
 * CreateReader, including damaged records. The KeptProject fixture saves whole states, reopens
 * them in fresh or running instances, damages them, and writes the kept audio out to a folder.
 * Each comparison is exact, channel by channel and byte by byte, so a lossy step anywhere in
 * keeping, saving or restoring shows up as a failure.
 */
#include "TestSupport.h"

#include "engine/samples/KeptSample.h"
#include "engine/samples/SampleList.h"
#include "framework/StateDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using testing_support::TemporaryFolder;

namespace
{
    /** A sample file of a tone over a little noise (which FLAC cannot squeeze away),
        written at the given sample size (32 means float where the format has it). */
    juce::File WriteSample (const juce::File& file, int bits, int numChannels = 2, double seconds = 0.5, double sampleRate = 48000.0)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        file.getParentDirectory().createDirectory();
        // Removing the old file first means the output stream starts empty, so the writer never
        // appends to an earlier run's bytes.
        file.deleteFile();

        // The seed depends on the size and channel count, so each file's noise is the same on
        // every run but differs between cases.
        juce::Random random (bits * 31 + numChannels);
        juce::AudioBuffer<float> audio (numChannels, (int) (seconds * sampleRate));

        // Each channel's tone rises with its index, so channels are not copies of each other and a
        // channel mix-up would change the sound.
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i, 0.4f * (float) std::sin (0.05 * i * (channel + 1)) + 0.01f * (random.nextFloat() - 0.5f));

        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        auto stream = file.createOutputStream();
        // Passing 32 bits to WAV gives floats, while FLAC and Ogg ignore or cap it; a format that
        // refuses the size yields a null writer.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned) numChannels, bits, {}, 0));
        EXPECT_NE (writer, nullptr) << file.getFileName() << " at " << bits << " bits";

        // On failure the stream still belongs to its unique_ptr and is deleted here; the file is
        // returned so the case list still builds.
        if (writer == nullptr)
            return file;

        // The writer now owns the stream, so releasing it stops a double delete; the writer
        // flushes and closes the file when it leaves scope on return.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    /** A sample file made by Debian's sox, for sample sizes JUCE's writers do not write. */
    juce::File SoxSample (const juce::File& file, const juce::StringArray& format)
    {
        // The command reads as sox -n -r 48000, then the given format options, then the path and a
        // half-second 440 Hz sine at half volume.
        juce::StringArray command { "sox", "-n", "-r", "48000" };
        command.addArray (format);
        command.addArray ({ file.getFullPathName(), "synth", "0.5", "sine", "440", "vol", "0.5" });

        juce::ChildProcess sox;
        // Waits up to twenty seconds; a missing sox, a timeout or a non-zero exit all fail the
        // test, but the path is still returned.
        EXPECT_TRUE (sox.start (command) && sox.waitForProcessToFinish (20000) && sox.getExitCode() == 0) << command.joinIntoString (" ");
        return file;
    }

    /** The sound the loader makes of a file, with keeping off. */
    juce::ReferenceCountedObjectPtr<juce::SamplerSoundLog> SoundOf (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::String& path)
    {
        // The cast gives null if the loader made some other kind of sound, which callers assert
        // against.
        return dynamic_cast<juce::SamplerSoundLog*> (processor.LoadFile (path, 0, 1).get());
    }

    bool IsSameSound (const juce::SamplerSoundLog& a, const juce::SamplerSoundLog& b)
    {
        // The rate is compared exactly, not within a tolerance, because a kept sample must restore
        // the very same rate.
        if (a.length != b.length || ! juce::exactlyEqual (a.sourceSampleRate, b.sourceSampleRate) || a.hasData() != b.hasData())
            return false;

        // Two sounds that both lack data count as equal once their lengths and rates agree.
        if (! a.hasData())
            return true;

        const auto& x = *a.sampleData;
        const auto& y = *b.sampleData;

        if (x.getNumChannels() != y.getNumChannels() || x.getNumSamples() != y.getNumSamples())
            return false;

        // memcmp compares bits, not values, so even a rounding difference of one float counts as a
        // different sound.
        for (int channel = 0; channel < x.getNumChannels(); ++channel)
            if (std::memcmp (x.getReadPointer (channel), y.getReadPointer (channel), sizeof (float) * (size_t) x.getNumSamples()) != 0)
                return false;

        return true;
    }

    juce::MemoryBlock StateOf (KorvaleZizozeVizuzuAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    void Restore (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    /** The loaded sounds, by list order. */
    std::vector<juce::ReferenceCountedObjectPtr<juce::SamplerSoundLog>> Sounds (KorvaleZizozeVizuzuAudioProcessor& processor)
    {
        std::vector<juce::ReferenceCountedObjectPtr<juce::SamplerSoundLog>> sounds;
        // The synth's lock is held while the list is copied, so the audio thread cannot add or
        // remove sounds mid-walk.
        const juce::ScopedLock lock (processor.synth.getLock());

        for (int i = 0; i < processor.synth.getNumSounds(); ++i)
            sounds.emplace_back (dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (i).get()));

        return sounds;
    }

    /** A processor that keeps the samples of a set it has loaded. */
    class KeptProject : public ::testing::Test
    {
    protected:
        void Load (const juce::StringArray& paths)
        {
            // Keeping must be on before the files load, otherwise the loaded sounds are not kept
            // and the saved state carries no audio.
            processor.SetKeepingSamples (true);
            testing_support::PrepareWithFiles (processor, paths);
        }

        /** A fresh instance, as a host opens a project, prepared and past its first blocks. */
        std::unique_ptr<KorvaleZizozeVizuzuAudioProcessor> Reopen (const juce::MemoryBlock& state)
        {
            // A new instance shares nothing with the fixture's processor, so whatever it plays can
            // only come from the state bytes.
            auto reopened = std::make_unique<KorvaleZizozeVizuzuAudioProcessor>();
            Restore (*reopened, state);
            reopened->setRateAndBufferSizeDetails (48000.0, 512);
            reopened->prepareToPlay (48000.0, 512);
            // The reload finishes as the first blocks would, and the test fails if it never does.
            EXPECT_TRUE (testing_support::FinishReload (*reopened));
            return reopened;
        }

        // Declared before the processor, so the processor is destroyed first and the folder is
        // removed after it.
        const TemporaryFolder folder;
        KorvaleZizozeVizuzuAudioProcessor processor;
    };
} // namespace

TEST (KeptSample, DecodesToTheSoundOfItsFileForEveryFormatInTheSmallestExactForm)
{
    const TemporaryFolder folder;
    KorvaleZizozeVizuzuAudioProcessor processor;

    using Form = KeptSample::Form;
    const struct
    {
        juce::File file;
        // Cases without a form check only the size limits and the decoded sound.
        std::optional<Form> form; // none: the file or the floats, whichever is smaller
    } cases[] {
        { WriteSample (folder.file ("16.wav"), 16), Form::integerFlac },
        { WriteSample (folder.file ("24.wav"), 24), Form::integerFlac },
        { WriteSample (folder.file ("8-mono.wav"), 8, 1), Form::integerFlac },
        { WriteSample (folder.file ("float.wav"), 32), {} },
        { SoxSample (folder.file ("32-bit integers.wav"), { "-c", "2", "-b", "32", "-e", "signed-integer" }), {} },
        { SoxSample (folder.file ("float.aiff"), { "-c", "1", "-b", "32", "-e", "floating-point", "-t", "aifc" }), {} },
        { WriteSample (folder.file ("16.aiff"), 16), Form::integerFlac },
        { WriteSample (folder.file ("24-mono.aif"), 24, 1), Form::integerFlac },
        { WriteSample (folder.file ("16.flac"), 16), {} },
        { WriteSample (folder.file ("24.flac"), 24), {} },
        { WriteSample (folder.file ("vorbis.ogg"), 16), Form::sampleFile },
        { testing_support::Mp3Fixture(), Form::sampleFile },
        // Longer than a sound plays: only the first ten seconds (and the four frames after) are kept.
        { WriteSample (folder.file ("long-float.wav"), 32, 2, 12.0, 8000.0), Form::floatWav },
        { WriteSample (folder.file ("long.flac"), 24, 1, 12.0, 8000.0), Form::integerFlac },
        { WriteSample (folder.file ("six channels.wav"), 16, 6), Form::integerFlac },
    };

    // Each case loads the file as a plain sound, keeps it, turns the kept record back into a
    // reader and compares the two sounds.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto path = c.file.getFullPathName();
        const auto fromFile = SoundOf (processor, path);
        ASSERT_NE (fromFile, nullptr);
        ASSERT_TRUE (fromFile->hasData());

        std::unique_ptr<juce::AudioFormatReader> fileReader (processor.formatManager.createReaderFor (c.file));
        // The format name comes from the file's own reader, so Keep knows which format the file
        // was decoded from.
        const auto kept = KeptSample::Keep (path, *fromFile, c.file, fileReader->getFormatName(), processor.formatManager);
        ASSERT_NE (kept, nullptr);
        if (c.form.has_value())
        {
            EXPECT_EQ (kept->GetForm(), *c.form);
        }

        // Never larger than the file, nor than the floats that play (with a WAV header).
        const auto floats = (juce::int64) fromFile->sampleData->getNumChannels() * fromFile->sampleData->getNumSamples() * 4;
        EXPECT_LE ((juce::int64) kept->GetAudioSize(), c.file.getSize());
        // The 128 bytes leave room for a WAV header when the floats are stored as they are.
        EXPECT_LE ((juce::int64) kept->GetAudioSize(), floats + 128);

        // A restored record decodes to the very same sound.
        const auto restored = KeptSample::FromRecord (kept->GetRecord().getData(), kept->GetRecord().getSize());
        ASSERT_NE (restored, nullptr);
        const auto reader = restored->CreateReader (processor.formatManager);
        ASSERT_NE (reader, nullptr);
        // The new sound is built with the same notes and the same ten-second limit, so any
        // difference can only come from the decoded audio.
        const juce::SamplerSoundLog fromKept (path, *reader, fromFile->midiNotes, 60, 0.1, 0.1, KeptSample::longestSampleSeconds);
        EXPECT_TRUE (IsSameSound (fromKept, *fromFile));
    }
}

TEST (KeptSample, ADamagedRecordGivesNoSoundAndNeverMore)
{
    const TemporaryFolder folder;
    KorvaleZizozeVizuzuAudioProcessor processor;
    const auto file = WriteSample (folder.file ("kick.wav"), 16);
    const auto sound = SoundOf (processor, file.getFullPathName());
    // A 16-bit WAV is kept as FLAC, so the record names the FLAC format whatever name is passed
    // here.
    const auto kept = KeptSample::Keep (file.getFullPathName(), *sound, file, "WAV file", processor.formatManager);
    ASSERT_NE (kept, nullptr);
    const auto& record = kept->GetRecord();

    // Offsets of the header's fields: size, path, form, format name, channels, frames, rate.
    const auto pathSize = (size_t) file.getFullPathName().getNumBytesAsUTF8();
    // The fields before channels are a 4-byte size, a 4-byte path length, the path, one form byte,
    // a 4-byte name length and the name itself.
    const auto channelsAt = 4 + 4 + pathSize + 1 + 4 + (size_t) juce::String ("FLAC file").length();

    // Copies the record and overwrites bytes from the given offset, so each case changes just one
    // field.
    const auto with = [&record] (size_t offset, std::initializer_list<juce::uint8> bytes)
    {
        // The copy leaves the original record untouched for the next case.
        juce::MemoryBlock changed (record);
        for (const auto byte : bytes)
            changed[offset++] = (char) byte;
        return changed;
    };

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        // True when the header passes its checks and only decoding can find the fault, so
        // FromRecord returns a record but CreateReader must refuse it.
        bool headerReads;
    } cases[] {
        { "truncated", juce::MemoryBlock (record.getData(), record.getSize() - 10), false },
        { "a path longer than the record", with (4, { 0xff, 0xff, 0xff, 0x7f }), false },
        { "an unknown form", with (8 + pathSize, { 7 }), false },
        { "three channels", with (channelsAt, { 3, 0, 0, 0 }), false },
        { "more frames than ten seconds", with (channelsAt + 4, { 0xff, 0xff, 0xff, 0x0f }), false },
        { "a rate of a billion", with (channelsAt + 8, { 0, 0, 0, 0, 0x65, 0xcd, 0xcd, 0x41 }), false },
        { "damaged audio", with (record.getSize() - 100, { 0x5a, 0xa5 }), true },
        { "more frames than the audio holds", with (channelsAt + 4, { 0x00, 0x00, 0x06, 0x00 }), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto restored = KeptSample::FromRecord (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (restored != nullptr, c.headerReads);

        if (restored != nullptr)
        {
            // A record that passes its header checks must still yield no reader, rather than a
            // sound made from bad data.
            EXPECT_EQ (restored->CreateReader (processor.formatManager), nullptr);
        }
    }
}

TEST_F (KeptProject, SavedStateCarriesTheAudioAfterADocumentEveryReaderReads)
{
    const auto kick = WriteSample (folder.file ("Kick.wav"), 16);
    const auto pad = WriteSample (folder.file ("Pad.wav"), 32);
    Load ({ kick.getFullPathName(), pad.getFullPathName() });

    const auto state = StateOf (processor);
    // EnvelopeSize measures the document at the front of the state, so whatever follows it is the
    // kept audio.
    const auto documentSize = juce::StateDocument::EnvelopeSize (state.getData(), (int) state.getSize());
    // The kick alone adds more than its own file size beyond the document.
    EXPECT_GT (state.getSize(), documentSize + (size_t) kick.getSize());

    // JUCE's reader and the product's own read the same document as before, with the choice in it.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("keepsamples"), "1");
    EXPECT_EQ (xml->getStringAttribute ("filenames"), kick.getFullPathName() + "\n" + pad.getFullPathName());
    EXPECT_TRUE (juce::StateDocument::Read (state.getData(), (int) documentSize).has_value());

    // Without keeping, the state is the document alone, as before.
    processor.SetKeepingSamples (false);
    const auto plain = StateOf (processor);
    // Without keeping, the document's envelope fills the whole state, so nothing follows it.
    EXPECT_EQ (juce::StateDocument::EnvelopeSize (plain.getData(), (int) plain.getSize()), plain.getSize());
    // Switched off, the document has no keepsamples attribute at all, not even one set to "0".
    EXPECT_FALSE (juce::AudioProcessor::getXmlFromBinary (plain.getData(), (int) plain.getSize())->hasAttribute ("keepsamples"));
}

TEST_F (KeptProject, AProjectWithoutItsFilesPlaysTheKeptAudioSampleForSample)
{
    const juce::StringArray paths { WriteSample (folder.file ("Kick.wav"), 16).getFullPathName(),
                                    WriteSample (folder.file ("Snare.flac"), 24, 1).getFullPathName(),
                                    WriteSample (folder.file ("Pad.wav"), 32).getFullPathName(),
                                    testing_support::Mp3Fixture().getFullPathName() };
    Load (paths);
    const auto before = Sounds (processor);
    ASSERT_EQ (before.size(), 4u);

    const auto state = StateOf (processor);

    // Only the files in the temporary folder are deleted; the MP3 fixture stays where it is.
    for (int i = 0; i < 3; ++i)
        juce::File (paths[i]).deleteFile();

    const auto reopened = Reopen (state);
    const auto after = Sounds (*reopened);
    ASSERT_EQ (after.size(), 4u);

    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_TRUE (IsSameSound (*after[i], *before[i])) << paths[(int) i];
        // Each restored sound keeps its original path as its name, even though that file no longer
        // exists.
        EXPECT_EQ (after[i]->sampleName, paths[(int) i]);
        EXPECT_EQ (after[i]->midiNotes, before[i]->midiNotes);
    }

    // It keeps them still, and saves them again as they came.
    EXPECT_TRUE (reopened->IsKeepingSamples());
    // A reopened instance keeps the samples it restored, so its saved state is the same size as
    // the first one.
    EXPECT_EQ (StateOf (*reopened).getSize(), state.getSize());
}

TEST_F (KeptProject, OpeningAProjectThatKeepsItsSamplesDecodesThemOnce)
{
    Load ({ WriteSample (folder.file ("Kick.wav"), 16).getFullPathName() });
    const auto state = StateOf (processor);

    // As a host opens a project: created, restored, prepared, then its blocks.
    KorvaleZizozeVizuzuAudioProcessor reopened;
    Restore (reopened, state);
    reopened.setRateAndBufferSizeDetails (48000.0, 512);
    reopened.prepareToPlay (48000.0, 512);
    // Restore and prepare have already made the sound from the kept audio before any blocks run.
    const auto prepared = Sounds (reopened);
    ASSERT_EQ (prepared.size(), 1u);

    ASSERT_TRUE (testing_support::FinishReload (reopened));
    const auto played = Sounds (reopened);
    ASSERT_EQ (played.size(), 1u);
    // The same object after the first blocks shows the reload reused the prepared sound instead of
    // decoding it again.
    EXPECT_EQ (played[0].get(), prepared[0].get()) << "the first blocks decoded the kept audio again";
}

TEST_F (KeptProject, AChangedFileOnDiskDoesNotChangeAKeptProjectUntilKeepingIsSwitchedOff)
{
    const auto kick = folder.file ("Kick.wav");
    testing_support::WriteTone (kick, { 48000.0, 1, 0.5, 440.0 });
    Load ({ kick.getFullPathName() });
    const auto kept = Sounds (processor).at (0);
    const auto state = StateOf (processor);

    // The file now holds a 1000 Hz tone in place of the 440 Hz one that was kept.
    testing_support::WriteTone (kick, { 48000.0, 1, 0.5, 1000.0 });
    const auto reopened = Reopen (state);
    EXPECT_TRUE (IsSameSound (*Sounds (*reopened).at (0), *kept));

    // Into the running instance too, even by a drop of the same list.
    Restore (processor, state);
    // Asking for a reload of the list that is already loaded must still take the kept audio, not
    // reread the file.
    reopened->reloadRequested = true;
    ASSERT_TRUE (testing_support::FinishReload (processor));
    ASSERT_TRUE (testing_support::FinishReload (*reopened));
    EXPECT_TRUE (IsSameSound (*Sounds (*reopened).at (0), *kept));
    EXPECT_TRUE (IsSameSound (*Sounds (processor).at (0), *kept));

    // With keeping off, the reload reads the file again and picks up the 1000 Hz tone.
    reopened->SetKeepingSamples (false);
    ASSERT_TRUE (testing_support::FinishReload (*reopened));
    EXPECT_FALSE (IsSameSound (*Sounds (*reopened).at (0), *kept)) << "unticked, the file on disk plays";
    // The list of names stays the same; only where the audio comes from changes.
    EXPECT_EQ (reopened->properties.Get ("filenames"), kick.getFullPathName());
}

TEST_F (KeptProject, RestoringTheKeptAudioThatIsLoadedDecodesNothingAndHoldsItOnce)
{
    const auto kick = WriteSample (folder.file ("Kick.wav"), 24);
    Load ({ kick.getFullPathName() });
    const auto state = StateOf (processor);
    const auto sound = Sounds (processor).at (0);
    // The kept entry is looked up by path, so pointer equality later shows whether a second copy
    // was made.
    const auto kept = processor.keptSamples.Find (kick.getFullPathName());

    for (const auto offline : { false, true })
    {
        // The restore path is checked both in real time and offline.
        processor.setNonRealtime (offline);
        Restore (processor, state);
        ASSERT_TRUE (testing_support::FinishReload (processor));
        // Comparing pointers, not audio, shows that the loaded sound was reused rather than
        // decoded again.
        EXPECT_EQ (Sounds (processor).at (0), sound) << "decoded again";
        EXPECT_EQ (processor.keptSamples.Find (kick.getFullPathName()), kept) << "a second copy of the kept audio";
    }
}

TEST_F (KeptProject, RestoresBringTheKeptAudioIntoARunningInstanceInRealTimeAndOffline)
{
    const auto a = WriteSample (folder.file ("A.wav"), 16);
    Load ({ a.getFullPathName() });
    const auto stateA = StateOf (processor);
    const auto soundA = Sounds (processor).at (0);

    // Another project with a file of the same path but other audio.
    WriteSample (a, 24, 1);
    // Turning keeping off and on again forces the new file to be read from disk and kept in place
    // of the old audio.
    processor.SetKeepingSamples (false);
    // Only the second reload is asserted; this one just clears the old kept sound.
    testing_support::FinishReload (processor);
    processor.SetKeepingSamples (true);
    ASSERT_TRUE (testing_support::FinishReload (processor));
    const auto stateB = StateOf (processor);
    const auto soundB = Sounds (processor).at (0);
    // With the file gone, every later restore can only get its audio from the state it restores.
    a.deleteFile();

    for (const auto offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "in real time");
        processor.setNonRealtime (offline);

        // Switching between A and B checks that each restore replaces the kept audio under the
        // same path, rather than keeping the first one.
        for (const auto* state : { &stateA, &stateB })
        {
            Restore (processor, *state);
            ASSERT_TRUE (testing_support::FinishReload (processor));
            EXPECT_TRUE (IsSameSound (*Sounds (processor).at (0), state == &stateA ? *soundA : *soundB));
        }
    }
}

TEST_F (KeptProject, DamagedKeptDataFallsBackToTheFileOrNamesItMissing)
{
    const auto kick = WriteSample (folder.file ("Kick.wav"), 16);
    const auto snare = WriteSample (folder.file ("Snare.wav"), 24);
    Load ({ kick.getFullPathName(), snare.getFullPathName() });
    const auto sounds = Sounds (processor);
    const auto state = StateOf (processor);
    const auto documentSize = juce::StateDocument::EnvelopeSize (state.getData(), (int) state.getSize());

    // Copies the first size bytes of the state and overwrites from offset, skipping bytes past the
    // cut, so a case can both cut and damage.
    const auto with = [&state] (size_t offset, std::initializer_list<juce::uint8> bytes, size_t size)
    {
        juce::MemoryBlock changed (state.getData(), size);
        for (const auto byte : bytes)
            if (offset < size)
                changed[offset++] = (char) byte;
        return changed;
    };

    // Halfway between the end of the document and the end of the state, inside the kept audio.
    const auto middle = (documentSize + state.getSize()) / 2;
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] {
        { "cut in the middle", with (0, {}, middle) },
        { "cut after the marker", with (0, {}, documentSize + 10) },
        { "more records than there are", with (documentSize + 8, { 0xff, 0xff, 0xff, 0xff }, state.getSize()) },
        { "a record larger than the state", with (documentSize + 12, { 0xff, 0xff, 0xff, 0x7f }, state.getSize()) },
        { "damaged audio", with (middle, { 0x12, 0x34, 0x56 }, state.getSize()) },
        { "damaged audio at the end", with (state.getSize() - 3, { 0x12, 0x34, 0x56 }, state.getSize()) },
        { "another marker", with (documentSize, { 'X' }, state.getSize()) },
        { "an empty record at the very end", with (documentSize + 12, { 0, 0, 0, 0 }, documentSize + 16) },
    };

    // The cases run first with the files on disk, which can stand in for bad kept data, and then
    // with them deleted.
    for (const auto filesThere : { true, false })
    {
        if (! filesThere)
        {
            kick.deleteFile();
            snare.deleteFile();
        }

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (filesThere ? ", files there" : ", files gone"));
            const auto reopened = Reopen (c.bytes);
            // However damaged the kept data is, the document's list of names comes through whole.
            EXPECT_EQ (reopened->properties.Get ("filenames"), kick.getFullPathName() + "\n" + snare.getFullPathName());

            // Each file plays the same audio, kept or not, or is missing when neither is there.
            const auto loaded = Sounds (*reopened);
            for (const auto& sound : loaded)
                EXPECT_TRUE (IsSameSound (*sound, *(sound->sampleName == kick.getFullPathName() ? sounds[0] : sounds[1])));

            if (filesThere)
            {
                EXPECT_EQ (loaded.size(), 2u);
            }

            // Each name that got no sound must be reported missing, so loaded and missing always
            // add up to two.
            EXPECT_EQ (sample_list::MissingFiles (reopened->properties.Get ("filenames"), sample_list::LoadedSoundNames (reopened->synth)).size(),
                       2u - loaded.size());
        }
    }
}

TEST_F (KeptProject, KeptSamplesSavedToAFolderTakeTheirLinesAndPlayAsBefore)
{
    const auto kits = folder.file ("Kits");
    // The two Kick.wav files clash once written to one folder, and Long.wav runs past the ten
    // seconds that are kept.
    const juce::StringArray paths { WriteSample (kits.getChildFile ("A/Kick.wav"), 16).getFullPathName(),
                                    WriteSample (kits.getChildFile ("B/Kick.wav"), 24, 1).getFullPathName(),
                                    WriteSample (kits.getChildFile ("Pad.aiff"), 16).getFullPathName(),
                                    WriteSample (kits.getChildFile ("Long.wav"), 32, 1, 11.0, 8000.0).getFullPathName(),
                                    folder.file ("Gone.wav").getFullPathName() };
    Load (paths);
    const auto before = Sounds (processor);
    ASSERT_EQ (before.size(), 4u);
    kits.deleteRecursively();

    const auto received = folder.file ("Received");
    received.createDirectory();
    // A file already in place must be left alone, so the kept Pad.aiff has to take another name.
    received.getChildFile ("Pad.aiff").replaceWithText ("taken");

    // Writes each kept sample into the folder and returns the list of names rewritten to the files
    // it wrote.
    const auto list = processor.keptSamples.WriteInto (received, processor.properties.Get ("filenames"), processor.formatManager);
    const juce::StringArray expected { received.getChildFile ("Kick.wav").getFullPathName(), received.getChildFile ("Kick(2).wav").getFullPathName(),
                                       received.getChildFile ("Pad(2).aiff").getFullPathName(), received.getChildFile ("Long.wav").getFullPathName(),
                                       paths[4] };
    EXPECT_EQ (list, expected.joinIntoString ("\n"));
    EXPECT_EQ (received.getChildFile ("Pad.aiff").loadFileAsString(), "taken");

    processor.SetKeepingSamples (false);
    // Loading the written files with keeping off checks that they hold exactly the audio that
    // played before.
    testing_support::PrepareWithFiles (processor, expected);
    const auto after = Sounds (processor);
    ASSERT_EQ (after.size(), 4u);

    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE (IsSameSound (*after[i], *before[i])) << expected[(int) i];
}

TEST (KeptSample, TheFuzzersSeedsWrittenByAnotherProgramRestoreTheirSounds)
{
    // Written by tests/fuzz/make-corpus.sh from the format's description alone.
    const struct
    {
        const char* seed;
        int sounds;
    } cases[] { { "kept-samples", 3 }, { "kept-samples-damaged-audio", 2 }, { "kept-samples-claiming-more", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seed);
        juce::MemoryBlock seed;
        // The seeds sit in the fuzz corpus beside the fixtures folder, found relative to the test
        // program.
        ASSERT_TRUE (BesideThisProgram (KORVALE_FIXTURES_DIR).getSiblingFile ("fuzz").getChildFile ("corpus/state").getChildFile (c.seed).loadFileAsData (seed));

        KorvaleZizozeVizuzuAudioProcessor processor;
        // The state handed to the processor starts after the seed's first byte and so is one byte
        // shorter than the file.
        processor.setStateInformation (juce::addBytesToPointer (seed.getData(), 1), (int) seed.getSize() - 1);
        // The reload is done directly, with no prepare or blocks.
        processor.ReloadFiles (true);
        EXPECT_TRUE (processor.IsKeepingSamples());
        // The counts depend only on how many of each seed's records decode.
        EXPECT_EQ (processor.CountLoadedSounds(), c.sounds);
    }
}
