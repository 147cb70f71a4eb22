// Compiled once for each instruction set that Highway targets on this CPU family
// (this file includes itself through foreach_target.h); the first call picks the
// best one the CPU supports, so the same library runs on any x86-64 processor.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/voice/SamplerKernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "engine/voice/SamplerKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifndef KORVALE_ARCTANGENT_PIECES
#define KORVALE_ARCTANGENT_PIECES
namespace juce::sampler_kernels
{
/** The "Atan" curve in pieces of u = 1 - level, each a polynomial in u less the
    piece's centre, fitted once at start-up: the arctangent itself would take a
    division and a longer polynomial. The octaves of u from 2^-7 to 1 are split in
    halves, pieces 1 to 14, told apart by u's exponent and first fraction bit; piece 0
    holds u below 2^-7, and piece 15 (u of 1 and more, where the curve is 0) repeats
    piece 14. Evaluated in float, the curve is within 2.5e-7 of the exact one. */
struct ArctangentPieces
{
    static constexpr int count = 16;
    static constexpr int degree = 5;
    static constexpr int lowestOctave = -7;

    // A positive float's bits shifted right by 22 are its exponent and first fraction
    // bit: its half-octave, counted here from the one before 2^lowestOctave.
    static constexpr int firstHalfOctave = 2 * (127 + lowestOctave) - 1;

    static int PieceOf (float level) noexcept
    {
        const auto u = 1.0f - level;
        int32_t bits;
        std::memcpy (&bits, &u, sizeof (bits));
        return std::clamp ((bits >> 22) - firstHalfOctave, 0, count - 1);
    }

    alignas (64) float centres[count];
    alignas (64) float coefficients[degree + 1][count];   // [k]: of (u - centre)^k
};

extern const ArctangentPieces arctangentPieces;
} // namespace juce::sampler_kernels
#endif

HWY_BEFORE_NAMESPACE();

namespace juce::sampler_kernels::HWY_NAMESPACE
{

namespace hn = hwy::HWY_NAMESPACE;

/** Replaces each level by shape (tag, vector of levels). */
template <typename Shape>
HWY_INLINE void ShapeLevels (float* levels, int count, Shape&& shape)
{
    const hn::ScalableTag<float> d;
    const auto lanes = (int) hn::Lanes (d);
    int i = 0;

    for (; i + lanes <= count; i += lanes)
        hn::StoreU (shape (d, hn::LoadU (d, levels + i)), d, levels + i);

    if (i == count)
        return;

    // The rest through a copy padded to a whole vector.
    HWY_ALIGN float rest[HWY_MAX_BYTES / sizeof (float)] = {};

    for (int k = 0; i + k < count; ++k)
        rest[k] = levels[i + k];

    hn::Store (shape (d, hn::Load (d, rest)), d, rest);

    for (int k = 0; i + k < count; ++k)
        levels[i + k] = rest[k];
}

static void ShapeReciprocalLevels (float* levels, int count)
{
    ShapeLevels (levels, count, [] (auto d, auto level)
    {
        const auto denominator = hn::Add (hn::Mul (hn::Sub (hn::Set (d, 1.0f), level), hn::Set (d, 99.0f)), hn::Set (d, 1.0f));
        const auto safe = hn::Max (denominator, hn::Set (d, std::numeric_limits<float>::min()));
        const auto reciprocal = hn::Sub (hn::Div (hn::Set (d, 1.0f), safe), hn::Set (d, 0.01f));
        return hn::IfThenElseZero (denominator > hn::Zero (d), reciprocal);
    });
}

/** The "Atan" curve of a vector of u = 1 - level, inside the curve, from each lane's
    piece: coefficient (table) gives the table's values for the lanes. Separate
    multiplications and additions give the same values on every instruction set. */
template <typename D, typename Coefficient>
HWY_INLINE hn::Vec<D> ArctangentFromPieces (D, hn::Vec<D> u, Coefficient&& coefficient)
{
    const auto x = hn::Sub (u, coefficient (arctangentPieces.centres));
    auto curve = coefficient (arctangentPieces.coefficients[ArctangentPieces::degree]);

    for (int k = ArctangentPieces::degree - 1; k >= 0; --k)
        curve = hn::Add (hn::Mul (curve, x), coefficient (arctangentPieces.coefficients[k]));

    return curve;
}

static void ShapeArctangentLevels (float* levels, int count)
{
    using Pieces = ArctangentPieces;

    if (count <= 0)
        return;

    // A run's levels only rise or only fall: when its ends lie inside the curve and
    // in one piece, so do all of them, and every lane takes that piece's coefficients.
    const auto first = levels[0], last = levels[count - 1];
    const auto piece = Pieces::PieceOf (first);

    if (piece == Pieces::PieceOf (last) && std::min (first, last) > 0.0f && std::max (first, last) < 1.0f)
    {
        ShapeLevels (levels, count, [piece] (auto d, auto level)
        {
            return ArctangentFromPieces (d, hn::Sub (hn::Set (d, 1.0f), level),
                                         [&] (const float* table) { return hn::Set (d, table[piece]); });
        });
        return;
    }

    ShapeLevels (levels, count, [] (auto d, auto level)
    {
        const hn::RebindToSigned<decltype (d)> di;
        const auto one = hn::Set (d, 1.0f);
        const auto u = hn::Sub (one, level);
        const auto lanePieces = hn::Min (hn::Max (hn::Sub (hn::ShiftRight<22> (hn::BitCast (di, u)), hn::Set (di, Pieces::firstHalfOctave)),
                                                  hn::Zero (di)),
                                         hn::Set (di, Pieces::count - 1));

        // Sixteen pieces fit in one vector of the widest sets; narrower ones gather them.
        const auto curve = ArctangentFromPieces (d, u, [&] (const float* table)
        {
            if constexpr (hn::MaxLanes (d) >= Pieces::count)
                return hn::TableLookupLanes (hn::Load (d, table), hn::IndicesFromVec (d, lanePieces));
            else
                return hn::GatherIndex (d, table, lanePieces);
        });

        return hn::IfThenZeroElse (level <= hn::Zero (d), hn::IfThenElse (level >= one, one, curve));
    });
}

/** The mixing runs on whole vectors of floats. Read positions are doubles, held in
    two vectors for the lower and the upper lanes (one in scalar code); a vector's
    frames and fractions come from them exactly as one sample's would, so that the
    output does not depend on where blocks or vectors begin. */
using SampleTag = hn::ScalableTag<float>;
using FrameTag = hn::RebindToSigned<SampleTag>;
#if HWY_TARGET != HWY_SCALAR
using PositionTag = hn::Rebind<double, hn::Half<SampleTag>>;
#else
using PositionTag = hn::Rebind<double, SampleTag>;
#endif
constexpr int maxLanes = HWY_MAX_BYTES / sizeof (float);

/** Where a vector of samples reads: each lane's frame, and the fraction of the way
    from it to the next. */
struct Reading
{
    hn::Vec<FrameTag> frames;
    hn::Vec<SampleTag> alpha;
};

/** Where the frames of a vector lie: within one vector's lanes from the first, within
    twice that, or farther apart. */
enum class Spread
{
    oneWindow,
    twoWindows,
    gathered
};

/** How a vector of samples fetches the frames of one channel. Frames close together
    come from a window of one or two vectors, loaded whole and picked apart in
    registers; frames far apart are gathered. */
template <Spread spread>
class FrameFetch
{
public:
    explicit FrameFetch (const Reading& reading)
        : first (hn::GetLane (reading.frames))
    {
#if HWY_TARGET != HWY_SCALAR
        const FrameTag di;

        if constexpr (spread == Spread::gathered)
        {
            const hn::Half<FrameTag> dh;
            lowerOffsets = hn::ShiftLeft<2> (hn::PromoteTo (PairTag(), hn::LowerHalf (dh, reading.frames)));
            upperOffsets = hn::ShiftLeft<2> (hn::PromoteTo (PairTag(), hn::UpperHalf (dh, reading.frames)));
        }
        else
        {
            // A window starts at the first lane's frame.
            const auto relative = hn::Sub (reading.frames, hn::Set (di, first));
            const auto nextRelative = hn::Add (relative, hn::Set (di, 1));

            if constexpr (spread == Spread::oneWindow)
            {
                here = hn::IndicesFromVec (SampleTag(), relative);
                next = hn::IndicesFromVec (SampleTag(), nextRelative);
            }
            else
            {
                // Each half of the window is looked up with the index within it, and the
                // lanes whose frame lies in the upper half take that half's.
                const auto last = hn::Set (di, (int32_t) hn::Lanes (di) - 1);
                here = hn::IndicesFromVec (SampleTag(), hn::And (relative, last));
                next = hn::IndicesFromVec (SampleTag(), hn::And (nextRelative, last));
                hereUpper = hn::RebindMask (SampleTag(), hn::Gt (relative, last));
                nextUpper = hn::RebindMask (SampleTag(), hn::Gt (nextRelative, last));
            }
        }
#else
        frameIndices = reading.frames;
#endif
    }

    /** A channel's samples, interpolated between the frames. */
    hn::Vec<SampleTag> Interpolate (const float* channel, hn::Vec<SampleTag> alpha, hn::Vec<SampleTag> beta) const
    {
        const SampleTag ds;
        hn::Vec<SampleTag> frames, nextFrames;

#if HWY_TARGET != HWY_SCALAR
        if constexpr (spread == Spread::oneWindow)
        {
            const auto window = hn::LoadU (ds, channel + first);
            frames = hn::TableLookupLanes (window, here);
            nextFrames = hn::TableLookupLanes (window, next);
        }
        else if constexpr (spread == Spread::twoWindows)
        {
            const auto lower = hn::LoadU (ds, channel + first);
            const auto upper = hn::LoadU (ds, channel + first + hn::Lanes (ds));
            frames = hn::IfThenElse (hereUpper, hn::TableLookupLanes (upper, here), hn::TableLookupLanes (lower, here));
            nextFrames = hn::IfThenElse (nextUpper, hn::TableLookupLanes (upper, next), hn::TableLookupLanes (lower, next));
        }
        else
        {
            // Each frame and the one after it as one 8-byte element: half the elements to
            // gather. The first float of a pair lies in the element's lower half (little-endian).
            const auto* pairs = reinterpret_cast<const int64_t*> (channel);
            const auto lowerPairs = hn::BitCast (ds, hn::GatherOffset (PairTag(), pairs, lowerOffsets));
            const auto upperPairs = hn::BitCast (ds, hn::GatherOffset (PairTag(), pairs, upperOffsets));
            frames = hn::ConcatEven (ds, upperPairs, lowerPairs);
            nextFrames = hn::ConcatOdd (ds, upperPairs, lowerPairs);
        }
#else
        frames = hn::GatherIndex (ds, channel, frameIndices);
        nextFrames = hn::GatherIndex (ds, channel + 1, frameIndices);
#endif

        return hn::Add (hn::Mul (frames, beta), hn::Mul (nextFrames, alpha));
    }

private:
    int32_t first;
#if HWY_TARGET != HWY_SCALAR
    using PairTag = hn::Repartition<int64_t, SampleTag>;
    using Indices = decltype (hn::IndicesFromVec (SampleTag(), hn::Zero (FrameTag())));
    Indices here, next;
    hn::Mask<SampleTag> hereUpper, nextUpper;
    hn::Vec<PairTag> lowerOffsets, upperOffsets;
#else
    hn::Vec<FrameTag> frameIndices;
#endif
};

/** Mixes one vector of samples; envelope and outputs hold a whole vector. */
template <bool stereoIn, bool stereoOut, Spread spread>
HWY_INLINE void MixVector (const VoiceStretch& stretch, const Reading& reading, const float* envelope, float* outLeft, float* outRight)
{
    const SampleTag ds;
    const FrameFetch<spread> fetch (reading);
    const auto beta = hn::Sub (hn::Set (ds, 1.0f), reading.alpha);

    auto left = fetch.Interpolate (stretch.inLeft, reading.alpha, beta);
    auto right = stereoIn ? fetch.Interpolate (stretch.inRight, reading.alpha, beta) : left;

    const auto envelopeValue = hn::LoadU (ds, envelope);
    left = hn::Mul (left, hn::Mul (hn::Set (ds, stretch.gainLeft), envelopeValue));
    right = hn::Mul (right, hn::Mul (hn::Set (ds, stretch.gainRight), envelopeValue));

    if constexpr (stereoOut)
    {
        hn::StoreU (hn::Add (hn::LoadU (ds, outLeft), left), ds, outLeft);
        hn::StoreU (hn::Add (hn::LoadU (ds, outRight), right), ds, outRight);
    }
    else
    {
        const auto mean = hn::Mul (hn::Add (left, right), hn::Set (ds, 0.5f));
        hn::StoreU (hn::Add (hn::LoadU (ds, outLeft), mean), ds, outLeft);
    }
}

/** The reading of a vector from its positions: the lower lanes' and the upper lanes'. */
HWY_INLINE Reading ReadingOf (hn::Vec<PositionTag> lower, [[maybe_unused]] hn::Vec<PositionTag> upper)
{
    const SampleTag ds;
    const FrameTag di;
    const PositionTag dp;

#if HWY_TARGET != HWY_SCALAR
    const hn::Half<SampleTag> dh;
    const hn::Half<FrameTag> dhi;
    const auto lowerFrames = hn::DemoteTo (dhi, lower);
    const auto upperFrames = hn::DemoteTo (dhi, upper);
    const auto lowerFractions = hn::DemoteTo (dh, hn::Sub (lower, hn::PromoteTo (dp, lowerFrames)));
    const auto upperFractions = hn::DemoteTo (dh, hn::Sub (upper, hn::PromoteTo (dp, upperFrames)));
    return { hn::Combine (di, upperFrames, lowerFrames), hn::Combine (ds, upperFractions, lowerFractions) };
#else
    const auto frame = hn::DemoteTo (di, lower);
    return { frame, hn::DemoteTo (ds, hn::Sub (lower, hn::PromoteTo (dp, frame))) };
#endif
}

template <bool stereoIn, bool stereoOut, Spread spread>
void MixLanes (const VoiceStretch& given)
{
    // A copy of its own, so that the writes to the outputs cannot be taken for
    // writes to the gains and pointers, which would then be read again every vector.
    const auto stretch = given;
    const SampleTag ds;
    const auto lanes = (int) hn::Lanes (ds);

    // Sample k reads at firstPosition + k * positionStep, in two vectors of doubles:
    // the lower lanes' and the upper lanes'. Every such position is exact (the step
    // is even), so a vector's positions are those of the vector before plus lanes
    // steps, exactly.
    const PositionTag dp;
    const auto upperStart = HWY_TARGET == HWY_SCALAR ? 0 : (int) hn::Lanes (dp);
    const auto first = hn::Set (dp, stretch.firstPosition);
    const auto step = hn::Set (dp, stretch.positionStep);
    const auto stride = hn::Set (dp, (double) lanes * stretch.positionStep);
    auto lowerPositions = hn::Add (first, hn::Mul (hn::Iota (dp, 0.0), step));
    auto upperPositions = hn::Add (first, hn::Mul (hn::Iota (dp, (double) upperStart), step));

    const auto readingOfPositions = [&] (const double* positions)
    {
        return ReadingOf (hn::LoadU (dp, positions), hn::LoadU (dp, positions + upperStart));
    };

    int i = 0;

    for (; i + lanes <= stretch.count; i += lanes)
    {
        const auto reading = stretch.positions != nullptr ? readingOfPositions (stretch.positions + i)
                                                          : ReadingOf (lowerPositions, upperPositions);
        lowerPositions = hn::Add (lowerPositions, stride);
        upperPositions = hn::Add (upperPositions, stride);

        MixVector<stereoIn, stereoOut, spread> (stretch, reading, stretch.envelope + i,
                                                stretch.outLeft + i, stereoOut ? stretch.outRight + i : nullptr);
    }

    if (i == stretch.count)
        return;

    // The rest through copies padded to a whole vector; padded lanes read where the last real one does.
    const auto rest = stretch.count - i;
    HWY_ALIGN float envelope[maxLanes], outLeft[maxLanes], outRight[maxLanes];
    HWY_ALIGN double positions[maxLanes];

    for (int k = 0; k < lanes; ++k)
    {
        const auto source = std::min (k, rest - 1);
        positions[k] = stretch.positions != nullptr ? stretch.positions[i + source]
                                                    : stretch.firstPosition + (double) (i + source) * stretch.positionStep;
        envelope[k] = stretch.envelope[i + source];
        outLeft[k] = stretch.outLeft[i + source];
        outRight[k] = stereoOut ? stretch.outRight[i + source] : 0.0f;
    }

    MixVector<stereoIn, stereoOut, spread> (stretch, readingOfPositions (positions), envelope, outLeft, outRight);

    for (int k = 0; k < rest; ++k)
    {
        stretch.outLeft[i + k] = outLeft[k];

        if constexpr (stereoOut)
            stretch.outRight[i + k] = outRight[k];
    }
}

/** How far apart the frames of a vector lie, counting the frame after the last; a
    window's whole vectors must lie inside the channels. */
static Spread SpreadOf (const VoiceStretch& stretch)
{
    const auto lanes = (int) hn::Lanes (SampleTag());
    const auto lastPosition = stretch.firstPosition + (stretch.count - 1) * stretch.positionStep;
    // Frames of lanes samples in a row lie at most floor ((lanes - 1) * step) + 1
    // apart; the margin covers the rounding of the positions.
    const auto spread = std::floor ((lanes - 1) * stretch.positionStep * (1.0 + 1.0e-9) + 1.0e-9) + 1.0;

    if (HWY_TARGET == HWY_SCALAR || lastPosition + 2 * lanes + 1 > stretch.frameCount)
        return Spread::gathered;

    return spread <= lanes - 2 ? Spread::oneWindow : spread <= 2 * lanes - 2 ? Spread::twoWindows : Spread::gathered;
}

template <bool stereoIn, bool stereoOut>
void MixFetching (const VoiceStretch& stretch)
{
    switch (SpreadOf (stretch))
    {
        case Spread::oneWindow:  return MixLanes<stereoIn, stereoOut, Spread::oneWindow> (stretch);
        case Spread::twoWindows: return MixLanes<stereoIn, stereoOut, Spread::twoWindows> (stretch);
        case Spread::gathered:
        default:                 return MixLanes<stereoIn, stereoOut, Spread::gathered> (stretch);
    }
}

static void MixStretchLanes (const VoiceStretch& stretch)
{
    if (stretch.inRight != nullptr)
        return stretch.outRight != nullptr ? MixFetching<true, true> (stretch) : MixFetching<true, false> (stretch);

    return stretch.outRight != nullptr ? MixFetching<false, true> (stretch) : MixFetching<false, false> (stretch);
}

/** values[k] = start + (k + 1) * increment, in Value lanes. */
template <typename Value>
void FillEvenLanes (Value start, Value increment, Value* values, int count)
{
    const hn::ScalableTag<Value> d;
    const auto lanes = (int) hn::Lanes (d);
    const auto step = hn::Set (d, increment);
    const auto stride = hn::Set (d, (Value) lanes);
    auto multiple = hn::Iota (d, (Value) 1);
    int i = 0;

    // Each value is formed from its own multiple, so no rounding carries from one to the next.
    for (; i + lanes <= count; i += lanes, multiple = hn::Add (multiple, stride))
        hn::StoreU (hn::Add (hn::Set (d, start), hn::Mul (multiple, step)), d, values + i);

    for (; i < count; ++i)
        values[i] = start + (Value) (i + 1) * increment;
}

static void FillEvenFloats (float start, float increment, float* values, int count)
{
    FillEvenLanes (start, increment, values, count);
}

static void FillEvenDoubles (double start, double increment, double* values, int count)
{
    FillEvenLanes (start, increment, values, count);
}

/** Envelope levels from doubles, rounded to floats: a vector of doubles fills half
    a vector of floats (a whole one on the scalar target). */
using LevelTag = hn::ScalableTag<double>;
using RoundedTag = hn::Rebind<float, LevelTag>;

static void FillLineLanes (double start, double step, double firstStep, float* levels, int count)
{
    const LevelTag dd;
    const RoundedTag df;
    const auto lanes = (int) hn::Lanes (dd);
    const auto origin = hn::Set (dd, start);
    const auto slope = hn::Set (dd, step);
    const auto stride = hn::Set (dd, (double) lanes);
    auto steps = hn::Add (hn::Set (dd, firstStep), hn::Iota (dd, 0.0));
    int j = 0;

    // The counts of steps are whole numbers, exact in double, so each level is one
    // multiplication and one addition from the start, as in the one-level formula.
    for (; j + lanes <= count; j += lanes, steps = hn::Add (steps, stride))
        hn::StoreU (hn::DemoteTo (df, hn::Add (origin, hn::Mul (steps, slope))), df, levels + j);

    for (; j < count; ++j)
        levels[j] = (float) (start + (firstStep + (double) j) * step);
}

static double FillFallLanes (double anchor, const double* powers, int inGroup, float* levels, int count)
{
    const LevelTag dd;
    const RoundedTag df;
    const auto lanes = (int) hn::Lanes (dd);

    for (int j = 0; j < count;)
    {
        const auto run = std::min (count - j, fallGroup - inGroup);
        const auto groupAnchor = hn::Set (dd, anchor);
        int k = 0;

        for (; k + lanes <= run; k += lanes)
            hn::StoreU (hn::DemoteTo (df, hn::Mul (groupAnchor, hn::LoadU (dd, powers + inGroup + k))), df, levels + j + k);

        for (; k < run; ++k)
            levels[j + k] = (float) (anchor * powers[inGroup + k]);

        j += run;
        inGroup += run;

        if (inGroup == fallGroup)
        {
            anchor *= powers[fallGroup];
            inGroup = 0;
        }
    }

    return anchor;
}

static int64_t ThisTarget()
{
    return HWY_TARGET;
}

} // namespace juce::sampler_kernels::HWY_NAMESPACE

HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace juce::sampler_kernels
{

namespace
{
    /** Interpolates the exact curve at the Chebyshev nodes of each piece (from, to),
        and writes the polynomial in powers of u less the centre. */
    ArctangentPieces FitArctangentPieces()
    {
        using Pieces = ArctangentPieces;
        constexpr int terms = Pieces::degree + 1;
        ArctangentPieces pieces {};

        for (int p = 0; p < Pieces::count; ++p)
        {
            // Piece 0 spans [0, 2^lowestOctave), the next ones the half-octaves above it,
            // and the last one repeats the top half-octave.
            auto from = 0.0, to = std::ldexp (1.0, Pieces::lowestOctave);

            if (p > 0)
            {
                const auto halfOctave = std::min (p, Pieces::count - 2) - 1;
                const auto octave = std::ldexp (1.0, Pieces::lowestOctave + halfOctave / 2);
                from = octave * (1.0 + 0.5 * (halfOctave % 2));
                to = from + 0.5 * octave;
            }

            const auto centre = 0.5 * (from + to), radius = 0.5 * (to - from);

            // The Chebyshev series of the curve over the piece, in s = (u - centre) / radius.
            double chebyshev[terms] {};

            for (int j = 0; j < terms; ++j)
            {
                const auto angle = std::acos (-1.0) * (j + 0.5) / terms;
                const auto value = ExactArctangentCurve (1.0 - (centre + radius * std::cos (angle)));

                for (int k = 0; k < terms; ++k)
                    chebyshev[k] += (k == 0 ? 1.0 : 2.0) / terms * value * std::cos (k * angle);
            }

            // Summed in powers of s: T(0) = 1, T(1) = s, T(k + 1) = 2 s T(k) - T(k - 1).
            double powers[terms] {}, before[terms] {}, current[terms] { 1.0 };

            for (int k = 0; k < terms; ++k)
            {
                double next[terms];

                for (int i = 0; i < terms; ++i)
                {
                    powers[i] += chebyshev[k] * current[i];
                    next[i] = (i > 0 ? (k == 0 ? 1.0 : 2.0) * current[i - 1] : 0.0) - before[i];
                }

                std::copy (current, current + terms, before);
                std::copy (next, next + terms, current);
            }

            pieces.centres[p] = (float) centre;

            for (int i = 0; i < terms; ++i)
                pieces.coefficients[i][p] = (float) (powers[i] / std::pow (radius, i));
        }

        return pieces;
    }
} // namespace

const ArctangentPieces arctangentPieces = FitArctangentPieces();

HWY_EXPORT (ShapeReciprocalLevels);
HWY_EXPORT (ShapeArctangentLevels);
HWY_EXPORT (MixStretchLanes);
HWY_EXPORT (FillLineLanes);
HWY_EXPORT (FillFallLanes);
HWY_EXPORT (ThisTarget);
HWY_EXPORT (FillEvenFloats);
HWY_EXPORT (FillEvenDoubles);

void FillEvenly (float start, float increment, float* values, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (FillEvenFloats) (start, increment, values, count);
}

void FillEvenly (double start, double increment, double* values, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (FillEvenDoubles) (start, increment, values, count);
}

void ShapeReciprocal (float* levels, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (ShapeReciprocalLevels) (levels, count);
}

void ShapeArctangent (float* levels, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (ShapeArctangentLevels) (levels, count);
}

void MixStretch (const VoiceStretch& stretch) noexcept
{
    HWY_DYNAMIC_DISPATCH (MixStretchLanes) (stretch);
}

void FillLine (double start, double step, double firstStep, float* levels, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (FillLineLanes) (start, step, firstStep, levels, count);
}

double FillFall (double anchor, const double* powers, int inGroup, float* levels, int count) noexcept
{
    return HWY_DYNAMIC_DISPATCH (FillFallLanes) (anchor, powers, inGroup, levels, count);
}

const char* InstructionSetName() noexcept
{
    return hwy::TargetName (HWY_DYNAMIC_DISPATCH (ThisTarget)());
}

} // namespace juce::sampler_kernels
#endif
