#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

/** The numeric kernels of the sampler's envelope and voice: how each curve steps
    and shapes its levels (with the "Atan" table), and the four-wide mixing of
    interpolated, panned samples. Each vector path gives exactly the values of its
    one-sample path. */
namespace juce::sampler_kernels
{

inline constexpr double arctangentSlope = 15.707963268;
inline constexpr double arctangentScale = -0.66347;

inline double ExactArctangentCurve (double level)
{
    return 1.0 + arctangentScale * std::atan (arctangentSlope * (1.0 - level));
}

/** The "Atan" curve as one cubic per stretch of levels, each matching the curve
    and its slope at both ends (Hermite): the error stays below 1e-8, far under
    a float step, and a lookup costs three multiplications. */
class ArctangentTable
{
public:
    static constexpr int intervals = 512;

    ArctangentTable();

    /** Which cubic a level reads: -1 at or below 0 (silent), `intervals` at or
        above 1 (full level). Rises with the level, so a run of levels that only
        rises or only falls visits the segments in order. */
    static int segmentOf (float level) noexcept
    {
        if (level >= 1.0f)
            return intervals;

        if (level <= 0.0f)
            return -1;

        return std::min ((int) ((double) level * intervals), intervals - 1);
    }

    float valueAt (float level) const noexcept
    {
        const auto segment = segmentOf (level);
        shapeSegment (&level, 1, segment);
        return level;
    }

    /** Shapes levels that all lie in one segment: one cubic for all of them, a loop that vectorises. */
    void shapeSegment (float* levels, int count, int segment) const noexcept
    {
        if (segment < 0 || segment >= intervals)
        {
            std::fill (levels, levels + count, segment < 0 ? 0.0f : 1.0f);
            return;
        }

        evaluateCubic (levels, count, cubics[(size_t) segment].data(), (double) segment);
    }

    /** Shapes a run of levels that only rises or only falls, segment by segment. */
    void shapeMonotonicRun (float* levels, int count) const noexcept
    {
        for (int i = 0; i < count;)
        {
            const auto segment = segmentOf (levels[i]);
            const auto* end = std::partition_point (levels + i + 1, levels + count,
                                                    [segment] (float level) { return segmentOf (level) == segment; });
            const auto length = (int) (end - levels) - i;
            shapeSegment (levels + i, length, segment);
            i += length;
        }
    }

private:
    /** Replaces each level by the cubic c at its fraction of the segment. With AVX2
        four doubles go through each operation instead of two; AVX2 brings no fused
        multiply-add, so both versions round alike and give the same floats. */
    static void evaluateCubic (float* levels, int count, const double* c, double segment) noexcept;

    std::array<std::array<double, 4>, intervals> cubics {};
};

/** The one table, built when the library loads. */
extern const ArctangentTable arctangentTable;

/** The "1/x" curve for one level, inline so that the stage loops vectorise it. */
inline float ReciprocalShape (float level) noexcept
{
    // Branch-free, so that loops over many levels vectorise: the division is by a
    // positive value in every case, and a mask makes the result 0 where the
    // denominator is not positive (levels above 1.01, which the envelope never reaches).
    const auto denominator = (1.0f - level) * 99.0f + 1.0f;
    const auto reciprocal = 1.0f / std::max (denominator, std::numeric_limits<float>::min()) - 0.01f;
    return reciprocal * (float) (denominator > 0.0f);
}

/** Four floats in one vector register (GCC's and Clang's vector extension). */
using Float4 = float __attribute__ ((vector_size (16)));
using Float2 = float __attribute__ ((vector_size (8)));

/** The frames at four indices of a channel, and the frames after them: each
    frame and its successor come in one 8-byte load. */
inline void LoadFramePairs (const float* channel, const int* indices, Float4& frames, Float4& nextFrames) noexcept
{
    Float2 pairs[4];

    for (int k = 0; k < 4; ++k)
        std::memcpy (pairs + k, channel + indices[k], sizeof (Float2));

    const Float4 low = __builtin_shufflevector (pairs[0], pairs[1], 0, 1, 2, 3);
    const Float4 high = __builtin_shufflevector (pairs[2], pairs[3], 0, 1, 2, 3);
    frames = __builtin_shufflevector (low, high, 0, 2, 4, 6);
    nextFrames = __builtin_shufflevector (low, high, 1, 3, 5, 7);
}

inline void AddTo (float* destination, Float4 values) noexcept
{
    Float4 sum;
    std::memcpy (&sum, destination, sizeof (sum));
    sum += values;
    std::memcpy (destination, &sum, sizeof (sum));
}

/** Linear interpolation between a frame and the next; for one sample or four. */
template <typename Value>
Value Interpolate (Value frame, Value nextFrame, Value alpha) noexcept
{
    return frame * (1.0f - alpha) + nextFrame * alpha;
}

/** The pair of outputs for one sample or four: panned and enveloped, or for a mono
    output both channels' mean in the first. */
template <bool stereoOut, typename Value>
std::pair<Value, Value> Pan (Value left, Value right, float gainLeft, float gainRight, Value envelopeValue) noexcept
{
    left *= gainLeft * envelopeValue;
    right *= gainRight * envelopeValue;

    if constexpr (stereoOut)
        return { left, right };
    else
        return { (left + right) * 0.5f, right };
}

/** How each curve mode steps its level and shapes its output, for the stage loops.
    Shape() takes the levels of one stage, which only rise or only fall. */
struct LogCurve
{
    static constexpr bool addsItsRate = false;
    static float Step (float level, float rate) noexcept { return level * rate; }
    static void Shape (float*, int) noexcept {}
};

struct ReciprocalCurve
{
    static constexpr bool addsItsRate = true;
    static float Step (float level, float rate) noexcept { return level - rate; }

    static void Shape (float* levels, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            levels[i] = ReciprocalShape (levels[i]);
    }
};

struct ArctangentCurve
{
    static constexpr bool addsItsRate = true;
    static float Step (float level, float rate) noexcept { return level - rate; }

    static void Shape (float* levels, int numSamples) noexcept
    {
        arctangentTable.shapeMonotonicRun (levels, numSamples);
    }
};

} // namespace juce::sampler_kernels
