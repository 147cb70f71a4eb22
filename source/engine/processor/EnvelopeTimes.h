#pragma once

#include "framework/AudioParameterFloatKorvale.h"

#include <functional>
#include <string>

/** How the time knobs become envelope times, and how those times read.

    Attack lasts n seconds, decay and release n² seconds (n the knob's normalised
    value), all limited to 1 ms .. 10 s; decay and release are then spread at
    random per note. The knobs and the host show these times, before the spread:
    the attack's as it is, decay's and release's as the time their fall takes to
    1/e of where it started in the current curve mode, which for "Log" is the time.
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

    /** A time in three significant digits: "36.0 ms", "150 ms", "1.00 s"; "∞" for a fall that never falls. */
    std::string Text (double seconds);

    /** The normalised value whose time a typed text names ("250 ms", "0.5 s", or a bare
        number of milliseconds), limited to what the envelope and the knob can take. */
    float NormalisedValue (Curve curve, const juce::String& text);

    /** The texts of a time knob, both ways, for its parameter. */
    juce::AudioParameterFloatKorvale::ValueTexts TextsFor (Curve curve);

    /** Where a fall is heard: its curve mode and the rate its envelope steps at. */
    struct FallSetting
    {
        int curveMode;
        double envelopeRate;

        bool operator== (const FallSetting& other) const { return curveMode == other.curveMode && juce::exactlyEqual (envelopeRate, other.envelopeRate); }
    };

    /** The seconds in which the fall a decay or release knob's normalised value gives
        reaches 1/e of the output it started from. */
    double SecondsToOneOverE (FallSetting setting, float normalisedValue);

    /** The normalised decay or release value whose fall reaches 1/e in the time a typed
        text names, limited as NormalisedValue limits it. */
    float NormalisedFallValue (FallSetting setting, const juce::String& text);

    /** The texts of a decay or release knob, both ways, in the setting the function gives
        when they are asked for. */
    juce::AudioParameterFloatKorvale::ValueTexts FallTextsFor (std::function<FallSetting()> currentSetting);
} // namespace EnvelopeTimes
