/*
 * Checks that the envelope and sampler voice, which render in stretches, give what plain
 * per-sample rendering gives. Envelope tests drive one CurveEnvelope through render and another
 * through getNextSample, or compare with ExactEnvelope, the stages computed from their
 * definitions, over stretches of uneven length with the note-off inside one. Voice tests render
 * through the processor's synthesiser and rebuild the expected output sample by sample by hand,
 * with ReferenceVoice, or with JUCE's plain Synthesiser holding the same voices. Only the
 * arctangent curve (mode 2) and rounding against the exact stages earn a nonzero tolerance.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;
using juce::CurveEnvelope;

namespace
{
    /** Starts a note on the processor's synthesiser, and returns the voice that plays it. */
    const juce::SamplerVoiceLog* StartedVoice (KorvaleZizozeVizuzuAudioProcessor& processor, int note)
    {
        processor.synth.noteOn (1, note, 0.8f);

        // Each caller uses a fresh processor, so the first active voice is the one this note
        // started; nullptr if it started none.
        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            if (processor.synth.getVoice (i)->isVoiceActive())
                return dynamic_cast<juce::SamplerVoiceLog*> (processor.synth.getVoice (i));

        return nullptr;
    }

    // "Atan" approximates its curve on vectors, to within 2.5e-7.
    float AllowedDifference (int curveMode)
    {
        // Every other mode must match bit for bit.
        return curveMode == 2 ? 1.0e-6f : 0.0f;
    }

    /** Runs an envelope both ways through every stage, in stretches of varying length. */
    void ExpectRenderMatchesSampleBySample (int mode, const juce::ADSR::Parameters& parameters)
    {
        // Both envelopes get the same rate, parameters and mode and start together, so any
        // divergence comes from render alone.
        CurveEnvelope optimised, reference;
        for (auto* envelope : { &optimised, &reference })
        {
            envelope->setParameters (48000.0, parameters, mode);
            envelope->noteOn();
        }

        // One cycle of these six stretches covers 1375 samples, and mixes single samples with long
        // runs so every stage boundary is crossed at several offsets inside a stretch.
        const int stretches[] { 1, 7, 64, 300, 1000, 3 };
        std::vector<float> rendered;
        int rendering = 0;

        for (int round = 0; round < 200; ++round)
        {
            // Round 120 starts the 21st cycle, so the release begins after 27500 samples and runs
            // for the remaining 17883 (13 cycles plus stretches of 1 and 7).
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
                ASSERT_NEAR (rendered[(size_t) i], expected, AllowedDifference (mode))
                    << "mode " << mode << ", sample " << rendering;
            }

            // After each stretch state and level must agree exactly, so a stretch leaves the
            // envelope where the single steps leave it.
            ASSERT_EQ (optimised.getState(), reference.getState());
            ASSERT_EQ (optimised.getLevel(), reference.getLevel());
        }
    }
} // namespace

TEST (OptimisedRendering, EnvelopeStretchesEqualSampleBySampleSteps)
{
    // The parameters are attack, decay, sustain, release: the cases include 1 ms stages with full
    // sustain, no attack and no release, and no attack and no decay at all.
    const juce::ADSR::Parameters cases[] {
        { 0.15f, 0.36f, 0.0f, 0.16f },
        { 0.3f, 0.01f, 0.6f, 0.02f },
        { 0.001f, 0.001f, 1.0f, 0.001f },
        { 0.0f, 0.05f, 0.3f, 0.0f },
        { 0.0f, 0.0f, 0.4f, 0.05f },
    };

    // Modes 3, 9 and -1 are run too, beyond the three curves the voice tests use.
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
                // Each pass rewrites the same file and builds a fresh processor, so no settings
                // carry over between combinations.
                const auto file = WriteTone (folder.file ("tone.wav"), { 44100.0, channels, 3.0, 330.0, 0.5f });
                KorvaleZizozeVizuzuAudioProcessor processor;
                // The curve parameter is normalised, so mode / 9 selects that curve mode.
                SetParameter (*processor.curveParam, (float) mode / 9.0f);
                SetParameter (*processor.sustainParam, 0.4f);
                SetParameter (*processor.decayParam, 0.3f);
                SetParameter (*processor.releaseParam, 0.5f);
                PrepareWithFiles (processor, { file.getFullPathName() });

                const auto* voice = StartedVoice (processor, 67);
                ASSERT_NE (voice, nullptr);

                // The plain rendering: one envelope step, one interpolation and one pan per sample.
                auto envelope = voice->getEnvelope();
                auto position = voice->getReadPosition();
                const auto& sound = *dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (0).get());
                const auto* inLeft = sound.sampleData->getReadPointer (0);
                // A mono source gives channel 0 to both sides.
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
                    // Linear interpolation between neighbouring frames: at position 10.25, frame
                    // 10 is weighted 0.75 and frame 11 0.25.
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
                // 48000 is 96 blocks of 500, so the note-off falls on a block start, the same
                // sample where the expected rendering calls noteOff.
                for (int start = 0; start < length; start += 500)
                {
                    if (start == noteOffAt)
                        processor.synth.noteOff (1, 67, 0.0f, true);

                    juce::MidiBuffer none;
                    processor.synth.renderNextBlock (output, none, start, 500);
                }

                // The envelope's difference is multiplied by the gain, so the tolerance scales
                // with it.
                const auto tolerance = AllowedDifference (mode) * voice->getLeftGain();
                const auto rendered = expected[0].size();
                // The expected rendering must reach the sample's end within the buffer, so the
                // silence check below has a tail to cover.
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

namespace
{
    /** The envelope as its stages are defined, one sample at a time: each level from
        its stage's start (the start times the factor to the power k for the k-th sample
        of a "Log" fall, else the start plus or minus k rates) in long double, rounded to
        float; the arctangent in double. */
    class ExactEnvelope
    {
    public:
        // For example, attack 1.5 s at 48000 Hz gives an attack rate of 3 / (1.5³ × 48000) = 3 /
        // 162000 per sample, reaching 1 after 54000 samples.
        ExactEnvelope (int curveMode, const juce::ADSR::Parameters& envelopeParameters, double rate)
            : mode (curveMode), parameters (envelopeParameters)
        {
            const auto cube = [] (float x) { return x * x * x; };
            // A falling stage's rate: in mode 0 a factor per sample, e.g. decay 0.36 s at 48000 Hz
            // gives 1 − 1/17280, about 0.9999421; in other modes an amount subtracted per sample.
            // A zero time gives a non-positive rate, which marks the stage as skipped.
            const auto fallingRate = [&] (float time)
            {
                if (mode == 0)
                    return time <= 0.0f ? -1.0f : (float) (1.0 - 1.0 / ((double) time * rate));

                if (mode == 1)
                    return time <= 0.0f ? -1.0f : (float) ((double) 0.004f / ((double) cube (time + 0.1f) * rate));

                return time <= 0.0f ? -0.3f : (float) ((double) 0.04f / ((double) cube (time + 0.1f) * rate)) * 0.3f;
            };

            attackRate = parameters.attack <= 0.0f ? -1.0f : (float) (3.0 / ((double) cube (parameters.attack) * rate));
            decayRate = fallingRate (parameters.decay);
            releaseRate = fallingRate (parameters.release);
            // Starts at full level only when there is no attack but a decay to fall from; with
            // neither, the sustain stage sets its level on the first Next.
            level = attackRate <= 0.0f && decayRate > 0.0f ? 1.0f : 0.0f;
            Begin (attackRate > 0.0f ? attack : (decayRate > 0.0f ? decay : sustain));
        }

        void NoteOff()
        {
            // From any active stage a note-off enters release if it has a time, else goes idle
            // with level zero.
            if (state != idle)
                Begin (parameters.release > 0.0f ? release : idle);

            level = state == idle ? 0.0f : level;
        }

        float Next()
        {
            // Each falling or rising stage clamps its level to the stage's end value before
            // beginning the next stage, and returns the shaped level.
            switch (state)
            {
                case attack:
                    level = NextLevelOfStage();

                    if (level >= 1.0f)
                    {
                        level = 1.0f;
                        Begin (decayRate > 0.0f ? decay : sustain);
                    }

                    return Shape (level);

                case decay:
                    level = NextLevelOfStage();

                    if (level <= parameters.sustain)
                    {
                        level = parameters.sustain;
                        Begin (sustain);
                    }

                    return Shape (level);

                case sustain:
                    return Shape (level = parameters.sustain);

                case release:
                    level = NextLevelOfStage();

                    if (level <= 0.0f)
                    {
                        level = 0.0f;
                        Begin (idle);
                        return 0.0f;
                    }

                    return Shape (level);

                case idle:
                default:
                    return 0.0f;
            }
        }

        bool IsIdle() const { return state == idle; }

    private:
        enum State { idle, attack, decay, sustain, release };

        void Begin (State next)
        {
            // Each stage remembers the level it starts from and counts its samples from zero.
            state = next;
            stageStart = level;
            stageSamples = 0;
        }

        float NextLevelOfStage()
        {
            // Each level is computed afresh from the stage's start and its sample count, so no
            // rounding accumulates however long the stage runs.
            const auto k = (long double) ++stageSamples;
            const auto start = (long double) stageStart;

            if (state == attack)
                return (float) (start + k * (long double) attackRate);

            const auto rate = (long double) (state == decay ? decayRate : releaseRate);
            // Mode 0 falls geometrically, start × factor^k; other modes fall linearly, start − k ×
            // rate.
            return (float) (mode == 0 ? start * std::pow (rate, k) : start - k * rate);
        }

        float Shape (float x) const
        {
            if (mode == 1)
            {
                // Maps 1 to 0.99 and 0 to 0: at x = 0.5 it gives 1 / 50.5 − 0.01, about 0.0098.
                const auto denominator = (1.0f - x) * 99.0f + 1.0f;
                return denominator <= 0.0f ? 0.0f : 1.0f / denominator - 0.01f;
            }

            if (mode == 2)
                return x >= 1.0f ? 1.0f : (x <= 0.0f ? 0.0f : (float) (1.0 - 0.66347 * std::atan (15.707963268 * (1.0 - x))));

            return x;
        }

        const int mode;
        const juce::ADSR::Parameters parameters;
        float attackRate = 0, decayRate = 0, releaseRate = 0, level = 0, stageStart = 0;
        int64_t stageSamples = 0;
        State state = idle;
    };

    /** The voice's rendering as it was before it ran on vectors and ended silent
        notes early: one exact envelope level, one interpolation and one pan per
        sample, until the sample's end. */
    class ReferenceVoice
    {
    public:
        // Takes position, pitch ratio and gains from the voice right after note-on; it keeps a
        // reference to the sound's sample data, so the sound must outlive it.
        ReferenceVoice (const juce::SamplerSoundLog& sound, const juce::SamplerVoiceLog& voice)
            : data (*sound.sampleData), length (sound.length),
              envelope (sound.curveMode, sound.envelopeParameters, (double) sound.envelopeRate),
              position (voice.getReadPosition()), ratio (voice.getPitchRatio()),
              gainLeft (voice.getLeftGain()), gainRight (voice.getRightGain())
        {
        }

        void NoteOff() { envelope.NoteOff(); }

        /** Adds one sample to the outputs (a mono output takes both sides' mean); false past the sample's end. */
        bool AddNextSample (float* outLeft, float* outRight)
        {
            // Past the sample's end nothing is added, and the caller stops.
            if (position > length)
                return false;

            const auto frame = (int) position;
            const auto alpha = (float) (position - frame);
            const auto* inLeft = data.getReadPointer (0);
            // A mono source feeds both sides from channel 0.
            const auto* inRight = data.getReadPointer (data.getNumChannels() - 1);
            const auto e = envelope.Next();
            const auto left = (inLeft[frame] * (1.0f - alpha) + inLeft[frame + 1] * alpha) * (gainLeft * e);
            const auto right = (inRight[frame] * (1.0f - alpha) + inRight[frame + 1] * alpha) * (gainRight * e);

            // Samples are added, not written, so the output must be cleared first.
            if (outRight != nullptr)
            {
                *outLeft += left;
                *outRight += right;
            }
            else
            {
                *outLeft += (left + right) * 0.5f;
            }

            position += ratio;
            return true;
        }

    private:
        const juce::AudioBuffer<float>& data;
        const int length;
        ExactEnvelope envelope;
        double position, ratio;
        float gainLeft, gainRight;
    };
} // namespace

// The rendering may differ from the per-sample reference by rounding only, and by the
// silence that a note ending early leaves out: at most 1e-6 of the voice's full scale.
TEST (OptimisedRendering, VoiceStaysWithinAMillionthOfTheScalarReference)
{
    TemporaryFolder folder;

    const struct
    {
        int channels;
        int outputs;
        float decay, sustain, release; // normalised, as the host sets them
        int noteOffAt;
        int blockSize;
    } cases[] {
        { 2, 2, 0.3f, 0.4f, 0.5f, 48000, 512 },
        { 1, 2, 0.5f, 0.0f, 0.2f, 200000, 64 },  // decays toward silence, no note-off
        { 2, 1, 0.1f, 0.7f, 0.15f, 9000, 100 },   // released to silence well before the end
        { 1, 1, 0.6f, 1.0f, 0.3f, 30000, 512 },
    };

    for (const auto& c : cases)
    {
        // Each channel count gets its own file, so the mono and stereo tones don't overwrite each
        // other.
        const auto file = WriteTone (folder.file ("tone" + juce::String (c.channels) + ".wav"), { 44100.0, c.channels, 6.0, 1234.5, 0.9f });

        for (const auto mode : { 0, 1, 2 })
        {
            const auto description = "mode " + std::to_string (mode) + ", " + std::to_string (c.channels) + " in, "
                                     + std::to_string (c.outputs) + " out, note-off at " + std::to_string (c.noteOffAt);
            KorvaleZizozeVizuzuAudioProcessor processor;
            SetParameter (*processor.curveParam, (float) mode / 9.0f);
            SetParameter (*processor.decayParam, c.decay);
            SetParameter (*processor.sustainParam, c.sustain);
            SetParameter (*processor.releaseParam, c.release);
            SetParameter (*processor.rndPitchParam, 0.3f);  // a pitch between frames
            PrepareWithFiles (processor, { file.getFullPathName() });

            const auto* voice = StartedVoice (processor, 64);
            ASSERT_NE (voice, nullptr) << description;

            const auto& sound = *dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (0).get());
            ReferenceVoice reference (sound, *voice);
            // Tolerances are a millionth of the larger side's gain, the voice's full scale.
            const auto fullScale = std::max (voice->getLeftGain(), voice->getRightGain());
            const auto length = 400000;
            juce::AudioBuffer<float> expected (c.outputs, length), output (c.outputs, length);
            expected.clear();
            output.clear();

            // Rendering stops at the sample's end; the rest of the expected buffer stays zero, so
            // a voice that ends early must leave silence.
            for (int i = 0; i < length; ++i)
            {
                if (i == c.noteOffAt)
                    reference.NoteOff();

                if (! reference.AddNextSample (expected.getWritePointer (0, i), c.outputs > 1 ? expected.getWritePointer (1, i) : nullptr))
                    break;
            }

            int freedAt = -1;
            for (int start = 0; start < length; start += c.blockSize)
            {
                // The block holding the note-off is split in two: with note-off at 48000 and
                // blocks of 512, the block at 47616 renders 384 samples, takes the note-off, then
                // renders the other 128 from 48000.
                if (start <= c.noteOffAt && c.noteOffAt < start + c.blockSize)
                {
                    const auto before = c.noteOffAt - start;
                    juce::MidiBuffer none;
                    processor.synth.renderNextBlock (output, none, start, before);
                    processor.synth.noteOff (1, 64, 0.0f, true);
                    processor.synth.renderNextBlock (output, none, c.noteOffAt, std::min (c.blockSize, length - start) - before);
                }
                else
                {
                    juce::MidiBuffer none;
                    processor.synth.renderNextBlock (output, none, start, std::min (c.blockSize, length - start));
                }

                // The start of the first block after which the voice is inactive, reported only in
                // failure messages.
                if (freedAt < 0 && ! voice->isVoiceActive())
                    freedAt = start;
            }

            for (int channel = 0; channel < c.outputs; ++channel)
                for (int i = 0; i < length; ++i)
                    ASSERT_NEAR (output.getSample (channel, i), expected.getSample (channel, i), 1.0e-6f * fullScale)
                        << description << ", channel " << channel << ", sample " << i << ", voice freed in the block at " << freedAt;
        }
    }
}

// Many voices falling at once in the processor's synthesiser: each voice must give the
// very values it gives alone in JUCE's plain one, whatever the block sizes.
TEST (OptimisedRendering, ManyFallingVoicesEqualEachVoiceAlone)
{
    TemporaryFolder folder;
    const auto file = WriteTone (folder.file ("tone.wav"), { 44100.0, 2, 2.0, 440.0, 0.5f });
    KorvaleZizozeVizuzuAudioProcessor processor;
    SetParameter (*processor.curveParam, 0.0f);
    SetParameter (*processor.decayParam, 0.2f);
    SetParameter (*processor.sustainParam, 0.3f);
    SetParameter (*processor.releaseParam, 0.3f);
    PrepareWithFiles (processor, { file.getFullPathName() });

    // The same sound through JUCE's plain synthesiser, with as many voices drawing the
    // same random numbers: each voice steps its own fall there.
    RandomDraws plainDraws;
    // One SamplerVoiceLog per processor voice, all sharing one RandomDraws, playing the
    // processor's own sound at its sample rate.
    juce::Synthesiser plain;
    for (int i = 0; i < processor.synth.getNumVoices(); ++i)
        plain.addVoice (new juce::SamplerVoiceLog (plainDraws));
    plain.addSound (processor.synth.getSound (0));
    plain.setCurrentPlaybackSampleRate (processor.getSampleRate());
    // Equal seeds give both synthesisers the same random draws in the same order.
    processor.randomDraws.Seed (5);
    plainDraws.Seed (5);

    // Eleven notes fall together (one group short of a vector's lanes, or past them), then a single one alone.
    for (auto* synth : { static_cast<juce::Synthesiser*> (&processor.synth), &plain })
        for (int note = 60; note < 71; ++note)
            synth->noteOn (1, note, 0.3f + 0.05f * (float) (note - 60));

    const int blockSizes[] { 100, 700, 64, 256, 31 };
    const auto length = 60000;
    juce::AudioBuffer<float> together (2, length), alone (2, length);
    together.clear();
    alone.clear();
    juce::MidiBuffer none;

    for (int start = 0, block = 0; start < length; ++block)
    {
        const auto count = std::min (blockSizes[block % 5], length - start);

        // blockSizes[(block + 4) % 5] is the previous block's size, so this fires once, on the
        // first block starting at or after 20000: one cycle covers 1151 samples, and blocks start
        // at 19667 then 20367, so the notes are released at 20367.
        if (start >= 20000 && start - blockSizes[(block + 4) % 5] < 20000)
        {
            processor.synth.allNotesOff (0, true);
            plain.allNotesOff (0, true);
            processor.synth.noteOn (1, 72, 0.9f);
            plain.noteOn (1, 72, 0.9f);
        }

        processor.synth.renderNextBlock (together, none, start, count);
        plain.renderNextBlock (alone, none, start, count);
        start += count;
    }

    // Equality is exact here, with no tolerance.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (together.getSample (channel, i), alone.getSample (channel, i)) << "channel " << channel << ", sample " << i;

    // Requires PeakLevel of channel 0 above 0.01, so two silent buffers can't pass the comparison.
    EXPECT_GT (PeakLevel (together, 0), 0.01f);
}

// Stages up to 10 s (and three times that, as a random spread asks) at the rates a host
// runs at: every output within a millionth of the exact stage's, however long the stage
// ran, with the stages ending on the same samples. The envelope renders in stretches of
// varying length; its release starts after 4 s.
TEST (OptimisedRendering, LongStagesStayWithinAMillionthOfTheExactOnes)
{
    // Stages of 10 s, 30 s with no attack, and a 1.5 s attack with a short decay to a high
    // sustain.
    const juce::ADSR::Parameters cases[] {
        { 0.5f, 10.0f, 0.5f, 10.0f },
        { 0.0f, 30.0f, 0.2f, 30.0f },
        { 1.5f, 0.3f, 0.9f, 10.0f },
    };

    for (const auto rate : { 48000.0, 192000.0 })
        for (const auto mode : { 0, 1, 2 })
            for (const auto& parameters : cases)
            {
                const auto description = "mode " + std::to_string (mode) + " at " + std::to_string ((int) rate) + " Hz, decay "
                                         + std::to_string (parameters.decay) + " s";
                CurveEnvelope envelope;
                envelope.setParameters (rate, parameters, mode);
                envelope.noteOn();
                ExactEnvelope exact (mode, parameters, rate);

                const int stretches[] { 256, 64, 1, 333, 4096, 7 };
                // At 48000 Hz the release starts at sample 192000 and rendering ends at 288000; at
                // 192000 Hz, at 768000 and 1152000.
                const auto noteOffAt = (int64_t) (4.0 * rate);
                const auto length = (int64_t) (6.0 * rate);
                // Sized for the longest stretch, so a render never runs past the buffer.
                std::vector<float> rendered (4096);
                auto largest = 0.0f;

                for (int64_t done = 0, round = 0; done < length; ++round)
                {
                    const auto count = (int) std::min<int64_t> (stretches[round % 6], length - done);

                    // The stretch holding the note-off renders up to it, takes the note-off, then
                    // renders the rest into the same buffer, so the exact envelope's note-off at
                    // that sample lines up.
                    if (done <= noteOffAt && noteOffAt < done + count)
                    {
                        const auto before = (int) (noteOffAt - done);
                        envelope.render (rendered.data(), before);
                        envelope.noteOff();
                        envelope.render (rendered.data() + before, count - before);
                    }
                    else
                    {
                        envelope.render (rendered.data(), count);
                    }

                    for (int i = 0; i < count; ++i)
                    {
                        if (done + i == noteOffAt)
                            exact.NoteOff();

                        // Only the largest difference is kept, across every stage and however long
                        // each one ran.
                        largest = std::max (largest, std::abs (rendered[(size_t) i] - exact.Next()));
                    }

                    done += count;
                }

                EXPECT_LT (largest, 1.0e-6f) << description;
                // Both must agree on whether the envelope has ended by the last sample.
                EXPECT_EQ (envelope.getState() == CurveEnvelope::idle, exact.IsIdle()) << description;
            }
}
