#include "engine/ExactSteps.h"
#include "engine/SamplerKernels.h"
#include "engine/SamplerLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kernels = juce::sampler_kernels;

template <typename Value>
class ExactSteps : public ::testing::Test {};

using StepTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (ExactSteps, StepTypes);

TYPED_TEST (ExactSteps, EqualAdditionsInTurnBitForBit)
{
    using Value = TypeParam;
    const auto spacingAt = [] (Value value) { return std::nextafter (value, (Value) 1e30) - value; };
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
    expectSameAsAddingInTurn ((Value) 1500, (Value) 0.75 + spacingAt ((Value) 1500) / 2, 64);
    expectSameAsAddingInTurn ((Value) 0.75, (Value) -2.5e-5 - spacingAt ((Value) 0.75) / 2, 64);
    expectSameAsAddingInTurn ((Value) 3000, spacingAt ((Value) 3000) / 4, 64);

    // Random starts, steps and lengths, as voices and envelopes meet them.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> logStart (-12.0, 20.0), logStep (-20.0, 2.0);
    std::uniform_int_distribution<int> length (1, 700);

    for (int round = 0; round < 20000; ++round)
    {
        const auto start = (Value) std::exp2 (logStart (random));
        const auto step = (Value) ((round % 3 == 0 ? -1.0 : 1.0) * std::exp2 (logStep (random)));
        expectSameAsAddingInTurn (start, step, length (random));
    }
}

TEST (SamplerKernels, ArctangentTableStaysWithinOneFloatStep)
{
    int differing = 0;

    for (int i = 0; i <= 1000000; ++i)
    {
        const auto level = (float) i / 1000000.0f;
        const auto exact = juce::CurveEnvelope::arctangentCurve (level);
        const auto fromTable = juce::sampler_kernels::arctangentTable.valueAt (level);
        ASSERT_LE (std::abs (fromTable - exact), std::nextafter (std::abs (exact), 2.0f) - std::abs (exact)) << level;
        differing += juce::exactlyEqual (fromTable, exact) ? 0 : 1;
    }

    EXPECT_LT (differing, 20000); // rare last-bit differences only
}

TEST (SamplerKernels, ArctangentRunsShapeLikeSingleLevels)
{
    // Rising and falling runs that cross segments, and the ends below 0 and above 1.
    for (const auto step : { 0.0007f, -0.0011f })
    {
        std::vector<float> levels;
        for (auto level = step > 0.0f ? -0.01f : 1.02f; level >= -0.02f && level <= 1.03f; level += step)
            levels.push_back (level);

        auto shaped = levels;
        kernels::arctangentTable.shapeMonotonicRun (shaped.data(), (int) shaped.size());

        for (size_t i = 0; i < levels.size(); ++i)
            ASSERT_EQ (shaped[i], kernels::arctangentTable.valueAt (levels[i])) << levels[i];
    }
}

TEST (SamplerKernels, FourWideMixingEqualsOneSampleAtATime)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f), unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> frame (0, 98);

    std::vector<float> left (100), right (100);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = sample (random);
        right[i] = sample (random);
    }

    for (int round = 0; round < 1000; ++round)
    {
        int indices[4];
        float alphas[4], envelope[4], outLeft[4] {}, outRight[4] {};
        for (int k = 0; k < 4; ++k)
        {
            indices[k] = frame (random);
            alphas[k] = unit (random);
            envelope[k] = unit (random);
        }

        const auto gainLeft = unit (random), gainRight = unit (random);

        kernels::Float4 alpha, envelopeValue, frames, nextFrames;
        std::memcpy (&alpha, alphas, sizeof (alpha));
        std::memcpy (&envelopeValue, envelope, sizeof (envelopeValue));
        kernels::LoadFramePairs (left.data(), indices, frames, nextFrames);
        const auto wideLeft = kernels::Interpolate (frames, nextFrames, alpha);
        kernels::LoadFramePairs (right.data(), indices, frames, nextFrames);
        const auto wideRight = kernels::Interpolate (frames, nextFrames, alpha);
        const auto [stereoLeft, stereoRight] = kernels::Pan<true> (wideLeft, wideRight, gainLeft, gainRight, envelopeValue);
        const auto [monoMix, unused] = kernels::Pan<false> (wideLeft, wideRight, gainLeft, gainRight, envelopeValue);
        kernels::AddTo (outLeft, stereoLeft);
        kernels::AddTo (outRight, stereoRight);

        for (int k = 0; k < 4; ++k)
        {
            const auto index = (size_t) indices[k];
            const auto l = kernels::Interpolate (left[index], left[index + 1], alphas[k]);
            const auto r = kernels::Interpolate (right[index], right[index + 1], alphas[k]);
            const auto [oneLeft, oneRight] = kernels::Pan<true> (l, r, gainLeft, gainRight, envelope[k]);
            const auto [oneMono, ignored] = kernels::Pan<false> (l, r, gainLeft, gainRight, envelope[k]);
            ASSERT_EQ (outLeft[k], oneLeft);
            ASSERT_EQ (outRight[k], oneRight);
            ASSERT_EQ (monoMix[k], oneMono);
        }
    }
}
