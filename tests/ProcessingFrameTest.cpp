/*
 * Tests the processing frame of AudioProcessorKorvale through RecordingProcessor, a subclass whose
 * hooks only log what they see. PreCalculate records how many samples had passed when it ran, and
 * ProcessPerBuffer records each call's length and position. ProcessPerSample stores its input and
 * adds a fixed offset per side. Because those offsets stand out in the output buffer, tests can
 * tell that processBlock wrote each sample back. ProcessSilence feeds a cleared buffer of any
 * size, so tests control block lengths and count samples.
 */
#include "framework/AudioProcessorKorvale.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** A minimal processor on the frame's default block path that records what the frame does. */
    class RecordingProcessor : public juce::AudioProcessorKorvale
    {
    public:
        explicit RecordingProcessor (const juce::AudioChannelSet& layout = juce::AudioChannelSet::stereo())
            : AudioProcessorKorvale (BusesProperties()
                                         .withInput ("Input", layout, true)
                                         .withOutput ("Output", layout, true))
        {
        }

        // Stores the per-sample count at the moment of the call, so the vector reads as the sample
        // positions where the frame triggered a recalculation.
        void PreCalculate() override { preCalculatedAt.push_back (perSampleCalls); }

        juce::StereoSample ProcessPerSample (juce::StereoSample input) override
        {
            ++perSampleCalls;
            inputs.push_back (input);
            // Distinct offsets of 1000 and 2000 show in the output which side a value came from,
            // and that it was written back.
            return { input.left + 1000.0f, input.right + 2000.0f };
        }

        void ProcessPerBuffer (juce::AudioBuffer<float>&, int processingLength) override
        {
            // The per-sample count at this point shows whether ProcessPerBuffer ran before or
            // after the block's samples.
            bufferCalls.push_back ({ processingLength, perSampleCalls });
        }

        const juce::String getName() const override { return "Recording"; }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }

        struct BufferCall
        {
            int processingLength;
            int64_t perSampleCallsBefore;
        };

        int64_t perSampleCalls = 0;
        std::vector<int64_t> preCalculatedAt;
        std::vector<BufferCall> bufferCalls;
        std::vector<juce::StereoSample> inputs;
    };

    void ProcessSilence (RecordingProcessor& processor, int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
} // namespace

TEST (ProcessingFrame, PacesPreCalculateEvery262143Samples)
{
    RecordingProcessor processor;
    processor.inputs.reserve (600000);

    // This is 600 blocks of 1000 samples. The expected calls at 0, 262143 and 524286 fall inside
    // blocks, so PreCalculate is paced by a sample count running across block boundaries, not once
    // per block.
    for (int block = 0; block < 600000 / 1000; ++block)
        ProcessSilence (processor, 2, 1000);

    EXPECT_EQ (processor.preCalculatedAt, (std::vector<int64_t> { 0, 262143, 524286 }));
    EXPECT_EQ (processor.samplesProcessed.load(), 600000);

    // prepareToPlay resets samplesProcessed to zero, so the next block triggers PreCalculate at
    // once. It is recorded at 600000, the per-sample count at that moment.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.samplesProcessed.load(), 0);
    ProcessSilence (processor, 2, 10);
    EXPECT_EQ (processor.preCalculatedAt.back(), 600000);
}

TEST (ProcessingFrame, LimitsStereoAndMonoInput)
{
    RecordingProcessor stereo;
    juce::AudioBuffer<float> buffer (2, 2);
    buffer.setSample (0, 0, -25.0f);
    buffer.setSample (1, 0, -25.0f);
    buffer.setSample (0, 1, 30.0f);
    buffer.setSample (1, 1, 30.0f);
    juce::MidiBuffer midi;
    stereo.processBlock (buffer, midi);

    ASSERT_EQ (stereo.inputs.size(), 2u);
    EXPECT_EQ (stereo.inputs[0].left, -25.0f);
    EXPECT_EQ (stereo.inputs[0].right, -20.0f);
    EXPECT_EQ (stereo.inputs[1].left, 20.0f);
    EXPECT_EQ (stereo.inputs[1].right, 20.0f);
    // The output is the limited input plus the offsets: −25 + 1000 = 975 on the left and −20 +
    // 2000 = 1980 on the right.
    EXPECT_EQ (buffer.getSample (0, 0), 975.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 1980.0f);

    RecordingProcessor mono (juce::AudioChannelSet::mono());
    juce::AudioBuffer<float> monoBuffer (1, 1);
    monoBuffer.setSample (0, 0, -40.0f);
    mono.processBlock (monoBuffer, midi);

    ASSERT_EQ (mono.inputs.size(), 1u);
    EXPECT_EQ (mono.inputs[0].left, -30.0f);
    EXPECT_EQ (mono.inputs[0].right, -30.0f);
    // A mono input feeds both sides of the stereo sample after limiting −40 to −30. Only channel 0
    // exists, so its output is −30 + 1000 = 970.
    EXPECT_EQ (monoBuffer.getSample (0, 0), 970.0f);
}

TEST (ProcessingFrame, CallsProcessPerBufferOnceBeforeTheBlocksSamples)
{
    RecordingProcessor processor;
    ProcessSilence (processor, 2, 64);
    // A zero-length block still produces a ProcessPerBuffer call, with length 0.
    ProcessSilence (processor, 2, 0);
    ProcessSilence (processor, 2, 32);

    ASSERT_EQ (processor.bufferCalls.size(), 3u);
    EXPECT_EQ (processor.bufferCalls[0].processingLength, 64);
    EXPECT_EQ (processor.bufferCalls[0].perSampleCallsBefore, 0);
    EXPECT_EQ (processor.bufferCalls[1].processingLength, 0);
    // The third call sees 64 per-sample calls before it: all from the 64-sample block and none
    // from the empty one.
    EXPECT_EQ (processor.bufferCalls[2].perSampleCallsBefore, 64);
    // With no oversampling factor set, no oversampler exists and no latency is reported.
    EXPECT_EQ (processor.oversampler, nullptr);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessingFrame, ClearsOutputChannelsWithoutInput)
{
    RecordingProcessor processor;
    // A mono input with a stereo output makes buffer channel 1 an output that has no input.
    processor.enableAllBuses();
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));

    juce::AudioBuffer<float> buffer (2, 4);
    // Channel 1 is filled as well, so the test can see whether the frame clears it before reading
    // the input.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 4; ++i)
            buffer.setSample (channel, i, 0.5f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.inputs[0].left, 0.5f);
    EXPECT_EQ (processor.inputs[0].right, 0.0f); // channel 1 was cleared before processing
}

TEST (ProcessingFrame, SplitsBlocksLongerThanTheScratchCapacity)
{
    RecordingProcessor processor;
    // One block 1000 samples longer than scratchCapacity is split into a full-capacity piece and a
    // 1000-sample remainder, each with its own ProcessPerBuffer call, while every sample is still
    // processed once.
    const auto longBlock = juce::AudioProcessorKorvale::scratchCapacity + 1000;
    processor.inputs.reserve ((size_t) longBlock);
    ProcessSilence (processor, 2, longBlock);

    EXPECT_EQ (processor.perSampleCalls, longBlock);
    ASSERT_EQ (processor.bufferCalls.size(), 2u);
    EXPECT_EQ (processor.bufferCalls[0].processingLength, juce::AudioProcessorKorvale::scratchCapacity);
    EXPECT_EQ (processor.bufferCalls[1].processingLength, 1000);
}

TEST (ProcessingFrame, OversamplesWhenTheFactorIsAboveOne)
{
    RecordingProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // The factor is raised after prepareToPlay; the oversampler still exists once the block has
    // run.
    processor.oversamplingFactor = 2;
    ProcessSilence (processor, 2, 256);

    ASSERT_NE (processor.oversampler, nullptr);
    EXPECT_EQ (processor.appliedOversamplingFactor, 2.0f);
    // Factor 2 doubles the rate: 256 input samples become 512 ProcessPerSample calls and one
    // ProcessPerBuffer call of length 512.
    EXPECT_EQ (processor.perSampleCalls, 512);
    EXPECT_EQ (processor.bufferCalls[0].processingLength, 512);
    EXPECT_GT (processor.getLatencySamples(), 0);

    // Longer than the oversampler was prepared for: processed in prepared-size pieces.
    ProcessSilence (processor, 2, 600);
    // 600 samples at factor 2 add 1200 per-sample calls to the first 512, however the block is
    // cut.
    EXPECT_EQ (processor.perSampleCalls, 512 + 1200);
}

TEST (ProcessingFrame, OversamplerFollowsALongerBlockSize)
{
    RecordingProcessor processor;
    processor.oversamplingFactor = 2;
    // Unlike the test above, the factor is set before prepareToPlay.
    processor.prepareToPlay (48000.0, 256);
    ProcessSilence (processor, 2, 256);

    // Preparing again at 4096 samples must let the next 4096-sample block pass as one stretch of
    // 8192.
    processor.prepareToPlay (48000.0, 4096);
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // One stretch, through an oversampler built for it: the constant offsets come out whole.
    EXPECT_EQ (processor.bufferCalls.back().processingLength, 8192);
    // The offsets pass through the oversampler's filtering on the way back, so they are checked
    // within a tolerance rather than exactly.
    EXPECT_NEAR (buffer.getSample (0, 4095), 1000.0f, 1.0f);
    EXPECT_NEAR (buffer.getSample (1, 4095), 2000.0f, 2.0f);
}
