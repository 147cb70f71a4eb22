#include "SamplerKernels.h"

// A loop cloned for AVX2 runs the clone that a resolver picks while the library
// loads. Under ThreadSanitizer that resolver is instrumented and runs before the
// sanitizer's runtime is up, which crashes, so such builds keep one version.
#if defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define KORVALE_THREAD_SANITIZER 1
 #endif
#endif

#if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__)) \
    && ! defined (__SANITIZE_THREAD__) && ! defined (KORVALE_THREAD_SANITIZER)
 #define KORVALE_CLONED_FOR_AVX2 __attribute__ ((target_clones ("avx2", "default")))
#else
 #define KORVALE_CLONED_FOR_AVX2
#endif

namespace juce::sampler_kernels
{

namespace
{
    // Cloned here, where it is declared once: clang wants the clones named at a
    // function's first declaration, and GCC's clones stay inside this file.
    KORVALE_CLONED_FOR_AVX2
    void EvaluateCubicOverLevels (float* levels, int count, const double* c, double segment) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const auto t = (double) levels[i] * ArctangentTable::intervals - segment;
            levels[i] = (float) (((c[3] * t + c[2]) * t + c[1]) * t + c[0]);
        }
    }
} // namespace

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

void ArctangentTable::evaluateCubic (float* levels, int count, const double* c, double segment) noexcept
{
    EvaluateCubicOverLevels (levels, count, c, segment);
}

const ArctangentTable arctangentTable;

} // namespace juce::sampler_kernels
