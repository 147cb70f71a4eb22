#include "SamplerKernels.h"

namespace juce::sampler_kernels
{

ArctangentTable::ArctangentTable()
{
    const auto slope = [] (double level)
    {
        const auto x = arctangentSlope * (1.0 - level);
        return -arctangentScale * arctangentSlope / (1.0 + x * x) / intervals;
    };

    for (int i = 0; i < intervals; ++i)
    {
        const auto from = (double) i / intervals;
        const auto to = (double) (i + 1) / intervals;
        const auto y0 = ExactArctangentCurve (from), y1 = ExactArctangentCurve (to);
        const auto m0 = slope (from), m1 = slope (to);
        cubics[(size_t) i] = { y0, m0, 3.0 * (y1 - y0) - 2.0 * m0 - m1, 2.0 * (y0 - y1) + m0 + m1 };
    }
}

KORVALE_CLONED_FOR_AVX2
void ArctangentTable::evaluateCubic (float* levels, int count, const double* c, double segment) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto t = (double) levels[i] * intervals - segment;
        levels[i] = (float) (((c[3] * t + c[2]) * t + c[1]) * t + c[0]);
    }
}

const ArctangentTable arctangentTable;

} // namespace juce::sampler_kernels
