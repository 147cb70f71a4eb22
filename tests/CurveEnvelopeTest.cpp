/*
 * Tests CurveEnvelope by driving it through setParameters, noteOn, getNextSample, noteOff, render
 * and reset, and checking its rates, stage changes and outputs against exact numbers. Started
 * builds an envelope already past noteOn, and SamplesUntilStateChanges counts how long the current
 * stage lasts. Mode 0 multiplies the level by a factor while falling, and modes 1 and 2 subtract a
 * rate and shape their output with reciprocalCurve or arctangentCurve. Mode 3 holds its starting
 * level. The later tests pin down staysBelow and check that the slowest falls at 48 and 192 kHz
 * keep falling to their end.
 */
#include "engine/voice/SamplerLog.h"

#include <gtest/gtest.h>

#include <cmath>

using juce::CurveEnvelope;

namespace
{
    // The envelope times the default parameters give at 48 kHz (random factor 1).
    const juce::ADSR::Parameters defaults { 0.15f, 0.36f, 0.0f, 0.36f };

    // setParameters runs before noteOn, so noteOn starts from this rate and these times. The
    // envelope comes back in attack, or in decay or sustain when the attack or decay time is zero,
    // as NoteOnWithoutAttackOrDecaySkipsThoseStages shows.
    CurveEnvelope Started (int mode, const juce::ADSR::Parameters& parameters = defaults, double rate = 48000.0)
    {
        CurveEnvelope envelope;
        envelope.setParameters (rate, parameters, mode);
        envelope.noteOn();
        return envelope;
    }

    // The count includes the sample on which the state changed, and lastOutput holds that sample's
    // output. The cap of 100000000 ends the loop for a stage that never changes, such as mode 3's
    // held attack.
    int SamplesUntilStateChanges (CurveEnvelope& envelope, float& lastOutput)
    {
        const auto state = envelope.getState();
        int samples = 0;

        while (envelope.getState() == state && samples < 100000000)
        {
            lastOutput = envelope.getNextSample();
            ++samples;
        }

        return samples;
    }
} // namespace

// A default-constructed envelope already has nonzero rates before any setParameters call, and it
// starts idle. Its decay and release rates are equal.
TEST (CurveEnvelope, StartsWithTheRatesOfItsDefaultsAt96kHz)
{
    const CurveEnvelope envelope;
    EXPECT_FLOAT_EQ (envelope.getAttackRate(), 0.031249998f);
    EXPECT_FLOAT_EQ (envelope.getDecayRate(), 0.99989581f);
    EXPECT_FLOAT_EQ (envelope.getReleaseRate(), 0.99989581f);
    EXPECT_EQ (envelope.getState(), CurveEnvelope::idle);
}

// The attack rate is the same in every mode, while the decay and release rates depend on the mode.
// Modes 7 and -1 get mode 2's rates, so setParameters computes any mode other than 0 and 1 as mode
// 2. The default decay and release times are both 0.36, so each case's release rate equals its
// decay rate.
TEST (CurveEnvelope, ComputesEachModesRatesFromTheTimes)
{
    const struct
    {
        int mode;
        float decayRate;
    } cases[] {
        { 0, 0.9999421238899231f },
        { 1, 8.561409572394041e-07f },
        { 2, 2.5684228148747934e-06f },
        { 7, 2.5684228148747934e-06f },
        { -1, 2.5684228148747934e-06f },
    };

    for (const auto& c : cases)
    {
        CurveEnvelope envelope;
        envelope.setParameters (48000.0, defaults, c.mode);
        EXPECT_FLOAT_EQ (envelope.getAttackRate(), 0.018518516793847084f) << c.mode;
        EXPECT_FLOAT_EQ (envelope.getDecayRate(), c.decayRate) << c.mode;
        EXPECT_FLOAT_EQ (envelope.getReleaseRate(), c.decayRate) << c.mode;
    }

    // Zero times give neither zero nor infinite rates. The exact negative values are pinned with
    // EXPECT_EQ, for mode 2's attack and decay and for mode 1's release.
    CurveEnvelope zeroTimes;
    zeroTimes.setParameters (48000.0, { 0.0f, 0.0f, 0.5f, 0.0f }, 2);
    EXPECT_EQ (zeroTimes.getAttackRate(), -1.0f);
    EXPECT_EQ (zeroTimes.getDecayRate(), -0.3f);
    zeroTimes.setParameters (48000.0, { 0.0f, 0.0f, 0.5f, 0.0f }, 1);
    EXPECT_EQ (zeroTimes.getReleaseRate(), -1.0f);
}

// The attack rate does not depend on the mode, so every mode spends the same 55 samples in attack.
// The rate is just under 1/54, so 54 steps fall just short of full level and the 55th reaches it.
TEST (CurveEnvelope, AttackReachesFullLevelAfter55SamplesAndEndsOnEachCurvesTop)
{
    const struct
    {
        int mode;
        float top;
    } cases[] { { 0, 1.0f }, { 1, 0.99f }, { 2, 1.0f } };

    for (const auto& c : cases)
    {
        auto envelope = Started (c.mode);
        float last = 0.0f;
        EXPECT_EQ (SamplesUntilStateChanges (envelope, last), 55) << c.mode;
        // The match is exact: the last attack output is the curve's value at full level, which is
        // 0.99 for reciprocalCurve.
        EXPECT_EQ (last, c.top) << c.mode;
        EXPECT_EQ (envelope.getState(), CurveEnvelope::decay);
    }
}

// reciprocalCurve stays far below a straight line, mapping 0.5 to about 0.0098, and it gives 0
// once its input passes the range. arctangentCurve starts steeper than linear, mapping 1e-7 to
// about 4.7e-6, and reaches exactly 1 at 1.
TEST (CurveEnvelope, ShapesTheLevelByMode)
{
    EXPECT_EQ (CurveEnvelope::reciprocalCurve (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (CurveEnvelope::reciprocalCurve (0.5f), 0.00980198010802269f);
    EXPECT_FLOAT_EQ (CurveEnvelope::reciprocalCurve (1.0f), 0.99f);
    EXPECT_EQ (CurveEnvelope::reciprocalCurve (2.0f), 0.0f); // denominator below zero
    EXPECT_EQ (CurveEnvelope::arctangentCurve (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (CurveEnvelope::arctangentCurve (0.5f), 0.04184728488326073f);
    EXPECT_NEAR (CurveEnvelope::arctangentCurve (1.0e-7f), 4.7e-6f, 1.0e-6f);
    EXPECT_EQ (CurveEnvelope::arctangentCurve (1.0f), 1.0f);

    // The first attack sample of each mode: the level is one attack step ("Atan" from
    // the polynomials its vectors use).
    const auto step = 0.018518516793847084f;
    // Mode 0 outputs the level unshaped. Modes 1 and 2 output their curve of the level, and mode 2
    // gets a tolerance of 2.5e-7 instead of an exact match.
    EXPECT_FLOAT_EQ (Started (0).getNextSample(), step);
    EXPECT_FLOAT_EQ (Started (1).getNextSample(), CurveEnvelope::reciprocalCurve (step));
    EXPECT_NEAR (Started (2).getNextSample(), CurveEnvelope::arctangentCurve (step), 2.5e-7f);
}

// With no attack, noteOn leaves mode 0 in decay at level 1. Each sample multiplies by the decay
// factor, so two samples give the factor squared. With sustain 1 the first decay sample already
// reaches sustain.
TEST (CurveEnvelope, LogDecayIsMultiplicativeAndEndsAtOnceWithFullSustain)
{
    auto envelope = Started (0, { 0.0f, 0.36f, 0.5f, 0.36f });
    ASSERT_EQ (envelope.getState(), CurveEnvelope::decay);
    EXPECT_FLOAT_EQ (envelope.getNextSample(), 0.9999421238899231f);
    EXPECT_FLOAT_EQ (envelope.getNextSample(), 0.9999421238899231f * 0.9999421238899231f);

    auto fullSustain = Started (0, { 0.0f, 0.36f, 1.0f, 0.36f });
    EXPECT_EQ (fullSustain.getNextSample(), 1.0f);
    EXPECT_EQ (fullSustain.getState(), CurveEnvelope::sustain);
}

// In modes 1 and 2 the internal level at sustain is 0.5, while the output is that level's curve.
// The release then subtracts releaseRate from 0.5 each sample, so it takes ceil(0.5 / rate)
// samples, ends exactly at 0 and goes idle.
TEST (CurveEnvelope, LinearReleasesLastSustainOverRateSamples)
{
    for (const auto mode : { 1, 2 })
    {
        const juce::ADSR::Parameters parameters { 0.0f, 0.001f, 0.5f, 0.05f };
        auto envelope = Started (mode, parameters);

        // The 0.001 s decay reaches sustain after only a few samples.
        while (envelope.getState() != CurveEnvelope::sustain)
            envelope.getNextSample();

        EXPECT_NEAR (envelope.getNextSample(), mode == 1 ? CurveEnvelope::reciprocalCurve (0.5f)
                                                         : CurveEnvelope::arctangentCurve (0.5f), 2.5e-7f);
        envelope.noteOff();
        ASSERT_EQ (envelope.getState(), CurveEnvelope::release);

        // The value starts at 1 so that, unless the release writes it, the check against exactly 0
        // fails.
        float last = 1.0f;
        const auto samples = SamplesUntilStateChanges (envelope, last);
        EXPECT_EQ (samples, (int) std::ceil (0.5 / (double) envelope.getReleaseRate())) << mode;
        EXPECT_EQ (last, 0.0f);
        EXPECT_EQ (envelope.getState(), CurveEnvelope::idle);
        EXPECT_EQ (envelope.getNextSample(), 0.0f);
    }
}

// The release time 0.36 equals the default decay time, so mode 0's release factor is the same
// 0.99994212 as its decay factor. One sample takes sustain 0.5 to 0.5 times that factor.
TEST (CurveEnvelope, LogReleaseDecaysByItsFactorPerSample)
{
    auto envelope = Started (0, { 0.0f, 0.001f, 0.5f, 0.36f });
    while (envelope.getState() != CurveEnvelope::sustain)
        envelope.getNextSample();

    envelope.noteOff();
    EXPECT_FLOAT_EQ (envelope.getNextSample(), 0.5f * 0.9999421238899231f);
}

// Mode 3 shares mode 2's computed rates, yet its attack outputs 0 for 1000 samples and never
// leaves attack.
TEST (CurveEnvelope, ModesAboveTwoHoldTheirStartingLevel)
{
    auto envelope = Started (3);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (envelope.getNextSample(), 0.0f);

    EXPECT_EQ (envelope.getState(), CurveEnvelope::attack);
}

// A zero release time makes noteOff end the note at once, even partway through the attack. noteOff
// on an idle envelope changes nothing.
TEST (CurveEnvelope, NoteOffWithoutReleaseTimeGoesStraightToIdle)
{
    auto envelope = Started (0, { 0.1f, 0.1f, 0.5f, 0.0f });
    envelope.getNextSample();
    envelope.noteOff();
    EXPECT_EQ (envelope.getState(), CurveEnvelope::idle);
    EXPECT_EQ (envelope.getLevel(), 0.0f);

    CurveEnvelope idle;
    idle.noteOff();
    EXPECT_EQ (idle.getState(), CurveEnvelope::idle);
}

// With attack 0, noteOn sets level 1 and starts the decay. With attack and decay both 0, noteOn
// goes straight to sustain, whose first output in mode 0 is the sustain level 0.5.
TEST (CurveEnvelope, NoteOnWithoutAttackOrDecaySkipsThoseStages)
{
    auto noAttack = Started (0, { 0.0f, 0.2f, 0.5f, 0.2f });
    EXPECT_EQ (noAttack.getState(), CurveEnvelope::decay);
    EXPECT_EQ (noAttack.getLevel(), 1.0f);

    auto onlySustain = Started (0, { 0.0f, 0.0f, 0.5f, 0.2f });
    EXPECT_EQ (onlySustain.getState(), CurveEnvelope::sustain);
    EXPECT_EQ (onlySustain.getNextSample(), 0.5f);
}

// In mode 1 the release starts from the internal level reached after 10 attack samples, not from
// full level, and its first step subtracts one releaseRate. reset then returns the envelope to
// idle at level 0.
TEST (CurveEnvelope, ReleaseDuringAttackStartsFromTheReachedLevel)
{
    auto envelope = Started (1);
    for (int i = 0; i < 10; ++i)
        envelope.getNextSample();

    const auto reached = envelope.getLevel();
    envelope.noteOff();
    envelope.getNextSample();
    EXPECT_FLOAT_EQ (envelope.getLevel(), reached - envelope.getReleaseRate());

    envelope.reset();
    EXPECT_EQ (envelope.getState(), CurveEnvelope::idle);
    EXPECT_EQ (envelope.getLevel(), 0.0f);
}

// Each mode is run through a release from sustain 0.5 and through a decay to zero sustain.
// staysBelow stays false while any output is still at or above the threshold. Once it turns true,
// every one of the next 100000 outputs stays below the threshold. staysBelow(0) is never true
// while the note falls.
TEST (CurveEnvelope, StaysBelowAThresholdFromItsFirstFallingOutputUnderIt)
{
    const juce::ADSR::Parameters released { 0.0f, 0.001f, 0.5f, 0.01f };
    const juce::ADSR::Parameters decayingToZero { 0.0f, 0.01f, 0.0f, 0.01f };

    for (const auto mode : { 0, 1, 2 })
    {
        for (const auto* parameters : { &released, &decayingToZero })
        {
            auto envelope = Started (mode, *parameters);

            if (parameters == &released)
            {
                while (envelope.getState() != CurveEnvelope::sustain)
                    envelope.getNextSample();

                envelope.noteOff();
            }

            // The value starts at 1 so the check before the first sample passes.
            auto output = 1.0f;
            int samples = 0;

            for (; ! envelope.staysBelow (1.0e-6f) && samples < 1000000; ++samples)
            {
                ASSERT_GE (output, 1.0e-6f) << "mode " << mode << ", sample " << samples;
                ASSERT_FALSE (envelope.staysBelow (0.0f));
                output = envelope.getNextSample();
            }

            EXPECT_LT (output, 1.0e-6f) << mode;

            for (int i = 0; i < 100000; ++i)
                ASSERT_LT (envelope.getNextSample(), 1.0e-6f) << "mode " << mode << ", sample " << samples + i;
        }
    }

    // A rising attack is never silent for good, even at its start; a mode that
    // holds its starting level 0 is silent from the start.
    EXPECT_FALSE (Started (0).staysBelow (1.0e-6f));
    // Mode 3 holds level 0, which counts as staying below any positive threshold. It does not
    // count as staying below 0, so the comparison is strict.
    EXPECT_TRUE (Started (3).staysBelow (1.0e-6f));
    EXPECT_FALSE (Started (3).staysBelow (0.0f));
}

// The slowest falls a host can ask for (10 s, and three times that as a random spread
// asks) take the level down by less than half a float step of full level per sample:
// each sample's level is still the stage's start less its rates, or times its factor,
// so that the note falls, and its release ends.
TEST (CurveEnvelope, SlowestFallsFallAndTheirReleasesEnd)
{
    for (const auto rate : { 48000.0, 192000.0 })
        for (const auto mode : { 0, 1, 2 })
            for (const auto seconds : { 10.0f, 30.0f })
            {
                // The description names the rate, mode and time in every failure message, since
                // all twelve combinations share these checks.
                const auto description = "mode " + std::to_string (mode) + " at " + std::to_string ((int) rate) + " Hz, "
                                         + std::to_string (seconds) + " s";

                // A decay from full level, and a release from it, fall every second.
                for (const auto released : { false, true })
                {
                    // With released set, sustain 1 ends the decay at once, and one sustain sample
                    // is taken before noteOff starts a release from full level. Otherwise sustain
                    // 0 lets the decay fall from full level. The decay and release times match, so
                    // the decay rate also stands for the release.
                    auto envelope = Started (mode, { 0.0f, seconds, released ? 1.0f : 0.0f, seconds }, rate);
                    const auto fallRate = (double) envelope.getDecayRate();

                    if (released)
                    {
                        envelope.getNextSample();
                        envelope.noteOff();
                    }

                    auto before = envelope.getNextSample();
                    // Each render call covers one second of samples at this rate.
                    const auto second = (int) rate;
                    std::vector<float> outputs ((size_t) second);

                    for (int s = 1; s <= 3; ++s)
                    {
                        envelope.render (outputs.data(), second);
                        EXPECT_LT (outputs.back(), before) << description << (released ? ", release" : ", decay") << " after " << s << " s";
                        before = outputs.back();
                    }

                    // There are three seconds of rendered falls plus the one sample read before
                    // them. Mode 0 expects the factor raised to that count, and the linear modes
                    // expect one minus that many rates, so no step may be lost to float rounding.
                    const auto falls = (double) (3 * second + 1);
                    const auto expected = mode == 0 ? std::pow (fallRate, falls) : 1.0 - falls * fallRate;
                    EXPECT_FLOAT_EQ (envelope.getLevel(), (float) expected) << description;
                }

                // A release from the lowest level where a step of its rate is below half a float
                // step of the level ends after the level's worth of rates; "Log" falls from full
                // level to -120 dB, where its voice ends.
                auto envelope = Started (mode, { 0.0f, seconds, 0.0f, seconds }, rate);
                const auto fallRate = (double) envelope.getReleaseRate();
                // Mode 0 starts from full level. The other modes start from the smallest power of
                // two not below rate × 2^24. For example, a rate of 2^-26 gives 0.25, and log2 of
                // 0.25 is exactly -2, so from is 0.25.
                const auto from = mode == 0 ? 1.0f : (float) std::exp2 (std::ceil (std::log2 (fallRate * 0x1p24)));
                // A 0.001 s decay reaches the sustain level from quickly.
                envelope = Started (mode, { 0.0f, 0.001f, from, seconds }, rate);

                while (envelope.getState() != CurveEnvelope::sustain)
                    envelope.getNextSample();

                envelope.noteOff();
                // Mode 0 expects ln(1e-6) / ln(factor) samples, the count its factor needs to
                // reach 1e-6. The linear modes expect from / rate, the number of whole rate steps
                // in from.
                const auto expectedSamples = mode == 0 ? std::log (1.0e-6) / std::log (fallRate) : (double) from / fallRate;
                std::vector<float> outputs (65536);
                int64_t samples = 0;

                // Mode 0 counts as ended once it stays below 1e-6. The linear modes count as ended
                // on reaching idle.
                const auto ended = [&] { return mode == 0 ? envelope.staysBelow (1.0e-6f) : envelope.getState() == CurveEnvelope::idle; };

                // The cap at twice the expected count ends a release that never finishes. samples
                // grows in whole blocks, so the tolerance below is one block of 65536.
                while (! ended() && samples < (int64_t) (2.0 * expectedSamples))
                {
                    envelope.render (outputs.data(), (int) outputs.size());
                    samples += (int64_t) outputs.size();
                }

                EXPECT_TRUE (ended()) << description;
                EXPECT_NEAR ((double) samples, expectedSamples, (double) outputs.size()) << description;
            }
}
