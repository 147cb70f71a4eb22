#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST (RealtimeSafety, ProcessBlockAllocatesNothingWhileNotesPlay)
{
    TemporaryFolder folder;
    const auto a = WriteTone (folder.file ("a.wav"), { 48000.0, 2, 2.0, 220.0, 0.5f });
    const auto b = WriteTone (folder.file ("b.flac"), { 44100.0, 1, 2.0, 330.0, 0.5f });

    KorvaleZizozeVizuzuAudioProcessor processor;
    SetParameter (*processor.rndPitchParam, 0.5f);
    PrepareWithFiles (processor, { a.getFullPathName(), b.getFullPathName() });

    // Every MIDI buffer is built before the measurement; its storage is reused.
    constexpr int numBlocks = 200;
    std::vector<juce::MidiBuffer> blocks (numBlocks);
    for (int block = 0; block < numBlocks; ++block)
    {
        for (int i = 0; i < 8; ++i)
        {
            const auto note = (block * 7 + i * 13) % 128;
            blocks[(size_t) block].addEvent (juce::MidiMessage::noteOn (1 + i % 3, note, 0.2f + 0.1f * (float) i), i * 60);
            blocks[(size_t) block].addEvent (juce::MidiMessage::noteOff (1 + i % 3, (note + 64) % 128), i * 60 + 5);
        }
    }

    juce::AudioBuffer<float> audio (2, 512);
    int64_t allocations = 0;

    for (auto& midi : blocks)
    {
        const AllocationCounter counter;
        processor.processBlock (audio, midi);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (audio.getMagnitude (0, 512), 0.0f);
}
