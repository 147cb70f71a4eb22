#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

/** The numeric kernels of the sampler's envelope and voice: how each curve steps
    and shapes its levels, and the mixing of interpolated, panned samples. The
    loops run on the widest vectors of the CPU at hand (chosen once, at the first
    call), and give the values of their one-sample formulas, but for the "Atan"
    curve's, which they approximate. */
namespace juce::sampler_kernels
{

inline constexpr double arctangentSlope = 15.707963268;
inline constexpr double arctangentScale = -0.66347;

inline double ExactArctangentCurve (double level)
{
    return 1.0 + arctangentScale * std::atan (arctangentSlope * (1.0 - level));
}

/** The "1/x" curve for one level. */
inline float ReciprocalShape (float level) noexcept
{
    // Branch-free like its vector form: the division is by a positive value in
    // every case, and a mask makes the result 0 where the denominator is not
    // positive (levels above 1.01, which the envelope never reaches).
    const auto denominator = (1.0f - level) * 99.0f + 1.0f;
    const auto reciprocal = 1.0f / std::max (denominator, std::numeric_limits<float>::min()) - 0.01f;
    return reciprocal * (float) (denominator > 0.0f);
}

/** Replaces each level by its "1/x" curve value, exactly as ReciprocalShape. */
void ShapeReciprocal (float* levels, int count) noexcept;

/** Replaces each level of a run that only rises or only falls (as an envelope
    stage's) by its "Atan" curve value, from polynomials in pieces: within 2.5e-7
    of ExactArctangentCurve, 0 at or below level 0 and 1 at or above level 1, and
    the same on every instruction set. */
void ShapeArctangent (float* levels, int count) noexcept;

/** One stretch of a voice: where it reads and how it mixes. Sample k is read at
    positions[k], or where none are given at firstPosition + k * positionStep, each
    of which must then be exact, as after HasEvenSteps (frame and fraction;
    positions given lie within rounding of those, the step is positive, and the
    frame after the last one read lies inside the channels)
    from each input channel, scaled by the envelope's value and the channel's
    gain, and added to the outputs; a mono output takes the mean of both sides. */
struct VoiceStretch
{
    const float* inLeft;
    const float* inRight;       // nullptr: a mono sample, read once for both sides
    int frameCount;             // in each input channel
    double firstPosition;
    double positionStep;
    const double* positions;
    const float* envelope;
    int count;
    float gainLeft;
    float gainRight;
    float* outLeft;
    float* outRight;            // nullptr: a mono output
};

/** values[k] = start + (k + 1) * increment for k below count, in the values' type:
    exact where every multiple of the increment and every sum is representable, as
    after HasEvenSteps. */
void FillEvenly (float start, float increment, float* values, int count) noexcept;
void FillEvenly (double start, double increment, double* values, int count) noexcept;

/** Mixes a stretch: the results equal those of the one-sample formulas, in the same
    order of operations. */
void MixStretch (const VoiceStretch& stretch) noexcept;

/** The levels of an envelope stage that adds its rate: levels[j] is
    start + (firstStep + j) * step, computed in double and rounded to float, each
    from the stage's start alone, so that no rounding carries from one to the next. */
void FillLine (double start, double step, double firstStep, float* levels, int count) noexcept;

/** A "Log" fall is formed in groups of this many samples, each from its own anchor. */
inline constexpr int fallGroup = 64;

/** The levels of a "Log" fall: the k-th sample of the stage is the anchor of its group
    of fallGroup samples (the stage's start, times the factor's fallGroup-th power once
    per group, in double) times the factor to the power k modulo fallGroup, rounded to
    float. powers holds the factor's powers 0 to fallGroup, anchor the anchor of the
    group of the first level, inGroup that level's place in its group. Returns the
    anchor of the group of the level after the last one. */
double FillFall (double anchor, const double* powers, int inGroup, float* levels, int count) noexcept;

/** The instruction set the kernels run on, for example "AVX2" or "AVX3" (AVX-512). */
const char* InstructionSetName() noexcept;

/** How each curve mode falls and shapes its levels, for the stage loops. */
struct LogCurve
{
    static constexpr bool multipliesByItsRate = true;
    static void Shape (float*, int) noexcept {}
};

struct ReciprocalCurve
{
    static constexpr bool multipliesByItsRate = false;
    static void Shape (float* levels, int numSamples) noexcept { ShapeReciprocal (levels, numSamples); }
};

struct ArctangentCurve
{
    static constexpr bool multipliesByItsRate = false;
    static void Shape (float* levels, int numSamples) noexcept { ShapeArctangent (levels, numSamples); }
};

} // namespace juce::sampler_kernels
