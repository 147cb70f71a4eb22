#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;
using juce::CurveEnvelope;

namespace
{
    // "Atan" reads its curve from a table: the rendered value may be one float step off.
    float AllowedDifference (int curveMode, float reference)
    {
        return curveMode == 2 ? std::nextafter (std::abs (reference), 2.0f) - std::abs (reference) : 0.0f;
    }

    /** Runs an envelope both ways through every stage, in stretches of varying length. */
    void ExpectRenderMatchesSampleBySample (int mode, const juce::ADSR::Parameters& parameters)
    {
        CurveEnvelope optimised, reference;
        for (auto* envelope : { &optimised, &reference })
        {
            envelope->setParameters (48000.0, parameters, mode);
            envelope->noteOn();
        }

        const int stretches[] { 1, 7, 64, 300, 1000, 3 };
        std::vector<float> rendered;
        int rendering = 0;

        for (int round = 0; round < 200; ++round)
        {
            if (round == 120)
            {
                optimised.noteOff();
                reference.noteOff();
            }

            const auto length = stretches[round % 6];
            rendered.resize ((size_t) length);
            optimised.render (rendered.data(), length);

            for (int i = 0; i < length; ++i, ++rendering)
            {
                const auto expected = reference.getNextSample();
                ASSERT_NEAR (rendered[(size_t) i], expected, AllowedDifference (mode, expected))
                    << "mode " << mode << ", sample " << rendering;
            }

            ASSERT_EQ (optimised.getState(), reference.getState());
            ASSERT_EQ (optimised.getLevel(), reference.getLevel());
        }
    }
} // namespace

TEST (OptimisedRendering, EnvelopeStretchesEqualSampleBySampleSteps)
{
    const juce::ADSR::Parameters cases[] {
        { 0.15f, 0.36f, 0.0f, 0.16f },
        { 0.3f, 0.01f, 0.6f, 0.02f },
        { 0.001f, 0.001f, 1.0f, 0.001f },
        { 0.0f, 0.05f, 0.3f, 0.0f },
        { 0.0f, 0.0f, 0.4f, 0.05f },
    };

    for (const auto mode : { 0, 1, 2, 3, 9, -1 })
        for (const auto& parameters : cases)
            ExpectRenderMatchesSampleBySample (mode, parameters);
}

TEST (OptimisedRendering, VoiceOutputEqualsAPlainPerSampleRendering)
{
    TemporaryFolder folder;

    for (const auto channels : { 1, 2 })
    {
        for (const auto mode : { 0, 1, 2 })
        {
            for (const auto outputChannels : { 2, 1 })
            {
                const auto file = WriteTone (folder.file ("tone.wav"), { 44100.0, channels, 3.0, 330.0, 0.5f });
                KorvaleZizozeVizuzuAudioProcessor processor;
                SetParameter (*processor.curveParam, (float) mode / 9.0f);
                SetParameter (*processor.sustainParam, 0.4f);
                SetParameter (*processor.decayParam, 0.3f);
                SetParameter (*processor.releaseParam, 0.5f);
                PrepareWithFiles (processor, { file.getFullPathName() });

                processor.synth.noteOn (1, 67, 0.8f);
                const juce::SamplerVoiceLog* voice = nullptr;
                for (int i = 0; i < processor.synth.getNumVoices() && voice == nullptr; ++i)
                    if (processor.synth.getVoice (i)->isVoiceActive())
                        voice = dynamic_cast<juce::SamplerVoiceLog*> (processor.synth.getVoice (i));
                ASSERT_NE (voice, nullptr);

                // The plain rendering: one envelope step, one interpolation and one pan per sample.
                auto envelope = voice->getEnvelope();
                auto position = voice->getReadPosition();
                const auto& sound = *dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (0).get());
                const auto* inLeft = sound.sampleData->getReadPointer (0);
                const auto* inRight = sound.sampleData->getReadPointer (channels - 1);
                const auto noteOffAt = 48000;
                const auto length = 100000; // past the sample's end
                std::vector<float> expected[2];

                for (int i = 0; i < length && position <= sound.length; ++i)
                {
                    if (i == noteOffAt)
                        envelope.noteOff();

                    const auto index = (int) position;
                    const auto alpha = (float) (position - index);
                    auto left = inLeft[index] * (1.0f - alpha) + inLeft[index + 1] * alpha;
                    auto right = inRight[index] * (1.0f - alpha) + inRight[index + 1] * alpha;
                    const auto e = envelope.getNextSample();
                    left *= voice->getLeftGain() * e;
                    right *= voice->getRightGain() * e;

                    if (outputChannels == 2)
                    {
                        expected[0].push_back (left);
                        expected[1].push_back (right);
                    }
                    else
                    {
                        expected[0].push_back ((left + right) * 0.5f);
                    }

                    position += voice->getPitchRatio();
                }

                juce::AudioBuffer<float> output (outputChannels, length);
                output.clear();
                for (int start = 0; start < length; start += 500)
                {
                    if (start == noteOffAt)
                        processor.synth.noteOff (1, 67, 0.0f, true);

                    juce::MidiBuffer none;
                    processor.synth.renderNextBlock (output, none, start, 500);
                }

                const auto tolerance = AllowedDifference (mode, 1.0f) * voice->getLeftGain();
                const auto rendered = expected[0].size();
                ASSERT_LT (rendered, (size_t) length);

                for (int channel = 0; channel < outputChannels; ++channel)
                {
                    for (size_t i = 0; i < rendered; ++i)
                        ASSERT_NEAR (output.getSample (channel, (int) i), expected[channel][i], tolerance)
                            << "mode " << mode << ", output channel " << channel << " of " << outputChannels << ", sample " << i;

                    for (auto i = (int) rendered; i < length; ++i)
                        ASSERT_EQ (output.getSample (channel, i), 0.0f) << "mode " << mode << ", sample " << i << " after the end";
                }
            }
        }
    }
}
