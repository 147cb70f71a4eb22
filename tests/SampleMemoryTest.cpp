#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    constexpr size_t mebibyte = 1024 * 1024;

    std::unique_ptr<juce::AudioBuffer<float>> Buffer (int numChannels, int numSamples)
    {
        return std::make_unique<juce::AudioBuffer<float>> (numChannels, numSamples);
    }
} // namespace

TEST (SampleMemory, HandsOutTheSmallestKeptBufferThatHoldsTheRequest)
{
    const struct
    {
        const char* name;
        int numChannels, numSamples;
        int reused; // index of the kept buffer that comes back (resized within its memory), or -1 for a new one
    } cases[] {
        { "the same size", 2, 1000, 0 },
        { "fewer samples", 2, 500, 0 },
        { "one channel of the same size", 1, 2000, 0 },
        { "more than the small one holds", 2, 3000, 1 },
        { "more channels than any", 3, 10, -1 },
        { "more samples than any", 2, 50000, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleMemory memory (mebibyte);
        std::vector<std::unique_ptr<juce::AudioBuffer<float>>> buffers;
        buffers.push_back (Buffer (2, 1000));
        buffers.push_back (Buffer (2, 4000));
        const juce::AudioBuffer<float>* const kept[] { buffers[0].get(), buffers[1].get() };

        for (auto& buffer : buffers)
            memory.Give (std::move (buffer));

        const auto taken = memory.Take (c.numChannels, c.numSamples);
        ASSERT_EQ (taken->getNumChannels(), c.numChannels);
        ASSERT_EQ (taken->getNumSamples(), c.numSamples);

        if (c.reused >= 0)
            EXPECT_EQ (taken.get(), kept[c.reused]);
        else
            EXPECT_TRUE (taken.get() != kept[0] && taken.get() != kept[1]);
    }
}

TEST (SampleMemory, KeepsNoMoreThanItsBound)
{
    SampleMemory memory (mebibyte);
    memory.Give (Buffer (2, 100000)); // 800 kB
    memory.Give (Buffer (2, 100000)); // would pass the bound: freed
    memory.Give (nullptr);
    EXPECT_EQ (memory.BytesKept(), (size_t) 800000);

    memory.Take (1, 10);
    EXPECT_EQ (memory.BytesKept(), (size_t) 0);
}

// A buffer made smaller keeps its allocation: counted by its new size, a buffer that served
// a short file would come back as a small one, and a long session of different files would
// keep ever more memory.
TEST (SampleMemory, CountsWhatABufferWasAllocatedWithNotItsSize)
{
    SampleMemory memory (mebibyte);
    memory.Give (Buffer (2, 100000)); // 800 kB

    auto shortFile = memory.Take (1, 10);
    ASSERT_EQ (memory.BytesKept(), (size_t) 0);
    memory.Give (std::move (shortFile));
    EXPECT_EQ (memory.BytesKept(), (size_t) 800000);

    memory.Give (Buffer (2, 100000)); // would pass the bound: freed
    EXPECT_EQ (memory.BytesKept(), (size_t) 800000);

    // Its whole allocation serves a file of its first size again.
    auto again = memory.Take (1, 10);
    const auto* const allocation = again.get();
    memory.Give (std::move (again));
    EXPECT_EQ (memory.Take (2, 100000).get(), allocation);
}

TEST (SampleMemory, ALoadDecodesIntoTheMemoryOfASetThatIsGone)
{
    TemporaryFolder folder;
    const auto first = WriteTone (folder.file ("first.wav"), { 48000.0, 2, 1.0, 220.0, 0.5f }).getFullPathName();
    const auto second = WriteTone (folder.file ("second.flac"), { 44100.0, 2, 0.9, 330.0, 0.5f }).getFullPathName();

    KorvaleZizozeVizuzuAudioProcessor processor;
    PrepareWithFiles (processor, { first });
    const auto soundData = [&processor] { return dynamic_cast<juce::SamplerSoundLog&> (*processor.synth.getSound (0)).sampleData.get(); };
    const auto* const firstMemory = soundData();

    // The first set lives until the second is in place; the load after takes its memory.
    for (const auto& list : { second, first })
    {
        processor.properties.Set ("filenames", list);
        processor.ReloadFiles (true);
    }

    EXPECT_EQ (soundData(), firstMemory);
    EXPECT_NEAR (MeasureFrequency (soundData()->getReadPointer (0), 40000, 48000.0), 220.0, 1.0);
    EXPECT_EQ (soundData()->getNumSamples(), 48004);
}
