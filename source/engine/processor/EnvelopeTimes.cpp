#include "EnvelopeTimes.h"

#include "engine/voice/SamplerLog.h"

#include <cmath>

namespace EnvelopeTimes
{

float Seconds (Curve curve, float n)
{
    return curve == Curve::squared ? n * n : n;
}

float Limited (float seconds)
{
    return juce::jlimit (shortestSeconds, longestSeconds, seconds);
}

std::string Text (double seconds)
{
    if (! std::isfinite (seconds))
        return "\u221e";

    // The unit and the decimals follow the value as rounded, so 0.9996 s reads "1.00 s", not
    // "1000 ms", and 999.6 µs reads "1.00 ms".
    const auto roundedTo = [] (double value, int decimals)
    {
        const auto scale = std::pow (10.0, decimals);
        return std::round (value * scale) / scale;
    };

    auto value = seconds * 1.0e6;
    const char* unit = " \xc2\xb5s";

    if (roundedTo (value, 0) >= 1000.0)
    {
        value = seconds * 1000.0;
        unit = " ms";
    }

    if (roundedTo (value, 0) >= 1000.0)
    {
        value = seconds;
        unit = " s";
    }

    const auto decimals = roundedTo (value, 1) >= 100.0 ? 0 : (roundedTo (value, 2) >= 10.0 ? 1 : 2);
    const auto number = decimals == 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, decimals);
    return number.toStdString() + unit;
}

namespace
{
    // "250 ms", "0.5 s", "250 µs", or a bare number of milliseconds. A decimal comma is
    // read as a point: hosts pass on what a user of any locale types.
    double TypedSeconds (const juce::String& text)
    {
        const auto typed = text.trim().replaceCharacter (',', '.');
        const auto number = typed.initialSectionContainingOnly ("0123456789.+-");
        const auto unit = typed.substring (number.length()).trim().toLowerCase();
        const auto inSeconds = unit == "s" || unit == "sec" || unit == "second" || unit == "seconds";
        const auto inMicroseconds = unit == "us" || unit == juce::CharPointer_UTF8 ("\xc2\xb5s") || unit == juce::CharPointer_UTF8 ("\xce\xbcs");
        return number.getDoubleValue() * (inSeconds ? 1.0 : inMicroseconds ? 1.0e-6 : 0.001);
    }

    float NormalisedFromSeconds (Curve curve, float seconds)
    {
        const auto limited = Limited (seconds);
        return juce::jlimit (0.0f, 1.0f, curve == Curve::squared ? std::sqrt (limited) : limited);
    }
} // namespace

double SecondsToFullLevel (float normalisedValue)
{
    return juce::CurveEnvelope::secondsToFullLevel (Limited (Seconds (Curve::linear, normalisedValue)));
}

float NormalisedAttackValue (const juce::String& text)
{
    // The attack whose time³ / 3 is the typed time.
    return NormalisedFromSeconds (Curve::linear, (float) std::cbrt (3.0 * TypedSeconds (text)));
}

juce::AudioParameterFloatKorvale::ValueTexts AttackTexts()
{
    return { [] (float normalisedValue) { return Text (SecondsToFullLevel (normalisedValue)); },
             [] (const juce::String& text) { return NormalisedAttackValue (text); } };
}

double SecondsToOneOverE (FallSetting setting, float normalisedValue)
{
    return juce::CurveEnvelope::secondsToOneOverE (setting.curveMode, Limited (Seconds (Curve::squared, normalisedValue)), setting.envelopeRate);
}

float NormalisedFallValue (FallSetting setting, const juce::String& text)
{
    // The time to 1/e grows with the fall's time, in small steps (whole samples, rates
    // rounded to float): the fall times around the typed time are closed in on, and
    // the nearer of the two times they give wins.
    const auto wanted = TypedSeconds (text);
    const auto reached = [setting] (double fallSeconds)
    { return juce::CurveEnvelope::secondsToOneOverE (setting.curveMode, (float) fallSeconds, setting.envelopeRate); };

    auto shorter = (double) shortestSeconds;
    auto longer = (double) longestSeconds;

    for (int i = 0; i < 60; ++i)
    {
        const auto middle = 0.5 * (shorter + longer);
        (reached (middle) < wanted ? shorter : longer) = middle;
    }

    // Where the two times differ, the fall times meet at an edge between two steps: the
    // one chosen moves into its own step, which the knob's rounding then keeps it in.
    const auto longerIsNearer = reached (longer) / wanted < wanted / reached (shorter);
    const auto intoItsStep = reached (longer) > reached (shorter) * (1.0 + 1.0e-9) ? 1.0e-6 : 0.0;
    const auto chosen = longerIsNearer ? longer * (1.0 + intoItsStep) : shorter * (1.0 - intoItsStep);
    return NormalisedFromSeconds (Curve::squared, (float) chosen);
}

juce::AudioParameterFloatKorvale::ValueTexts FallTextsFor (std::function<FallSetting()> currentSetting)
{
    return { [currentSetting] (float normalisedValue) { return Text (SecondsToOneOverE (currentSetting(), normalisedValue)); },
             [currentSetting] (const juce::String& text) { return NormalisedFallValue (currentSetting(), text); } };
}

} // namespace EnvelopeTimes
