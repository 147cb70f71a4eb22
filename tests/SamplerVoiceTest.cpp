/*
 * Drives the processor's synth with single notes from a generated tone file to check how a voice
 * turns note, velocity and parameters into pitch, gain, pan, start position, length and voice
 * lifetime. The fixture writes the tone into a temporary folder and, before loading, zeroes the
 * random, attack, velocity-to-start and velocity-to-probability settings and sets sustain to full.
 * Each test then changes only the parameters it checks. A voice is inspected either directly, as
 * the first active voice after a noteOn, or by rendering blocks and measuring the output.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace
{
    /** A processor with one tone loaded and every random amount at zero, so that
        a note's pitch, level, pan and start follow from its settings alone. */
    class SamplerVoice : public ::testing::Test
    {
    protected:
        // The parameters are set before PrepareWithFiles, and exactly one sound must result; a
        // failing ASSERT here returns only from Load, so the calling test carries on.
        void Load (const Tone& tone, const juce::String& extension = ".wav")
        {
            const auto file = WriteTone (folder.file ("tone" + extension), tone);
            SetParameter (*processor.rndDecayParam, 0.0f);
            SetParameter (*processor.attackParam, 0.0f);
            SetParameter (*processor.sustainParam, 1.0f);
            SetParameter (*processor.vel2OffsParam, 0.0f);
            SetParameter (*processor.vel2ProbParam, 0.0f);
            PrepareWithFiles (processor, { file.getFullPathName() });
            ASSERT_EQ (processor.synth.getNumSounds(), 1);
        }

        // Calls updateADSR before noteOn, and stops all voices without a tail so that any active
        // voice found afterwards is this note's; null means no voice started.
        juce::SamplerVoiceLog* StartNote (int note, float velocity)
        {
            processor.updateADSR();
            processor.synth.allNotesOff (0, false);
            processor.synth.noteOn (1, note, velocity);
            return ActiveVoice();
        }

        // Returns the active voice with the lowest index, which is the note's voice when only one
        // note plays.
        juce::SamplerVoiceLog* ActiveVoice()
        {
            for (int i = 0; i < processor.synth.getNumVoices(); ++i)
                if (processor.synth.getVoice (i)->isVoiceActive())
                    return dynamic_cast<juce::SamplerVoiceLog*> (processor.synth.getVoice (i));

            return nullptr;
        }

        int ActiveVoices()
        {
            int active = 0;
            for (int i = 0; i < processor.synth.getNumVoices(); ++i)
                active += processor.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
            return active;
        }

        // Stops all voices first so that only this note sounds, then renders it from sample 0.
        juce::AudioBuffer<float> RenderNote (int note, float velocity, int numSamples, int numChannels = 2)
        {
            processor.synth.allNotesOff (0, false);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
            return Render (processor, midi, numSamples, 512, numChannels);
        }

        // The gain of a note at velocity 0.5 with "volume" at its default and no
        // velocity-to-volume: 0.5 cubed times the default volume gain.
        static constexpr float defaultGain = 0.125f * 9.929103f;

        TemporaryFolder folder;
        KorvaleZizozeVizuzuAudioProcessor processor;
    };
} // namespace

TEST_F (SamplerVoice, PlaysAtThePitchOfTheNoteAgainstItsRoot)
{
    const struct
    {
        double fileRate;
        int note;
        double expected;
    } cases[] {
        { 48000.0, 60, 440.0 },
        { 48000.0, 72, 880.0 },
        { 44100.0, 60, 440.0 },
        { 96000.0, 48, 220.0 },
    };

    // Note 60 reproduces the tone's 440 Hz, and each octave doubles or halves it, whatever the
    // file's rate: note 72 gives 880 Hz and note 48 gives 220 Hz.
    for (const auto& c : cases)
    {
        Load ({ c.fileRate, 1, 1.0, 440.0, 0.5f });
        const auto output = RenderNote (c.note, 0.5f, 24000);
        // Measures 10000 samples from sample 2000 onward, past the note's start.
        EXPECT_NEAR (MeasureFrequency (output.getReadPointer (0, 2000), 10000, 48000.0), c.expected, 1.0)
            << "note " << c.note << " from a file at " << c.fileRate;
    }
}

TEST_F (SamplerVoice, SkipsNotesByProbability)
{
    Load ({});

    // With probability 0 and full velocity dependence, only full velocity plays.
    SetParameter (*processor.probabilityParam, 0.0f);
    SetParameter (*processor.vel2ProbParam, 1.0f);
    EXPECT_NE (StartNote (60, 1.0f), nullptr);   // 1 - v = 0 is within a probability of 0
    EXPECT_EQ (StartNote (60, 0.99f), nullptr);

    SetParameter (*processor.probabilityParam, 1.0f);
    SetParameter (*processor.vel2ProbParam, 0.0f);
    // At probability 1 every note plays, checked 50 times at a low velocity.
    for (int i = 0; i < 50; ++i)
        ASSERT_NE (StartNote (60, 0.1f), nullptr);

    SetParameter (*processor.probabilityParam, 0.5f);
    // At 0.5, about 200 of the 400 notes should play; the 140..260 bounds leave room for chance.
    int played = 0;
    for (int i = 0; i < 400; ++i)
        played += StartNote (60, 0.5f) != nullptr ? 1 : 0;
    EXPECT_GT (played, 140);
    EXPECT_LT (played, 260);

    // A skipped note leaves the voice free at once and makes no sound.
    SetParameter (*processor.probabilityParam, 0.0f);
    const auto output = RenderNote (60, 0.5f, 512);
    EXPECT_EQ (ActiveVoices(), 0);
    EXPECT_EQ (PeakLevel (output, 0), 0.0f);
}

TEST_F (SamplerVoice, PansWithConstantPower)
{
    Load ({});

    const struct
    {
        float pan;
        float left;
        float right;
    } cases[] {
        { 0.0f, defaultGain, 0.0f },
        { 0.5f, defaultGain * std::sqrt (0.5f), defaultGain * std::sqrt (0.5f) },
        { 1.0f, 0.0f, defaultGain },
    };

    // Pan 0 is fully left and pan 1 fully right, while 0.5 gives each side sqrt(0.5) of the gain,
    // so left² + right² always equals defaultGain².
    for (const auto& c : cases)
    {
        SetParameter (*processor.panParam, c.pan);
        const auto* voice = StartNote (60, 0.5f);
        ASSERT_NE (voice, nullptr);
        EXPECT_NEAR (voice->getLeftGain(), c.left, 1e-5f) << c.pan;
        EXPECT_NEAR (voice->getRightGain(), c.right, 1e-5f) << c.pan;

        const auto output = RenderNote (60, 0.5f, 4800);
        // The rendered peak of each side should be 0.5 times that side's gain, within 0.01.
        EXPECT_NEAR (PeakLevel (output, 0), 0.5f * c.left, 0.01f) << c.pan;
        EXPECT_NEAR (PeakLevel (output, 1), 0.5f * c.right, 0.01f) << c.pan;
    }
}

TEST_F (SamplerVoice, TakesItsLevelFromVelocityAsSet)
{
    Load ({});
    // Panned fully left, so the left gain carries the whole gain.
    SetParameter (*processor.panParam, 0.0f);

    const struct
    {
        float velocityToVolume;
        float velocity;
        float gain;
    } cases[] {
        { 0.0f, 1.0f, defaultGain },
        { 0.0f, 0.1f, defaultGain },
        { 1.0f, 1.0f, 8.0f * defaultGain },
        { 1.0f, 0.25f, 0.125f * defaultGain },
        { 0.5f, 1.0f, 0.421875f * 8.0f * defaultGain },
    };

    // These cases fit a gain of volume·x³ with x = 0.5 + amount·(velocity − 0.5): amount 1 at
    // velocity 0.25 gives 0.25³/0.5³ = 0.125 of defaultGain, and amount 0.5 at velocity 1 gives x
    // = 0.75.
    for (const auto& c : cases)
    {
        SetParameter (*processor.vel2VolParam, c.velocityToVolume);
        EXPECT_NEAR (StartNote (60, c.velocity)->getLeftGain(), c.gain, 1e-4f) << c.velocityToVolume << " " << c.velocity;
    }
}

TEST_F (SamplerVoice, StartsFurtherIntoTheSampleForSofterNotes)
{
    Load ({ 48000.0, 1, 2.0, 440.0, 0.5f });
    // Two seconds at 48 kHz is 96000 frames, plus 4; the expected start positions below are
    // fractions of this length.
    const auto frames = 96000.0 + 4.0;

    const struct
    {
        float velocityToStart;
        bool oneSecond;
        float velocity;
        double expected;
    } cases[] {
        { 0.0f, false, 0.2f, 0.0 },
        { 0.00009f, false, 0.2f, 0.0 },
        { 1.0f, false, 1.0f, 0.0 },
        { 1.0f, false, 0.5f, (1.0 - std::pow (0.525, 3.0)) * frames },
        { 0.5f, false, 0.5f, (1.0 - std::pow (0.525, 0.75)) * frames },
        { 1.0f, true, 0.5f, (1.0 - std::pow (0.525, 3.0)) * 48000.0 },
        { 1.0f, false, 0.0f, frames - 2.0 },
    };

    // With amount 1 and velocity 0.5, the start is (1 − 0.525³) of the frames, and amount 0.5 uses
    // the power 0.75 in place of 3. A near-zero amount or full velocity starts at 0, the
    // one-second setting measures against 48000 frames, and velocity 0 stops 2 frames short of the
    // end.
    for (const auto& c : cases)
    {
        SetParameter (*processor.vel2OffsParam, c.velocityToStart);
        // At 1 the start is taken within one second of audio; at 0 the parameter reads Off and the
        // whole sample is used.
        SetParameter (*processor.msecParam, c.oneSecond ? 1.0f : 0.0f);
        const auto* voice = StartNote (60, c.velocity);
        ASSERT_NE (voice, nullptr);
        EXPECT_NEAR (voice->getReadPosition(), c.expected, 0.05) << c.velocityToStart << " " << c.velocity;
    }
}

TEST_F (SamplerVoice, SoftNoteStartingPastAShortSamplesEndEndsAtOnce)
{
    // A quarter-second tone with full velocity-to-start and the one-second span, so a soft note's
    // start lands past the sample's end.
    Load ({ 48000.0, 1, 0.25, 440.0, 0.5f });
    SetParameter (*processor.vel2OffsParam, 1.0f);
    SetParameter (*processor.msecParam, 1.0f);

    const auto output = RenderNote (60, 0.05f, 512);
    EXPECT_EQ (ActiveVoices(), 0);
    // Only sample 0 may hold output; from sample 1 onward the block must be silent.
    EXPECT_EQ (output.getMagnitude (0, 1, 511), 0.0f);
}

TEST_F (SamplerVoice, MixesChannelsForTheOutputLayout)
{
    Load ({ 48000.0, 1, 0.5, 440.0, 0.5f });
    SetParameter (*processor.panParam, 0.5f);
    // A mono file centred on a stereo output: each side gets sqrt(0.5) of the gain.
    const auto monoOnStereo = RenderNote (60, 0.5f, 4800, 2);
    EXPECT_NEAR (PeakLevel (monoOnStereo, 0), 0.5f * defaultGain * std::sqrt (0.5f), 0.01f);
    EXPECT_NEAR (PeakLevel (monoOnStereo, 1), 0.5f * defaultGain * std::sqrt (0.5f), 0.01f);

    // A stereo file panned fully left and rendered to a single output channel.
    Load ({ 48000.0, 2, 0.5, 440.0, 0.5f });
    SetParameter (*processor.panParam, 0.0f);
    const auto stereoOnMono = RenderNote (60, 0.5f, 4800, 1);
    EXPECT_NEAR (PeakLevel (stereoOnMono, 0), 0.5f * 0.5f * defaultGain, 0.01f); // the average of both sides
}

TEST_F (SamplerVoice, NoteEndsWithinTheBlockWhereTheSampleEnds)
{
    Load ({ 48000.0, 1, 0.01, 440.0, 0.5f }); // 480 frames
    const auto output = RenderNote (60, 0.5f, 1024);
    EXPECT_EQ (ActiveVoices(), 0);
    // The first 480 samples carry the tone and everything from 481 on is silent; sample 480 is not
    // checked.
    EXPECT_GT (output.getMagnitude (0, 0, 480), 0.1f);
    EXPECT_EQ (output.getMagnitude (0, 481, 1024 - 481), 0.0f);
}

TEST_F (SamplerVoice, NoteOffReleasesButKeepsTheVoiceUntilTheSampleEnds)
{
    Load ({ 48000.0, 1, 1.0, 440.0, 0.5f });
    SetParameter (*processor.releaseParam, 0.0f);
    auto* voice = StartNote (60, 0.5f);
    // With a tail allowed, the envelope enters release, yet the voice stays active even with a
    // release time of 0.
    processor.synth.noteOff (1, 60, 0.0f, true);
    EXPECT_EQ (voice->getEnvelope().getState(), juce::CurveEnvelope::release);
    EXPECT_TRUE (voice->isVoiceActive());
}

// A falling envelope frees its voice once its output stays below -120 dB: within the
// release (or decay) time, not after the sample's 10 s. "Log" falls by its factor
// per sample to 1e-6 (about 14 time constants), "1/x" and "Atan" fall linearly to 0.
TEST_F (SamplerVoice, FallingNoteFreesItsVoiceOnceSilent)
{
    Load ({ 48000.0, 1, 10.0, 440.0, 0.5f });
    const auto tenthOfASecond = std::sqrt (0.1f); // the times' parameters are squared

    const struct
    {
        int mode;
        bool released;  // else a decay toward a sustain of 0
    } cases[] {
        { 0, true }, { 1, true }, { 2, true },
        { 0, false }, { 1, false }, { 2, false },
    };

    for (const auto& c : cases)
    {
        // Mode m is chosen by setting m/9, since the curve parameter's 10 steps span 0..1.
        SetParameter (*processor.curveParam, (float) c.mode / 9.0f);
        SetParameter (*processor.releaseParam, tenthOfASecond);
        SetParameter (*processor.decayParam, c.released ? 0.0f : tenthOfASecond);
        SetParameter (*processor.sustainParam, c.released ? 1.0f : 0.0f);
        const auto* voice = StartNote (60, 0.5f);
        ASSERT_NE (voice, nullptr);

        const auto& envelope = voice->getEnvelope();
        const auto rate = c.released ? envelope.getReleaseRate() : envelope.getDecayRate();
        // Log multiplies by the rate each sample, so reaching 1e-6 takes ln(1e-6)/ln(rate) samples
        // (a rate of 0.9997 gives about 46000); the linear modes drop by the rate each sample and
        // take 1/rate.
        const auto fallingSamples = c.mode == 0 ? std::log (1.0e-6) / std::log ((double) rate) : 1.0 / (double) rate;
        // Keeps the predicted fall well below the 480000-sample cap, so the cap is never what ends
        // the loop.
        ASSERT_LT (fallingSamples, 3.0 * 48000.0);

        constexpr int block = 512;
        juce::AudioBuffer<float> output (2, block);
        juce::MidiBuffer none;
        int fallingFor = 0;

        if (c.released)
        {
            processor.synth.renderNextBlock (output, none, 0, block); // to the sustain
            processor.synth.noteOff (1, 60, 0.0f, true);
        }

        // Renders until the voice frees itself, capped at 10 s of samples at 48 kHz.
        while (voice->isVoiceActive() && fallingFor < 480000)
        {
            processor.synth.renderNextBlock (output, none, 0, block);
            fallingFor += block;
        }

        EXPECT_GT (fallingFor, 0.9 * fallingSamples) << "mode " << c.mode << (c.released ? ", release" : ", decay");
        // The fall must last at least 90% of the prediction and at most two blocks longer, because
        // activity is only checked between blocks.
        EXPECT_LT (fallingFor, fallingSamples + 2 * block) << "mode " << c.mode << (c.released ? ", release" : ", decay");
    }
}

TEST_F (SamplerVoice, SustainedNoteKeepsItsVoice)
{
    Load ({ 48000.0, 1, 10.0, 440.0, 0.5f });

    for (const auto mode : { 0, 1, 2 })
    {
        SetParameter (*processor.curveParam, (float) mode / 9.0f);
        SetParameter (*processor.sustainParam, 0.001f); // -60 dB in "Log"
        SetParameter (*processor.decayParam, 0.1f);
        const auto* voice = StartNote (60, 0.5f);
        ASSERT_NE (voice, nullptr);

        // Five seconds, well past the decay, during which the sustain must keep the voice alive.
        Render (processor, {}, 5 * 48000);
        EXPECT_TRUE (voice->isVoiceActive()) << "mode " << mode;
    }
}

TEST_F (SamplerVoice, StealsVoicesBeyond128Notes)
{
    Load ({ 48000.0, 1, 1.0, 440.0, 0.5f });
    juce::MidiBuffer midi;
    // 140 note-ons one sample apart: the first 128 use notes 0 to 127 on channel 1, and the last
    // 12 go to channel 2.
    for (int i = 0; i < 140; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1 + i / 128, i % 128, 0.5f), i);

    Render (processor, midi, 256);
    // There are only 128 voices, so the extra 12 notes take over voices and the count stays at
    // 128.
    EXPECT_EQ (ActiveVoices(), 128);
}

TEST_F (SamplerVoice, SoundWithoutDataIsNeverPlayed)
{
    // A zero-length file still loads as one sound, but it must start no voice and make no sound.
    Load ({ 48000.0, 1, 0.0, 440.0, 0.5f });
    EXPECT_EQ (StartNote (60, 1.0f), nullptr);
    EXPECT_EQ (PeakLevel (RenderNote (60, 1.0f, 512), 0), 0.0f);
}
