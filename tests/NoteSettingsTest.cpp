/*
 * Checks how the processor turns its host parameters into the settings of its loaded sampler
 * sound. The fixture writes a tone file, names it in the processor's "filenames" property and
 * reloads, so each test starts with one sound. Tests then set parameters and call updateADSR,
 * which copies them into that sound, and read the result back through Sound(). A last test runs
 * updateADSR with no sound loaded at all.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

namespace
{
    class NoteSettings : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto file = WriteTone (folder.file ("tone.wav"), {});
            processor.properties.Set ("filenames", file.getFullPathName());
            processor.ReloadFiles (true);
            // A fatal failure here skips the test body, so no test reads a sound that failed to
            // load.
            ASSERT_EQ (processor.synth.getNumSounds(), 1);
        }

        juce::SamplerSoundLog& Sound()
        {
            // The fixture's only sound; tests read it after updateADSR, which is what writes the
            // settings into it.
            return *dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (0).get());
        }

        TemporaryFolder folder;
        KorvaleZizozeVizuzuAudioProcessor processor;
    };
} // namespace

TEST_F (NoteSettings, DefaultsGiveTheDocumentedSettings)
{
    // With the random spread at zero the decay is exactly its parameter's, so both decay checks
    // below can compare with 0.36.
    SetParameter (*processor.rndDecayParam, 0.0f);
    processor.updateADSR();

    const auto& sound = Sound();
    EXPECT_EQ (sound.envelopeRate, 96000.0f); // not prepared yet: the remembered rate
    EXPECT_FLOAT_EQ (sound.volumeGain, 9.929103f);
    EXPECT_EQ (sound.pan, 0.0f);
    EXPECT_EQ (sound.curveMode, 0);
    EXPECT_FLOAT_EQ (sound.envelopeParameters.attack, 0.15f);
    EXPECT_FLOAT_EQ (sound.envelopeParameters.decay, 0.36f);
    EXPECT_EQ (sound.envelopeParameters.sustain, 0.0f);
    EXPECT_FLOAT_EQ (sound.envelopeParameters.release, 0.16f);
    EXPECT_EQ (sound.probability, 1.0f);
    EXPECT_FLOAT_EQ (sound.velocityToStart, 0.35f);
    EXPECT_FLOAT_EQ (sound.velocityToProbability, 0.5f);
    EXPECT_FALSE (sound.startRangeOneSecond);
    EXPECT_FLOAT_EQ (processor.adsrParams.decay, 0.36f);
}

TEST_F (NoteSettings, MapsParametersToSettings)
{
    // Each case sets one normalised parameter and reads one field back. The curve cases expect 1/9
    // to give mode 1 and 0.3 to give mode 3: 0.3 × 9 = 2.7, so the value is rounded, not
    // truncated.
    const struct
    {
        juce::AudioProcessorParameter* parameter;
        float value;
        std::function<float (const juce::SamplerSoundLog&)> read;
        float expected;
    } cases[] {
        { processor.volumeParam, 1.0f, [] (auto& s) { return s.volumeGain; }, 79.43282f },
        { processor.volumeParam, 0.0f, [] (auto& s) { return s.volumeGain; }, 0.0f },
        { processor.panParam, 0.0f, [] (auto& s) { return s.pan; }, -1.0f },
        { processor.panParam, 1.0f, [] (auto& s) { return s.pan; }, 1.0f },
        { processor.attackParam, 0.0f, [] (auto& s) { return s.envelopeParameters.attack; }, 0.001f },
        { processor.sustainParam, 0.7f, [] (auto& s) { return s.envelopeParameters.sustain; }, 0.7f },
        { processor.curveParam, 1.0f / 9.0f, [] (auto& s) { return (float) s.curveMode; }, 1.0f },
        { processor.curveParam, 0.3f, [] (auto& s) { return (float) s.curveMode; }, 3.0f },
        { processor.rndPitchParam, 0.4f, [] (auto& s) { return s.randomPitch; }, 0.4f },
        { processor.vel2VolParam, 0.8f, [] (auto& s) { return s.velocityToVolume; }, 0.8f },
        { processor.probabilityParam, 0.2f, [] (auto& s) { return s.probability; }, 0.2f },
        { processor.msecParam, 1.0f, [] (auto& s) { return s.startRangeOneSecond ? 1.0f : 0.0f; }, 1.0f },
    };

    for (const auto& c : cases)
    {
        // Restoring each parameter afterwards keeps the cases independent, since all of them share
        // one processor and one sound.
        const auto previous = c.parameter->getValue();
        SetParameter (*c.parameter, c.value);
        processor.updateADSR();
        EXPECT_NEAR (c.read (Sound()), c.expected, 1e-4f) << c.parameter->getName (100);
        SetParameter (*c.parameter, previous);
    }
}

TEST_F (NoteSettings, RandomSpreadScalesDecayAndReleaseTogether)
{
    SetParameter (*processor.decayParam, 1.0f);
    SetParameter (*processor.releaseParam, 0.5f);
    // With the spread at full, every draw must keep the decay in [1, 3) seconds and the release at
    // a quarter of it.
    SetParameter (*processor.rndDecayParam, 1.0f);

    bool spread = false;
    for (int i = 0; i < 50; ++i)
    {
        processor.updateADSR();
        const auto& envelope = Sound().envelopeParameters;
        ASSERT_GE (envelope.decay, 1.0f);
        ASSERT_LT (envelope.decay, 3.0f);
        ASSERT_FLOAT_EQ (envelope.release, envelope.decay * 0.25f);
        // At least one of the 50 draws must lift the decay above 1.01, showing the draws really
        // vary it.
        spread = spread || envelope.decay > 1.01f;
    }
    EXPECT_TRUE (spread);
}

TEST_F (NoteSettings, UsesOnlyPlausibleSampleRates)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.updateADSR();
    EXPECT_EQ (Sound().envelopeRate, 48000.0f);

    // A rate of zero, and one of 2e10, must both be rejected, leaving the last accepted rate of
    // 48000 in the sound.
    processor.setRateAndBufferSizeDetails (0.0, 512);
    processor.updateADSR();
    EXPECT_EQ (Sound().envelopeRate, 48000.0f);

    processor.setRateAndBufferSizeDetails (2.0e10, 512);
    processor.updateADSR();
    EXPECT_EQ (Sound().envelopeRate, 48000.0f);
}

TEST (NoteSettingsWithoutSounds, OnlyTheEnvelopeTimesChange)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    SetParameter (*processor.sustainParam, 0.25f);
    processor.updateADSR();
    EXPECT_EQ (processor.adsrParams.sustain, 0.25f);
    // The envelope parameters still update with no sound loaded, while the remembered sample rate
    // stays 96000.
    EXPECT_EQ (processor.sampleRateMemo.load(), 96000.0);
}
