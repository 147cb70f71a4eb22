/*
 * Estimates a signal's frequency from the rising zero crossings between the first and the last one
 * found.
 */
#include "SignalMeasures.h"

double MeasureFrequency (const float* samples, int numSamples, double sampleRate)
{
    int firstCrossing = -1;
    int lastCrossing = -1;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (firstCrossing < 0)
                firstCrossing = i;
            else
                ++crossings;

            lastCrossing = i;
        }
    }

    if (crossings == 0)
        return 0.0;

    // Crossings at samples 100, 200 and 300 at 48000 Hz give 2 * 48000 / 200 = 480 Hz.
    return crossings * sampleRate / (double) (lastCrossing - firstCrossing);
}
