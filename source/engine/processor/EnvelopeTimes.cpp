#include "EnvelopeTimes.h"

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
    // The unit and the decimals follow the value as rounded, so 0.9996 s reads "1.00 s", not "1000 ms".
    const auto roundedTo = [] (double value, int decimals)
    {
        const auto scale = std::pow (10.0, decimals);
        return std::round (value * scale) / scale;
    };

    auto value = seconds * 1000.0;
    const char* unit = " ms";

    if (roundedTo (value, 0) >= 1000.0)
    {
        value = seconds;
        unit = " s";
    }

    const auto decimals = roundedTo (value, 1) >= 100.0 ? 0 : (roundedTo (value, 2) >= 10.0 ? 1 : 2);
    const auto number = decimals == 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, decimals);
    return (number + unit).toStdString();
}

float NormalisedValue (Curve curve, const juce::String& text)
{
    // A decimal comma is read as a point: hosts pass on what a user of any locale types.
    const auto typed = text.trim().replaceCharacter (',', '.');
    const auto number = typed.initialSectionContainingOnly ("0123456789.+-");
    const auto unit = typed.substring (number.length()).trim().toLowerCase();
    const auto inSeconds = unit == "s" || unit == "sec" || unit == "second" || unit == "seconds";

    const auto seconds = Limited ((float) (number.getDoubleValue() * (inSeconds ? 1.0 : 0.001)));
    return juce::jlimit (0.0f, 1.0f, curve == Curve::squared ? std::sqrt (seconds) : seconds);
}

juce::AudioParameterFloatKorvale::ValueTexts TextsFor (Curve curve)
{
    return { [curve] (float normalisedValue) { return Text ((double) Limited (Seconds (curve, normalisedValue))); },
             [curve] (const juce::String& text) { return NormalisedValue (curve, text); } };
}

} // namespace EnvelopeTimes
