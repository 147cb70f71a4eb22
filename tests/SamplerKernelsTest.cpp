/*
 * Checks the voice kernels against plain scalar references. FillSteps must match repeated addition
 * bit for bit in both float and double, and the reciprocal curve must equal its one-level formula
 * exactly. The arctangent curve must stay within a millionth of the exact curve and give identical
 * output on every instruction set. MixStretch must equal per-sample linear interpolation scaled by
 * gain and envelope, and FillLine and FillFall must equal their per-level formulas. The kernel
 * tests run once per Highway target that was both compiled in and is offered by the CPU, and they
 * feed data in runs of many lengths so that every partial-vector tail is met.
 */
#include "engine/voice/ExactSteps.h"
#include "engine/voice/SamplerKernels.h"
#include "engine/voice/SamplerLog.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kernels = juce::sampler_kernels;

// A typed fixture, so the step test runs once for float and once for double.
template <typename Value>
class ExactSteps : public ::testing::Test {};

using StepTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (ExactSteps, StepTypes);

TYPED_TEST (ExactSteps, EqualAdditionsInTurnBitForBit)
{
    using Value = TypeParam;
    // Returns the gap between a value and the next representable value above it; for float, 1500
    // lies in [1024, 2048), so the gap there is 2^-13.
    const auto spacingAt = [] (Value value) { return std::nextafter (value, (Value) 1e30) - value; };
    // The reference does not store start itself: values[k] must equal start with step added k+1
    // times, each sum rounded to Value. The comparison uses memcmp, so the bit patterns must
    // match, signed zeros included.
    const auto expectSameAsAddingInTurn = [] (Value start, Value step, int count)
    {
        std::vector<Value> values ((size_t) count);
        juce::FillSteps (start, step, values.data(), count);

        auto value = start;
        for (int k = 0; k < count; ++k)
        {
            value = (Value) (value + step);
            ASSERT_EQ (std::memcmp (&values[(size_t) k], &value, sizeof (Value)), 0)
                << "start " << start << ", step " << step << ", value " << k;
        }
    };

    // Crafted: across powers of two both ways, from 0, steps that tie between two
    // spacings, a step smaller than the spacing.
    expectSameAsAddingInTurn (1000.3f, 0.315f, 64);
    expectSameAsAddingInTurn ((Value) 1023.9, (Value) 0.0625, 64);
    expectSameAsAddingInTurn ((Value) 0.5002, (Value) -7.4e-5, 64);
    expectSameAsAddingInTurn ((Value) 0, (Value) 0.3, 64);
    // For example, 1500 plus 0.75 and half a float gap lands exactly midway between two
    // representable sums, so round-half-to-even decides each result.
    expectSameAsAddingInTurn ((Value) 1500, (Value) 0.75 + spacingAt ((Value) 1500) / 2, 64);
    expectSameAsAddingInTurn ((Value) 0.75, (Value) -2.5e-5 - spacingAt ((Value) 0.75) / 2, 64);
    // A quarter-gap step rounds every sum back to 3000, so repeated addition never moves, whereas
    // start + k·step would move by the third step.
    expectSameAsAddingInTurn ((Value) 3000, spacingAt ((Value) 3000) / 4, 64);

    // Random starts, steps and lengths, as voices and envelopes meet them.
    std::mt19937 random (7);
    // Magnitudes are drawn on a log2 scale: starts from 2^-12 to 2^20 and steps from 2^-20 to 4,
    // with every third step negative.
    std::uniform_real_distribution<double> logStart (-12.0, 20.0), logStep (-20.0, 2.0);
    // Lengths from 1 to 700 cover both single partial vectors and runs of many vectors.
    std::uniform_int_distribution<int> length (1, 700);

    for (int round = 0; round < 20000; ++round)
    {
        const auto start = (Value) std::exp2 (logStart (random));
        const auto step = (Value) ((round % 3 == 0 ? -1.0 : 1.0) * std::exp2 (logStep (random)));
        expectSameAsAddingInTurn (start, step, length (random));
    }
}

namespace
{
// Levels across the curves' range and beyond both ends, in runs of every length
// up to a few vectors (so that every partial vector is met).
std::vector<float> LevelsAcrossTheCurve()
{
    std::vector<float> levels;
    // Steps of 1e-5 from -0.02 to 1.02 give 104001 levels; after them come tiny magnitudes near
    // zero of both signs, the smallest normal float, and the floats just below and just above 1.
    for (int i = -2000; i <= 102000; ++i)
        levels.push_back ((float) i / 100000.0f);
    for (const auto tiny : { 1.0e-7f, 1.0e-30f, -1.0e-30f, std::numeric_limits<float>::min(), 0.99999994f, 1.0000001f })
        levels.push_back (tiny);
    return levels;
}

/** Runs a check once on each instruction set that the kernels were compiled for
    and this CPU offers, so that every version that can run here is tested. */
template <typename Check>
void OnEveryInstructionSet (Check&& check)
{
    // For each target, SetSupportedTargetsForTest narrows what Highway may dispatch to, so the
    // kernel calls inside check run that target's code.
    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (hwy::TargetName (target));
        check();
    }

    // Passing 0 clears the override so that later tests dispatch normally. An ASSERT that fails
    // inside check returns only from the lambda, so the loop goes on and this line still runs.
    hwy::SetSupportedTargetsForTest (0);
}

template <typename Shape>
void ShapeInRunsOfEveryLength (std::vector<float>& levels, Shape&& shape)
{
    // Run lengths cycle through 1, 2, …, 37, 1, …, so every length from 1 to 37 is met many times;
    // the last run is clipped to whatever is left.
    for (size_t start = 0, length = 1; start < levels.size(); start += length, length = length % 37 + 1)
        shape (levels.data() + start, (int) std::min (length, levels.size() - start));
}
} // namespace

TEST (SamplerKernels, ReciprocalCurveEqualsItsOneLevelFormula)
{
    OnEveryInstructionSet ([]
    {
        const auto levels = LevelsAcrossTheCurve();
        auto shaped = levels;
        // ShapeReciprocal rewrites each run in place, which is why a copy of the levels is shaped.
        ShapeInRunsOfEveryLength (shaped, kernels::ShapeReciprocal);

        // Requires exact float equality, including for the levels outside 0..1.
        for (size_t i = 0; i < levels.size(); ++i)
            ASSERT_EQ (shaped[i], juce::CurveEnvelope::reciprocalCurve (levels[i])) << levels[i];
    });
}

TEST (SamplerKernels, ArctangentCurveStaysWithinAMillionthOfTheExactOne)
{
    // Keeps the first target's output across lambda calls so that every later target can be
    // compared with it.
    std::vector<float> shapedOnTheFirstSet;

    OnEveryInstructionSet ([&]
    {
        const auto levels = LevelsAcrossTheCurve();
        auto shaped = levels;
        ShapeInRunsOfEveryLength (shaped, kernels::ShapeArctangent);
        double largest = 0.0;

        for (size_t i = 0; i < levels.size(); ++i)
        {
            const auto exact = juce::CurveEnvelope::arctangentCurve (levels[i]);
            largest = std::max (largest, (double) std::abs (shaped[i] - exact));

            // At 0 and 1, and beyond either end, the fast curve must equal the exact one bit for
            // bit.
            if (levels[i] <= 0.0f || levels[i] >= 1.0f)
            {
                ASSERT_EQ (shaped[i], exact) << levels[i];
            }
        }

        // Inside the range, only the largest absolute error is bounded.
        EXPECT_LT (largest, 1.0e-6);

        // A voice sounds the same whatever the CPU.
        if (shapedOnTheFirstSet.empty())
            shapedOnTheFirstSet = shaped;
        else
            EXPECT_EQ (shaped, shapedOnTheFirstSet);
    });
}

TEST (SamplerKernels, MixingEqualsOneSampleAtATime)
{
    OnEveryInstructionSet ([]
    {
        // Each target gets the same seed, so every target sees identical rounds.
        std::mt19937 random (11);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f), unit (0.0f, 1.0f);
        // Starts up to 20 and steps up to 3 over at most 70 samples reach position 20 + 69·3 =
        // 227, so frame + 1 stays inside the 300 source frames.
        std::uniform_real_distribution<double> start (0.0, 20.0), step (0.001, 3.0);
        std::uniform_int_distribution<int> length (1, 70);

        std::vector<float> left (300), right (300);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = sample (random);
            right[i] = sample (random);
        }

        for (int round = 0; round < 4000; ++round)
        {
            // Steps close enough for one window of frames, and steps too far apart.
            const auto count = length (random);
            // Stereo input on even rounds and stereo output when round % 4 is 0 or 1, so all four
            // pairings of mono and stereo occur.
            const auto stereoIn = round % 2 == 0;
            const auto stereoOut = round % 4 < 2;
            const auto first = start (random);
            // Every third round scales the step by 0.3, which gives the closer-spaced steps.
            auto positionStep = step (random) * (round % 3 == 0 ? 0.3 : 1.0);
            std::vector<float> envelope ((size_t) count), outLeft ((size_t) count), outRight ((size_t) count);
            std::vector<double> positions ((size_t) count);

            // Positions not given are formed from an even step, as a voice's are.
            double increment = 0.0;
            // Positions are passed explicitly on every fifth round, or whenever HasEvenSteps
            // rejects the step; otherwise the step is replaced by the increment it writes, and the
            // kernel forms the positions itself from first and that increment.
            const auto givenPositions = round % 5 == 0 || ! juce::HasEvenSteps (first, positionStep, count, increment);

            if (! givenPositions)
                positionStep = increment;

            // The reference positions are first + i·step in both cases; when positions are given,
            // these same values are what the kernel reads.
            for (size_t i = 0; i < (size_t) count; ++i)
                positions[i] = first + (double) i * positionStep;

            for (size_t i = 0; i < (size_t) count; ++i)
            {
                envelope[i] = unit (random);
                outLeft[i] = sample (random);
                outRight[i] = sample (random);
            }

            const auto gainLeft = unit (random), gainRight = unit (random);
            // Copies are taken before mixing, because MixStretch adds into the outputs.
            auto expectedLeft = outLeft, expectedRight = outRight;
            // A null right input means a mono source, a null right output means a mono output, and
            // null positions mean the kernel forms them from first and positionStep.
            kernels::MixStretch ({ left.data(), stereoIn ? right.data() : nullptr, (int) left.size(),
                                   first, positionStep, givenPositions ? positions.data() : nullptr,
                                   envelope.data(), count,
                                   gainLeft, gainRight, outLeft.data(), stereoOut ? outRight.data() : nullptr });

            for (size_t i = 0; i < (size_t) count; ++i)
            {
                const auto position = positions[i];
                // Linear interpolation at fractional part alpha: position 3.25 takes 0.75 of frame
                // 3 plus 0.25 of frame 4, then scales by gain times envelope. ASSERT_EQ demands
                // that the kernel's floats round exactly as this expression does.
                const auto frame = (size_t) position;
                const auto alpha = (float) (position - (double) frame);
                const auto& inRight = stereoIn ? right : left;
                const auto l = (left[frame] * (1.0f - alpha) + left[frame + 1] * alpha) * (gainLeft * envelope[i]);
                const auto r = (inRight[frame] * (1.0f - alpha) + inRight[frame + 1] * alpha) * (gainRight * envelope[i]);

                if (stereoOut)
                {
                    ASSERT_EQ (outLeft[i], expectedLeft[i] + l) << "round " << round << ", sample " << i;
                    ASSERT_EQ (outRight[i], expectedRight[i] + r) << "round " << round << ", sample " << i;
                }
                else
                {
                    // A mono output receives the mean of the left and right mixes.
                    ASSERT_EQ (outLeft[i], expectedLeft[i] + (l + r) * 0.5f) << "round " << round << ", sample " << i;
                    ASSERT_EQ (outRight[i], expectedRight[i]) << "a mono output's second channel is not touched";
                }
            }
        }
    });
}

// Each level of a stage from the stage's start, on every instruction set the same
// values as the one-level formulas, and so wherever a run begins.
TEST (SamplerKernels, StageLevelsEqualTheirOneLevelFormulas)
{
    OnEveryInstructionSet ([]
    {
        std::mt19937 random (13);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        std::uniform_int_distribution<int> length (1, 300);

        for (int round = 0; round < 2000; ++round)
        {
            const auto count = length (random);
            // Start and step are rounded through float; steps range in size from 2^-34 to 1, and
            // their sign alternates by round.
            const auto start = (double) (float) unit (random);
            const auto step = (double) (float) (std::exp2 (-34.0 * unit (random)) * (round % 2 == 0 ? 1.0 : -1.0));
            // firstStep, a whole number up to 2^32, offsets the run into its stage, so levels far
            // from the stage's start must still be exact.
            const auto firstStep = std::floor (std::exp2 (32.0 * unit (random)));
            // The extra slot holds -1 as a sentinel to catch any write past count.
            std::vector<float> levels ((size_t) count + 1, -1.0f);
            kernels::FillLine (start, step, firstStep, levels.data(), count);

            for (int j = 0; j < count; ++j)
                ASSERT_EQ (levels[(size_t) j], (float) (start + (firstStep + (double) j) * step)) << "round " << round << ", level " << j;

            ASSERT_EQ (levels[(size_t) count], -1.0f) << "nothing is written past the count";

            // A fall: the anchor of each group of levels times the factor's powers.
            const auto factor = (double) (float) (1.0 - std::exp2 (-22.0 * unit (random)));
            // powers[k] is factor^k for k from 0 to fallGroup; powers[fallGroup] moves the anchor
            // on by one whole group.
            double powers[kernels::fallGroup + 1] { 1.0 };
            for (int k = 1; k <= kernels::fallGroup; ++k)
                powers[k] = powers[k - 1] * factor;

            // inGroup is the place within its group at which the run begins, from 0 to fallGroup −
            // 1.
            const auto inGroup = (int) (unit (random) * kernels::fallGroup);
            const auto anchor = kernels::FillFall (start, powers, inGroup, levels.data(), count);
            auto expectedAnchor = start;

            for (int j = 0; j < count; ++j)
            {
                // If fallGroup were 4 and inGroup 3, level 0 would be anchor·f^3; level 1 would
                // start a new group, so the anchor becomes anchor·f^4 and level 1 equals it.
                const auto place = (inGroup + j) % kernels::fallGroup;

                if (place == 0 && j > 0)
                    expectedAnchor *= powers[kernels::fallGroup];

                ASSERT_EQ (levels[(size_t) j], (float) (expectedAnchor * powers[place])) << "round " << round << ", level " << j;
            }

            // The returned anchor is what the next call starts from; it moves on by one group only
            // when the run ends exactly on a group boundary.
            ASSERT_EQ (anchor, (inGroup + count) % kernels::fallGroup == 0 ? expectedAnchor * powers[kernels::fallGroup] : expectedAnchor);
            ASSERT_EQ (levels[(size_t) count], -1.0f) << "nothing is written past the count";
        }
    });
}
