// Compiled once for each instruction set that Highway targets on this CPU family
// (this file includes itself through foreach_target.h); the first call picks the
// best one the CPU supports, so the same library runs on any x86-64 processor.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/SamplerKernels.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#include "engine/SamplerKernels.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

static void ShapeArctangentLevels (float* levels, int count)
{
    ShapeLevels (levels, count, [] (auto d, auto level)
    {
        const auto one = hn::Set (d, 1.0f);
        const auto angle = hn::Atan (d, hn::Mul (hn::Set (d, (float) arctangentSlope), hn::Sub (one, level)));
        const auto curve = hn::Add (one, hn::Mul (hn::Set (d, (float) arctangentScale), angle));
        return hn::IfThenZeroElse (level <= hn::Zero (d), hn::IfThenElse (level >= one, one, curve));
    });
}

/** Doubles carry the read positions, so each vector holds as many floats as a
    vector of doubles: positions, frames and mixing all line up lane by lane. */
using PositionTag = hn::ScalableTag<double>;
using SampleTag = hn::Rebind<float, PositionTag>;
using FrameTag = hn::Rebind<int32_t, PositionTag>;
constexpr int maxLanes = HWY_MAX_BYTES / sizeof (double);

/** Where a vector of samples finds its frames, and how it fetches those of one channel.
    Frames close together (windowed) come from one window of twice a vector's lanes,
    loaded whole and picked apart in registers; frames far apart, one by one. */
template <bool windowed>
class FrameFetch
{
public:
    explicit FrameFetch (hn::Vec<PositionTag> readPosition)
        : position (readPosition),
          frame (hn::DemoteTo (FrameTag(), position)),
          first (hn::GetLane (frame))
    {
#if HWY_TARGET != HWY_SCALAR
        if constexpr (windowed)
        {
            const WindowIndexTag di;
            const auto relative = hn::ZeroExtendVector (di, hn::Sub (frame, hn::Set (FrameTag(), first)));
            here = hn::IndicesFromVec (WindowTag(), relative);
            next = hn::IndicesFromVec (WindowTag(), hn::Add (relative, hn::Set (di, 1)));
        }
        else
        {
            pairOffsets = hn::ShiftLeft<2> (hn::PromoteTo (PairTag(), frame));
        }
#endif
    }

    /** The fraction of the way from each frame to the next. */
    hn::Vec<SampleTag> Alpha() const
    {
        return hn::DemoteTo (SampleTag(), hn::Sub (position, hn::PromoteTo (PositionTag(), frame)));
    }

    /** A channel's samples, interpolated between the frames. */
    hn::Vec<SampleTag> Interpolate (const float* channel, hn::Vec<SampleTag> alpha, hn::Vec<SampleTag> beta) const
    {
        const SampleTag ds;
        hn::Vec<SampleTag> frames, nextFrames;

#if HWY_TARGET != HWY_SCALAR
        if constexpr (windowed)
        {
            const auto window = hn::LoadU (WindowTag(), channel + first);
            frames = hn::LowerHalf (ds, hn::TableLookupLanes (window, here));
            nextFrames = hn::LowerHalf (ds, hn::TableLookupLanes (window, next));
        }
        else
        {
            // Each frame and the one after it as one 8-byte element: half the elements to
            // gather. The first float of a pair lies in the element's lower half (little-endian).
            const hn::RebindToUnsigned<PairTag> du;
            const hn::Rebind<uint32_t, PositionTag> dh;
            const auto pairs = hn::BitCast (du, hn::GatherOffset (PairTag(), reinterpret_cast<const int64_t*> (channel), pairOffsets));
            frames = hn::BitCast (ds, hn::TruncateTo (dh, pairs));
            nextFrames = hn::BitCast (ds, hn::TruncateTo (dh, hn::ShiftRight<32> (pairs)));
        }
#else
        frames = hn::GatherIndex (ds, channel, frame);
        nextFrames = hn::GatherIndex (ds, channel + 1, frame);
#endif

        return hn::Add (hn::Mul (frames, beta), hn::Mul (nextFrames, alpha));
    }

private:
#if HWY_TARGET != HWY_SCALAR
    using WindowTag = hn::Twice<SampleTag>;
    using WindowIndexTag = hn::RebindToSigned<WindowTag>;
    using WindowIndices = decltype (hn::IndicesFromVec (WindowTag(), hn::Zero (WindowIndexTag())));
    using PairTag = hn::Rebind<int64_t, PositionTag>;
    WindowIndices here, next;
    hn::Vec<PairTag> pairOffsets;
#endif
    hn::Vec<PositionTag> position;
    hn::Vec<FrameTag> frame;
    int32_t first;
};

/** Mixes one vector of samples read at the positions; envelope and outputs hold a whole vector. */
template <bool stereoIn, bool stereoOut, bool windowed>
HWY_INLINE void MixVector (const VoiceStretch& stretch, hn::Vec<PositionTag> position, const float* envelope, float* outLeft, float* outRight)
{
    const SampleTag ds;
    const FrameFetch<windowed> fetch (position);
    const auto alpha = fetch.Alpha();
    const auto beta = hn::Sub (hn::Set (ds, 1.0f), alpha);

    auto left = fetch.Interpolate (stretch.inLeft, alpha, beta);
    auto right = stereoIn ? fetch.Interpolate (stretch.inRight, alpha, beta) : left;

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

/** The envelope's values for the next lanes samples: read from the stretch's, or
    stepped here from the level when it falls by its factor per sample, so that
    the chain of multiplications runs alongside the mixing of the samples before. */
template <bool falling>
HWY_INLINE const float* EnvelopeValues (const VoiceStretch& stretch, int offset, int lanes, float& level, float* values)
{
    if constexpr (! falling)
        return stretch.envelope + offset;

    for (int k = 0; k < lanes; ++k)
        values[k] = level = level * stretch.fallingFactor;

    return values;
}

template <bool stereoIn, bool stereoOut, bool falling, bool windowed>
float MixLanes (const VoiceStretch& given)
{
    // A copy of its own, so that the writes to the outputs cannot be taken for
    // writes to the gains and pointers, which would then be read again every vector.
    const auto stretch = given;
    const PositionTag dp;
    const auto lanes = (int) hn::Lanes (dp);
    const auto first = hn::Set (dp, stretch.firstPosition);
    const auto step = hn::Set (dp, stretch.positionStep);
    auto sample = hn::Iota (dp, 0.0);
    auto level = stretch.fallingFrom;
    HWY_ALIGN float fallen[maxLanes];
    int i = 0;

    // The positions of a vector: given, or the first one's plus the samples' steps.
    const auto positionsFrom = [&] (int offset)
    {
        return stretch.positions != nullptr ? hn::LoadU (dp, stretch.positions + offset) : hn::Add (first, hn::Mul (sample, step));
    };

    for (; i + lanes <= stretch.count; i += lanes, sample = hn::Add (sample, hn::Set (dp, (double) lanes)))
        MixVector<stereoIn, stereoOut, windowed> (stretch, positionsFrom (i),
                                                  EnvelopeValues<falling> (stretch, i, lanes, level, fallen),
                                                  stretch.outLeft + i, stereoOut ? stretch.outRight + i : nullptr);

    if (i == stretch.count)
        return level;

    // The rest through copies padded to a whole vector; padded lanes read where the last real one does.
    const auto rest = stretch.count - i;
    const auto* restOfEnvelope = EnvelopeValues<falling> (stretch, i, rest, level, fallen);
    HWY_ALIGN double positions[maxLanes];
    HWY_ALIGN float envelope[maxLanes], outLeft[maxLanes], outRight[maxLanes];

    for (int k = 0; k < lanes; ++k)
    {
        const auto source = std::min (k, rest - 1);
        positions[k] = stretch.positions != nullptr ? stretch.positions[i + source] : 0.0;
        envelope[k] = restOfEnvelope[source];
        outLeft[k] = stretch.outLeft[i + source];
        outRight[k] = stereoOut ? stretch.outRight[i + source] : 0.0f;
    }

    sample = hn::Min (sample, hn::Set (dp, (double) (stretch.count - 1)));
    const auto restPositions = stretch.positions != nullptr ? hn::Load (dp, positions) : hn::Add (first, hn::Mul (sample, step));
    MixVector<stereoIn, stereoOut, windowed> (stretch, restPositions, envelope, outLeft, outRight);
    for (int k = 0; k < rest; ++k)
    {
        stretch.outLeft[i + k] = outLeft[k];

        if constexpr (stereoOut)
            stretch.outRight[i + k] = outRight[k];
    }

    return level;
}

/** True when every vector's frames, and the frame after its last, fit one window
    that lies inside the channels. */
static bool FitsWindows (const VoiceStretch& stretch)
{
    const auto lanes = (int) hn::Lanes (SampleTag());
    const auto lastPosition = stretch.firstPosition + (stretch.count - 1) * stretch.positionStep;
    // Frames of lanes samples in a row lie at most floor ((lanes - 1) * step) + 1
    // apart; the margin covers the rounding of the positions.
    const auto spread = std::floor ((lanes - 1) * stretch.positionStep * (1.0 + 1.0e-9) + 1.0e-9) + 1.0;
    return HWY_TARGET != HWY_SCALAR && spread <= 2 * lanes - 2 && lastPosition + 2 * lanes + 1 <= stretch.frameCount;
}

template <bool stereoIn, bool stereoOut, bool falling>
float MixFetching (const VoiceStretch& stretch)
{
    return FitsWindows (stretch) ? MixLanes<stereoIn, stereoOut, falling, true> (stretch)
                                 : MixLanes<stereoIn, stereoOut, falling, false> (stretch);
}

template <bool falling>
float MixLayout (const VoiceStretch& stretch)
{
    if (stretch.inRight != nullptr)
        return stretch.outRight != nullptr ? MixFetching<true, true, falling> (stretch) : MixFetching<true, false, falling> (stretch);

    return stretch.outRight != nullptr ? MixFetching<false, true, falling> (stretch) : MixFetching<false, false, falling> (stretch);
}

static float MixStretchLanes (const VoiceStretch& stretch)
{
    return stretch.envelope == nullptr ? MixLayout<true> (stretch) : MixLayout<false> (stretch);
}

/** values[k] = start + (k + 1) * increment, in double lanes, rounded to Value. */
template <typename Value>
void FillEvenLanes (double start, double increment, Value* values, int count)
{
    const PositionTag dp;
    const hn::Rebind<Value, PositionTag> dv;
    const auto lanes = (int) hn::Lanes (dp);
    const auto step = hn::Set (dp, increment);
    const auto stride = hn::Set (dp, (double) lanes);
    auto multiple = hn::Iota (dp, 1.0);
    int i = 0;

    // Each value is formed from its own multiple, so no rounding carries from one to the next.
    for (; i + lanes <= count; i += lanes, multiple = hn::Add (multiple, stride))
    {
        const auto sums = hn::Add (hn::Set (dp, start), hn::Mul (multiple, step));

        if constexpr (std::is_same_v<Value, double>)
            hn::StoreU (sums, dp, values + i);
        else
            hn::StoreU (hn::DemoteTo (dv, sums), dv, values + i);
    }

    for (; i < count; ++i)
        values[i] = (Value) (start + (double) (i + 1) * increment);
}

static void FillEvenFloats (double start, double increment, float* values, int count)
{
    FillEvenLanes (start, increment, values, count);
}

static void FillEvenDoubles (double start, double increment, double* values, int count)
{
    FillEvenLanes (start, increment, values, count);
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

HWY_EXPORT (ShapeReciprocalLevels);
HWY_EXPORT (ShapeArctangentLevels);
HWY_EXPORT (MixStretchLanes);
HWY_EXPORT (ThisTarget);
HWY_EXPORT (FillEvenFloats);
HWY_EXPORT (FillEvenDoubles);

void FillEvenly (double start, double increment, float* values, int count) noexcept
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

float MixStretch (const VoiceStretch& stretch) noexcept
{
    return HWY_DYNAMIC_DISPATCH (MixStretchLanes) (stretch);
}

const char* InstructionSetName() noexcept
{
    return hwy::TargetName (HWY_DYNAMIC_DISPATCH (ThisTarget)());
}

} // namespace juce::sampler_kernels
#endif
