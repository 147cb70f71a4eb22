#pragma once

#include "framework/AudioParameterFloatKorvale.h"

#include <functional>
#include <string>

/** How the time knobs become envelope times, and how those times read.

    The attack's time is n seconds, decay's and release's n² seconds (n the knob's
    normalised value), all limited to 1 ms .. 10 s; decay and release are then spread
    at random per note. The knobs and the host show what is heard, before the spread:
    the attack as the time it takes from silence to full level (its time³ / 3, the
    same in every curve mode), decay and release as the time their fall takes to 1/e
    of where it started in the current curve mode, which for "Log" is their time.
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

    /** A time in three significant digits: "36.0 ms", "150 ms", "1.00 s"; below a millisecond
        in microseconds: "113 µs", "2.67 µs", "0.33 µs"; "∞" for a fall that never falls. */
    std::string Text (double seconds);

    /** The seconds in which the attack an attack knob's normalised value gives reaches
        full level from silence. */
    double SecondsToFullLevel (float normalisedValue);

    /** The normalised attack value whose attack reaches full level in the time a typed text
        names ("1.13 ms", "0.5 s", "250 µs", or a bare number of milliseconds), limited to
        what the envelope and the knob can take. */
    float NormalisedAttackValue (const juce::String& text);

    /** The texts of the attack knob, both ways, for its parameter. */
    juce::AudioParameterFloatKorvale::ValueTexts AttackTexts();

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
        text names, limited to what the envelope and the knob can take. */
    float NormalisedFallValue (FallSetting setting, const juce::String& text);

    /** The texts of a decay or release knob, both ways, in the setting the function gives
        when they are asked for. */
    juce::AudioParameterFloatKorvale::ValueTexts FallTextsFor (std::function<FallSetting()> currentSetting);
} // namespace EnvelopeTimes
