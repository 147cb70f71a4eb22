#pragma once

#include "framework/AudioParameterFloatKorvale.h"

#include <string>

/** How the time knobs become envelope times, and how those times read.

    Attack lasts n seconds, decay and release n² seconds (n the knob's normalised
    value), all limited to 1 ms .. 10 s; decay and release are then spread at
    random per note. The knobs and the host show these times, before the spread.
*/
namespace EnvelopeTimes
{
    /** How a knob's normalised value maps to seconds. */
    enum class Curve
    {
        linear,  // attack
        squared  // decay and release
    };

    constexpr float shortestSeconds = 0.001f;
    constexpr float longestSeconds = 10.0f;

    /** The time a normalised value asks for, before the limits. */
    float Seconds (Curve curve, float normalisedValue);

    /** A time limited to what the envelope takes. */
    float Limited (float seconds);

    /** A time in three significant digits: "36.0 ms", "150 ms", "1.00 s". */
    std::string Text (double seconds);

    /** The normalised value whose time a typed text names ("250 ms", "0.5 s", or a bare
        number of milliseconds), limited to what the envelope and the knob can take. */
    float NormalisedValue (Curve curve, const juce::String& text);

    /** The texts of a time knob, both ways, for its parameter. */
    juce::AudioParameterFloatKorvale::ValueTexts TextsFor (Curve curve);
} // namespace EnvelopeTimes
