/*
 * Tests that processBlock of KorvaleZizozeVizuzuAudioProcessor neither allocates memory nor waits
 * on a lock under heavy MIDI load, wrapping each call in an AllocationCounter and a LockProbe from
 * TestSupport. Each test writes tones to a temporary folder, prepares the processor with them and
 * turns on soundingNotes watching. The test then reads the change queue the way a window would.
 * Checks needing a counter or probe run only where Available() reports support; the other
 * expectations run everywhere.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace
{
    /** Four seconds of dense playing: chords, fast repeated notes, note-offs, and
        at the start more than 128 notes at once. */
    std::vector<juce::MidiBuffer> DensePlaying (int numBlocks)
    {
        std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

        // Block 0 holds 144 note-ons, all 128 keys on channel 1 plus 16 on channel 2. That is more
        // than the 128 voices the test expects to sound at most.
        for (int note = 0; note < 128; ++note)
            blocks[0].addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), note);
        for (int note = 0; note < 16; ++note)
            blocks[0].addEvent (juce::MidiMessage::noteOn (2, note * 5, 0.5f), 200 + note);

        for (int block = 1; block < numBlocks; ++block)
        {
            auto& midi = blocks[(size_t) block];
            // Roots step by 7 modulo 100, so root + 11 stays below 128. Each later block plays a
            // four-note chord, eight repeats of note 64 on channel 4 every 50 samples, and two
            // note-offs.
            const auto root = (block * 7) % 100;

            for (const auto interval : { 0, 4, 7, 11 })
                midi.addEvent (juce::MidiMessage::noteOn (1 + block % 3, root + interval, 0.3f + 0.1f * (float) (block % 7)), 10);

            for (int repeat = 0; repeat < 8; ++repeat)
                midi.addEvent (juce::MidiMessage::noteOn (4, 64, 0.8f), 40 + repeat * 50);

            midi.addEvent (juce::MidiMessage::noteOff (1 + (block + 1) % 3, (root + 50) % 128), 300);
            midi.addEvent (juce::MidiMessage::noteOff (4, 64), 480);
        }

        return blocks;
    }
} // namespace

TEST (RealtimeSafety, DensePlayingNeitherAllocatesNorWaitsInProcessBlock)
{
    // A window watches the sounding notes, and reads them only now and then.
    TemporaryFolder folder;
    const auto a = WriteTone (folder.file ("a.wav"), { 48000.0, 2, 2.0, 220.0, 0.5f });
    const auto b = WriteTone (folder.file ("b.flac"), { 44100.0, 1, 2.0, 330.0, 0.5f });

    KorvaleZizozeVizuzuAudioProcessor processor;
    SetParameter (*processor.rndPitchParam, 0.5f);
    SetParameter (*processor.sustainParam, 0.7f);
    PrepareWithFiles (processor, { a.getFullPathName(), b.getFullPathName() });
    ASSERT_FALSE (processor.reloadRequested);

    // Four seconds at 48000 Hz in 512-sample blocks is 192000 / 512 = 375 blocks.
    const auto numBlocks = 4 * 48000 / 512;
    auto blocks = DensePlaying (numBlocks);
    juce::AudioBuffer<float> audio (2, 512);
    std::vector<const void*> locks;
    // Reserving up front keeps the vector from growing while locks are recorded inside the
    // measured calls.
    locks.reserve (100000);
    int64_t allocations = 0, waits = 0;
    int mostVoices = 0;
    processor.soundingNotes.Watch (true);
    // The read buffer is sized to the queue's capacity before the loop, outside any measured call.
    std::vector<SoundingNotes::Change> changes (SoundingNotes::capacity);
    int changesRead = 0, block = 0;

    for (auto& midi : blocks)
    {
        // Every 16th block the queue is read outside the measured call, so it fills between reads.
        if (++block % 16 == 0)
            changesRead += processor.soundingNotes.Read (changes.data(), (int) changes.size());

        {
            // Probe and counter live only for this scope, so each measures exactly one
            // processBlock call.
            const LockProbe probe (locks);
            const AllocationCounter counter;
            processor.processBlock (audio, midi);
            allocations += counter.count();
            waits += probe.Waits();
        }

        int active = 0;
        // Counting active voices after every block finds the most sounding at once.
        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            active += processor.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        mostVoices = std::max (mostVoices, active);
    }

    if (AllocationCounter::Available())
    {
        EXPECT_EQ (allocations, 0);
    }

    EXPECT_EQ (mostVoices, 128);
    EXPECT_GT (changesRead, 128);
    EXPECT_GT (audio.getMagnitude (0, 512), 0.0f);

    if (LockProbe::Available())
    {
        EXPECT_EQ (waits, 0);

        // The synthesiser's own locks (its main one and its voice-stealing one) are the only ones taken.
        const auto* synthBegin = reinterpret_cast<const char*> (&processor.synth);
        const auto* synthEnd = synthBegin + sizeof (processor.synth);
        EXPECT_FALSE (locks.empty());

        for (const auto* lock : locks)
        {
            const auto* address = static_cast<const char*> (lock);
            ASSERT_TRUE (address >= synthBegin && address < synthEnd) << "a lock at " << lock;
        }
    }
}

TEST (RealtimeSafety, AFullQueueOfSoundingNotesNeitherAllocatesNorWaits)
{
    TemporaryFolder folder;
    KorvaleZizozeVizuzuAudioProcessor processor;
    SetParameter (*processor.sustainParam, 1.0f);
    SetParameter (*processor.releaseParam, 0.0f);
    PrepareWithFiles (processor, { WriteTone (folder.file ("a.wav"), { 48000.0, 1, 2.0 }).getFullPathName() });
    processor.soundingNotes.Watch (true);

    // Every key on, off, and ended a block later, again and again, while the window reads
    // nothing: the queue runs full; once it has room, a block writes all 128 sounding notes again.
    juce::MidiBuffer allOn, allOff;
    for (int note = 0; note < 128; ++note)
    {
        allOn.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), note);
        allOff.addEvent (juce::MidiMessage::noteOff (1, note), note);
    }

    juce::AudioBuffer<float> audio (2, 512);
    std::vector<const void*> locks;
    locks.reserve (100000);
    int64_t allocations = 0, waits = 0;
    std::vector<SoundingNotes::Change> changes (SoundingNotes::capacity);

    for (int block = 0; block < 40; ++block)
    {
        // Blocks cycle through all-on, all-off and empty, so notes keep starting, stopping and
        // ending while nothing reads the queue until block 39.
        auto midi = block % 3 == 0 ? allOn : (block % 3 == 1 ? allOff : juce::MidiBuffer());

        // This single read empties the queue, leaving the last block room to write its changes.
        if (block == 39)
            processor.soundingNotes.Read (changes.data(), (int) changes.size());

        const LockProbe probe (locks);
        const AllocationCounter counter;
        processor.processBlock (audio, midi);
        allocations += counter.count();
        waits += probe.Waits();
    }

    if (AllocationCounter::Available())
    {
        EXPECT_EQ (allocations, 0);
    }

    if (LockProbe::Available())
    {
        EXPECT_EQ (waits, 0);
    }

    const auto count = processor.soundingNotes.Read (changes.data(), (int) changes.size());
    // 129 changes: a cleared marker first, then the 128 sounding notes.
    ASSERT_EQ (count, 129);
    EXPECT_EQ (changes[0].kind, SoundingNotes::Change::cleared);
}
