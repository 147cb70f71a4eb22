#pragma once

/** The dominant frequency of a signal, from its rising zero crossings (0 when it has fewer than two). */
double MeasureFrequency (const float* samples, int numSamples, double sampleRate);
