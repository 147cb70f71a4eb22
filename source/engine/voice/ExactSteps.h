#pragma once

#include "SamplerKernels.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace juce
{

/** True when each of count additions of step to start moves the value by the
    same increment, which is returned: the start and every sum stay inside one
    binade, where representable values are evenly spaced, and the step is not
    exactly halfway between two multiples of that spacing (a tie would round to
    even, differently from one value to the next). The increment is then the
    step rounded to the spacing, and after k additions the value is exactly
    start + k * increment. */
template <typename Value>
bool HasEvenSteps (Value start, Value step, int count, Value& increment) noexcept
{
    using Limits = std::numeric_limits<Value>;
    using Bits = std::conditional_t<sizeof (Value) == sizeof (uint32), uint32, uint64>;
    static_assert (sizeof (Bits) == sizeof (Value));

    if (! (start >= Limits::min() && start <= Limits::max() && std::abs (step) <= Limits::max()))
        return false;

    // The binade [low, 2 low) that holds start: its exponent bits alone.
    const auto infinity = Limits::infinity();
    Bits bits, exponentMask;
    std::memcpy (&bits, &start, sizeof (bits));
    std::memcpy (&exponentMask, &infinity, sizeof (bits));
    bits &= exponentMask;
    Value low;
    std::memcpy (&low, &bits, sizeof (bits));
    const auto spacing = low * Limits::epsilon();

    if (std::abs (step) < spacing)
        return false;

    increment = (Value) (start + step) - start;

    if (! (std::abs (increment - step) < spacing / 2))
        return false;

    // The farthest sum, with a margin for its own rounding.
    const auto farthest = (double) start + (double) count * (double) increment + (double) step;
    return farthest >= (double) low + 4.0 * (double) spacing && farthest <= 2.0 * (double) low - 4.0 * (double) spacing;
}

/** Writes values[k] = start after k + 1 additions of step, exactly as adding in
    turn would (a voice must read where the plain loop would). Where the additions move by an even increment, the values are
    independent of one another, so the loop vectorises and has no chain of
    additions; a run across a power of two is split in halves that mostly
    are even, and only short runs add in turn. */
template <typename Value>
void FillSteps (Value start, Value step, Value* values, int count) noexcept
{
    if (Value increment; HasEvenSteps (start, step, count, increment))
    {
        sampler_kernels::FillEvenly (start, increment, values, count);
        return;
    }

    if (constexpr int shortRun = 8; count > shortRun)
    {
        const auto half = count / 2;
        FillSteps (start, step, values, half);
        FillSteps (values[half - 1], step, values + half, count - half);
        return;
    }

    auto value = start;

    for (int k = 0; k < count; ++k)
        values[k] = value = (Value) (value + step);
}

} // namespace juce
