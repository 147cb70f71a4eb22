/*
 * Feeds the sampler odd paths, special files, damaged audio files, malformed headers, short MIDI
 * messages and oversized or random state blobs. The tests then check sound counts, silence or
 * sound, and finite output. The fixture loads a list by storing it as the filenames property and
 * calling ReloadFiles. It judges whether a note plays by rendering 2048 samples after a fresh
 * preparation. It also builds test files, either WAVs patched in place by chunk name and offset or
 * AIFFs assembled chunk by chunk. ReaderFor opens a file with an audio format directly, so header
 * parsing can be checked apart from the processor.
 */
#include "TestSupport.h"
#include "framework/StateDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include <sys/stat.h>

using namespace testing_support;

namespace
{
    class HostileInput : public ::testing::Test
    {
    protected:
        // Returns the number of sounds the synth holds after the reload, which the tests compare
        // with how many files should have loaded.
        int LoadList (const juce::StringArray& paths)
        {
            processor.properties.Set ("filenames", paths.joinIntoString ("\n"));
            processor.ReloadFiles (true);
            return processor.synth.getNumSounds();
        }

        // Each call sets the rate, prepares again and stops earlier voices without tails, so only
        // this note at full velocity can produce level; any positive peak on channel 0 counts as
        // playing.
        bool Plays (int note)
        {
            processor.setRateAndBufferSizeDetails (48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
            processor.synth.allNotesOff (0, false);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
            return PeakLevel (Render (processor, midi, 2048), 0) > 0.0f;
        }

        /** A 0.1 s mono WAV whose header then claims other values: each field is
            given by its chunk's name, its offset from that name, and its value. */
        juce::File WavClaiming (const juce::String& name, std::initializer_list<std::tuple<const char*, int, uint32_t>> fields)
        {
            const auto file = WriteTone (folder.file (name), { 48000.0, 1, 0.1, 440.0, 0.5f });
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);

            for (const auto& [chunk, offset, value] : fields)
            {
                const auto* begin = static_cast<const char*> (bytes.getData());
                // std::search finds the first place the four-character name occurs; the jassert
                // only stops debug builds when the name is absent.
                const auto* chunkName = std::search (begin, begin + bytes.getSize(), chunk, chunk + 4);
                jassert (chunkName != begin + bytes.getSize());
                // WAV fields are little-endian, so the value is swapped only on big-endian hosts.
                const auto littleEndian = juce::ByteOrder::swapIfBigEndian (value);
                // The offset counts from the start of the chunk name; for example {"fmt ", 12, 0}
                // writes four zero bytes starting twelve bytes past "fmt ".
                bytes.copyFrom (&littleEndian, (int) (chunkName - begin) + offset, sizeof (littleEndian));
            }

            file.replaceWithData (bytes.getData(), bytes.getSize());
            return file;
        }

        // 4410 frames is 0.1 s at 44,100 Hz.
        static constexpr int aiffFrames = 4410;

        /** A 0.1 s mono AIFF tone at 44.1 kHz, built chunk by chunk. With countChunks, a cue
            (MARK) and a comment (COMT) chunk each claim 65,535 entries but hold none. */
        juce::File AiffTone (const juce::String& name, bool countChunks, bool soundData)
        {
            juce::MemoryOutputStream body;
            // Each chunk starts with its four-character type and a big-endian length.
            const auto chunk = [&body] (const char* type, int length) { body.write (type, 4); body.writeIntBigEndian (length); };

            // 18 bytes: channels (2), frame count (4), bit depth (2) and the rate (10).
            chunk ("COMM", 18);
            body.writeShortBigEndian (1);
            body.writeIntBigEndian (aiffFrames);
            body.writeShortBigEndian (16);
            const uint8_t rate44100[10] { 0x40, 0x0e, 0xac, 0x44 }; // 80-bit extended
            body.write (rate44100, sizeof (rate44100));

            if (countChunks)
            {
                for (const auto* type : { "MARK", "COMT" })
                {
                    // A length of 2 leaves room for the count alone, so any entry the count claims
                    // would lie past the chunk.
                    chunk (type, 2);
                    body.writeShortBigEndian ((short) 0xffff);
                }
            }

            if (soundData)
            {
                // 8 bytes of offset and block size, then 2 bytes per 16-bit frame: 8 + 8820 =
                // 8828.
                chunk ("SSND", 8 + 2 * aiffFrames);
                body.writeIntBigEndian (0);
                body.writeIntBigEndian (0);
                for (int i = 0; i < aiffFrames; ++i)
                    body.writeShortBigEndian ((short) (16000.0 * std::sin (0.06 * i)));
            }

            juce::MemoryOutputStream aiff;
            aiff.write ("FORM", 4);
            // The FORM length counts the 4-byte AIFF type plus the whole body.
            aiff.writeIntBigEndian (4 + (int) body.getDataSize());
            aiff.write ("AIFF", 4);
            aiff << body.getMemoryBlock();

            const auto file = folder.file (name);
            file.replaceWithData (aiff.getData(), aiff.getDataSize());
            return file;
        }

        template <typename Format = juce::AiffAudioFormat>
        static std::unique_ptr<juce::AudioFormatReader> ReaderFor (const juce::File& file)
        {
            // createReaderFor takes the released stream, and with true it deletes the stream when
            // no reader is made.
            return std::unique_ptr<juce::AudioFormatReader> (Format().createReaderFor (file.createInputStream().release(), true));
        }

        TemporaryFolder folder;
        KorvaleZizozeVizuzuAudioProcessor processor;
    };
} // namespace

TEST_F (HostileInput, UnusualCharactersInPathsAreRead)
{
    // Names with a quote, a backslash, non-ASCII UTF-8 text, a line feed and a tab.
    const juce::StringArray names { "quote \"d\".wav", "back\\slash.wav", juce::CharPointer_UTF8 ("\xc3\xbcnic\xc3\xb6" "de \xe2\x99\xab.wav"),
                                    "\"line\nfeed\".wav", "spaces  and\ttab.wav" };
    juce::StringArray paths;
    for (const auto& name : names)
        paths.add (WriteTone (folder.file (name), {}).getFullPathName());

    // All five must load even though one name holds a line feed and the list is stored joined by
    // line feeds.
    ASSERT_EQ (LoadList (paths), names.size());

    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE (Plays (i)) << names[i];
}

// The list holds a FIFO with no writer, two device files and the folder itself ahead of one good
// tone; only the tone may count.
TEST_F (HostileInput, DirectoriesFifosAndDevicesAreSkippedWithoutWaiting)
{
    const auto fifo = folder.file ("pipe.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto good = WriteTone (folder.file ("good.wav"), {});

    // Only the last entry is a regular audio file, so exactly one sound is expected.
    EXPECT_EQ (LoadList ({ fifo.getFullPathName(), "/dev/zero", folder.file ("").getFullPathName(), "/dev/null",
                           good.getFullPathName() }),
               1);
}

// HOME points into the temporary folder while loading and is restored before the check. Only
// "~/samples/kick.wav" should load; the relative paths, the bare "~" and the other user's tilde
// path are skipped.
TEST_F (HostileInput, HomeFolderPathsAreReadAndRelativeOnesSkipped)
{
    const auto home = folder.file ("home");
    ASSERT_TRUE (home.getChildFile ("samples").createDirectory());
    WriteTone (home.getChildFile ("samples/kick.wav"), {});
    WriteTone (folder.file ("snare.wav"), {});

    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto loaded = LoadList ({ "~/samples/kick.wav", "samples/kick.wav", "snare.wav", "~", "~nobody/samples/kick.wav" });
    setenv ("HOME", previousHome.toRawUTF8(), 1);

    EXPECT_EQ (loaded, 1);
}

// Each format gets five cuts: empty, 4 bytes, 44 bytes, a third, and all but the last byte, giving
// 25 damaged files ahead of one intact WAV.
TEST_F (HostileInput, EmptyAndTruncatedFilesOfEveryFormatCrashNothing)
{
    juce::StringArray paths;

    for (const auto* extension : { ".wav", ".aiff", ".flac", ".ogg", ".mp3" })
    {
        const auto original = juce::String (extension) == ".mp3"
                                  ? Mp3Fixture()
                                  : WriteTone (folder.file (juce::String ("full") + extension), { 44100.0, 2, 0.3, 440.0, 0.5f });
        juce::MemoryBlock bytes;
        original.loadFileAsData (bytes);

        for (const auto keptBytes : { (size_t) 0, (size_t) 4, (size_t) 44, bytes.getSize() / 3, bytes.getSize() - 1 })
        {
            const auto file = folder.file ("cut" + juce::String ((int) keptBytes) + extension);
            file.replaceWithData (bytes.getData(), keptBytes);
            paths.add (file.getFullPathName());
        }
    }

    const auto good = WriteTone (folder.file ("good.wav"), {});
    paths.add (good.getFullPathName());
    LoadList (paths);

    // Whatever loaded, every note renders without fault, and the intact file plays.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    // One note-on per key at sample offsets 0 to 127, then a second of audio at 48 kHz, so any
    // loaded sound, damaged or not, is rendered.
    for (int note = 0; note < 128; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.7f), note);
    const auto output = Render (processor, midi, 48000);
    EXPECT_TRUE (std::isfinite (PeakLevel (output, 0)));
    // The intact file is the 26th path, index 25, and that note must sound.
    EXPECT_TRUE (Plays (paths.size() - 1));
}

// Each file is a 0.1 s, 48 kHz tone (4800 frames) whose rate field is rewritten: to zero, to ten
// million, or to 2^30 together with a data size of 0x7ffffff0 bytes.
TEST_F (HostileInput, ImplausibleWavHeadersAreSafe)
{
    constexpr auto rate = 12, dataBytes = 4;
    const auto zero = WavClaiming ("zero.wav", { { "fmt ", rate, 0 } });
    const auto tenMegahertz = WavClaiming ("fast.wav", { { "fmt ", rate, 10000000 } });
    // Gigabytes of data at a gigahertz: the frames the file holds, not gigabytes of silence.
    const auto hugeData = WavClaiming ("huge.wav", { { "fmt ", rate, 1u << 30 }, { "data", dataBytes, 0x7ffffff0 } });

    LoadList ({ zero.getFullPathName(), tenMegahertz.getFullPathName(), hugeData.getFullPathName() });
    // Plays(0) is expected to be silent, matching the file with a rate of zero.
    EXPECT_FALSE (Plays (0)); // no rate: nothing to play

    // Sounds without data are skipped; every one that has data must stay within the 4800 frames
    // the file holds.
    for (int i = 0; i < processor.synth.getNumSounds(); ++i)
    {
        const auto* sound = dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (i).get());
        if (sound->hasData())
        {
            EXPECT_LE (sound->length, 4800); // never more frames than the file holds
        }
    }

    // Rendering 512 samples with no MIDI must still give finite output.
    EXPECT_TRUE (std::isfinite (PeakLevel (Render (processor, {}, 512), 0)));
}

TEST_F (HostileInput, AiffCueAndCommentCountsBeyondTheirChunksAreNotRead)
{
    const auto file = AiffTone ("counts.aiff", true, true);
    const auto reader = ReaderFor (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, aiffFrames);
    // Despite the two claimed counts of 65,535, the reader must report the real 4410 frames and
    // only a few metadata values.
    EXPECT_LT (reader->metadataValues.size(), 8); // the counts and the source, no entries

    EXPECT_EQ (LoadList ({ file.getFullPathName() }), 1);
    EXPECT_TRUE (Plays (60));
}

TEST_F (HostileInput, AiffWithoutSoundDataHasNoFrames)
{
    // Its header claims 4410 frames, but it has no sound data chunk to read them from.
    const auto file = AiffTone ("no-data.aiff", false, false);
    const auto reader = ReaderFor (file);
    ASSERT_NE (reader, nullptr);
    // With no SSND chunk the reader reports zero frames, whatever COMM claims.
    EXPECT_EQ (reader->lengthInSamples, 0);

    LoadList ({ file.getFullPathName() });
    EXPECT_FALSE (Plays (60));
}

// MidiBuffer drops a note-on of one or two bytes, so the buffer stays empty and 4096 rendered
// samples stay at zero; three bytes are accepted.
TEST_F (HostileInput, MidiMessagesCutShortAreDroppedAndPlayNothing)
{
    LoadList ({ WriteTone (folder.file ("tone.wav"), {}).getFullPathName() });
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    // A note-on of one or two bytes, as a host passing raw MIDI may send.
    const uint8_t noteOn[] { 0x90, 60, 100 };
    juce::MidiBuffer midi;
    midi.addEvent (noteOn, 1, 0);
    midi.addEvent (noteOn, 2, 10);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (PeakLevel (Render (processor, midi, 4096), 0), 0.0f);

    midi.addEvent (noteOn, 3, 0);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST_F (HostileInput, WavCueChunkClaimingMoreThanTheFileHoldsIsNotRead)
{
    // A 0.1 s WAV tone followed by a cue chunk that claims 16 MiB and 2^31 - 1
    // cues but holds 8 bytes: nothing past the file is read as a cue.
    const auto file = WriteTone (folder.file ("cues.wav"), { 48000.0, 1, 0.1, 440.0, 0.5f });
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // With true the stream appends to the existing block instead of overwriting it.
    juce::MemoryOutputStream wav (bytes, true);
    wav.write ("cue ", 4);
    // The cue chunk's length claims 16 MiB and its count 0x7fffffff, but only one 4-byte value
    // follows.
    wav.writeInt (1 << 24);
    wav.writeInt (0x7fffffff);
    wav.writeInt (0);
    wav.flush(); // the block now holds the appended chunk
    // The RIFF length at byte 4 is set to the file size plus 16 MiB, so the outer header also
    // claims far more than the file holds.
    const auto riffLength = juce::ByteOrder::swapIfBigEndian ((uint32_t) (1 << 24) + (uint32_t) bytes.getSize());
    bytes.copyFrom (&riffLength, 4, sizeof (riffLength));
    file.replaceWithData (bytes.getData(), bytes.getSize());

    const auto reader = ReaderFor<juce::WavAudioFormat> (file);
    ASSERT_NE (reader, nullptr);
    // The reader must keep far fewer than 16 metadata values, none read from beyond the file.
    EXPECT_LT (reader->metadataValues.size(), 16);

    EXPECT_EQ (LoadList ({ file.getFullPathName() }), 1);
    EXPECT_TRUE (Plays (60));
}

TEST_F (HostileInput, HugeStatesRestoreWholeAndGarbageChangesNothing)
{
    const auto good = WriteTone (folder.file ("good.wav"), {});

    // Wraps an element as binary state, restores it, and returns the byte size so the test can
    // check how large the blob was.
    const auto restore = [this] (const juce::XmlElement& element)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (element, block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        return block.getSize();
    };

    // Half a million lines, each a line feed reference: restored whole, in one pass.
    std::string text = good.getFullPathName().toStdString();
    for (int i = 1; i < 500000; ++i)
        text += "\n/" + std::to_string (i);

    juce::XmlElement longList ("settings");
    longList.setAttribute ("filenames", juce::String::fromUTF8 (text.c_str()));
    longList.setAttribute ("volume", 0.25);
    // The blob exceeds 4,000,000 bytes, and both the full filenames text and the volume of 0.25
    // must come back unchanged.
    EXPECT_GT (restore (longList), 4000000u);
    EXPECT_EQ (processor.properties.Get ("filenames"), longList.getStringAttribute ("filenames"));
    EXPECT_EQ (processor.volumeParam->get(), 0.25f);
    // Loading this list is expected to give no sounds.
    EXPECT_EQ (LoadList (juce::StringArray::fromLines (longList.getStringAttribute ("filenames"))), 0);

    // Four MiB of random bytes from seed 42; after restoring them the volume and the filenames
    // must be as before.
    juce::MemoryBlock garbage (4 * 1024 * 1024);
    juce::Random (42).fillBitsRandomly (garbage.getData(), garbage.getSize());
    processor.setStateInformation (garbage.getData(), (int) garbage.getSize());
    EXPECT_EQ (processor.volumeParam->get(), 0.25f);
    EXPECT_EQ (processor.properties.Get ("filenames"), longList.getStringAttribute ("filenames"));

    // Hundreds of thousands of unknown attributes are all kept, and save and restore again.
    std::string manyAttributes;
    for (int i = 0; i < 200000; ++i)
        manyAttributes += "a" + std::to_string (i) + "=\"" + std::to_string (i) + "\" ";
    // Builds a state blob from the raw attribute text, with each of the 200,000 attributes holding
    // its own number as its value.
    const auto many = juce::StateDocument::WrapAttributeText (manyAttributes);
    processor.setStateInformation (many.getData(), (int) many.getSize());
    EXPECT_EQ (processor.properties.Get ("a199999"), "199999");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    // Besides them: the informational entries, and the parameters until the next save.
    EXPECT_EQ (processor.properties.Snapshot().size(), 200000u + 6u + 14u);
}
