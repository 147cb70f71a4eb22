/*
 * Checks that a WaveSummary, built from a buffer and a count of frames, gives for each channel the
 * lowest (getStart) and highest (getEnd) sample over a span of columns. The second test covers
 * sounds shorter than the number of columns, a channel past the last, zero frames and a
 * default-built summary, each of which must yield an empty or well-formed range.
 */
#include "engine/voice/WaveSummary.h"

#include <gtest/gtest.h>

TEST (WaveSummary, KeepsEachChannelsExtremesPerColumn)
{
    // Left: a ramp from -1 up to 1; right: silence with one spike at a quarter.
    constexpr int frames = 4096;
    // Four spare frames let a sample be planted past the summarised count; the 5.0 written there
    // must not lift the ramp's maximum above 1.
    juce::AudioBuffer<float> audio (2, frames + 4);
    audio.clear();

    for (int i = 0; i < frames; ++i)
        audio.setSample (0, i, -1.0f + 2.0f * (float) i / (frames - 1));

    audio.setSample (1, frames / 4, 0.75f);
    audio.setSample (0, frames + 2, 5.0f); // past the frames summarised

    const WaveSummary summary (audio, frames);
    ASSERT_EQ (summary.getNumChannels(), 2);

    EXPECT_NEAR (summary.Extremes (0, 0, 1).getStart(), -1.0f, 1.0e-6f);
    EXPECT_NEAR (summary.Extremes (0, WaveSummary::numColumns - 1, WaveSummary::numColumns).getEnd(), 1.0f, 1.0e-6f);
    EXPECT_NEAR (summary.Extremes (0, 0, WaveSummary::numColumns).getLength(), 2.0f, 1.0e-6f);

    const auto spikeColumn = WaveSummary::numColumns / 4;
    EXPECT_EQ (summary.Extremes (1, spikeColumn, spikeColumn + 1).getEnd(), 0.75f);
    // The columns before the spike hold only silence, so their highest sample is exactly 0.
    EXPECT_EQ (summary.Extremes (1, 0, spikeColumn).getEnd(), 0.0f);
    EXPECT_EQ (summary.Extremes (1, 0, 0.2).getEnd(), 0.0f); // less than a column still reads one
}

TEST (WaveSummary, ShortAndEmptySoundsAreSafe)
{
    juce::AudioBuffer<float> audio (1, 3);
    audio.clear();
    audio.setSample (0, 1, -0.5f);

    const WaveSummary summary (audio, 3);
    EXPECT_EQ (summary.getNumChannels(), 1);
    EXPECT_EQ (summary.Extremes (0, 0, WaveSummary::numColumns).getStart(), -0.5f);
    EXPECT_TRUE (summary.Extremes (3, 0, 1).isEmpty());

    EXPECT_TRUE (WaveSummary (audio, 0).isEmpty());
    EXPECT_TRUE (WaveSummary().isEmpty());
    EXPECT_TRUE (WaveSummary().Extremes (0, 0, 1).isEmpty());
}
