/*
 * Tests RandomDraws, a seeded source of floats read with Next: equal seeds must repeat a sequence,
 * reseeding must restart it, and draws must lie in [0, 1) with a mean near 0.5.
 */
#include "engine/voice/RandomDraws.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<float> Draws (RandomDraws& draws, int count)
    {
        std::vector<float> values;

        for (int i = 0; i < count; ++i)
            values.push_back (draws.Next());

        return values;
    }
} // namespace

TEST (RandomDraws, ASeedGivesItsOwnSequenceAgainAndAgain)
{
    RandomDraws first, second, other;
    first.Seed (42);
    second.Seed (42);
    other.Seed (43);
    const auto sequence = Draws (first, 1000);

    EXPECT_EQ (sequence, Draws (second, 1000));
    EXPECT_NE (sequence, Draws (other, 1000));

    first.Seed (42);
    EXPECT_EQ (sequence, Draws (first, 1000)) << "seeding again starts the sequence over";

    // Uniform in [0, 1): neighbouring draws and seeds are not related.
    double sum = 0.0;
    for (const auto value : sequence)
    {
        EXPECT_GE (value, 0.0f);
        EXPECT_LT (value, 1.0f);
        sum += value;
    }
    // 1000 uniform draws average close to 0.5; the 0.05 margin allows for chance.
    EXPECT_NEAR (sum / 1000.0, 0.5, 0.05);
}

TEST (RandomDraws, UnseededDrawsDifferFromRunToRun)
{
    RandomDraws draws;
    // Neither object is given a seed, so two unseeded sources must not produce the same 16 draws.
    EXPECT_NE (Draws (draws, 16), Draws (RandomDraws::Unseeded(), 16));
}
