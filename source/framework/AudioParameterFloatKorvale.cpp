/*
 * Makes a float parameter whose stored value is always normalised 0..1, and turns it into display
 * text and back through a chosen translation. Text comes from valueTexts when set, otherwise from
 * TranslationText, which formats with minValue, maxValue and the suffix. Typed text goes through
 * ValueForText, which tries mode names, then OFF, then a number with a unit, before JUCE's bare
 * normalised number. Beside this it keeps a linear smoother stepped toward the current value, a
 * last-seen value for change checks, and mode names with a step count that map a normalised value
 * to an index.
 */
#include "AudioParameterFloatKorvale.h"

#include <cmath>
#include <clocale>
#include <cstdio>
#include <limits>

namespace juce
{

namespace
{
    /** The gains at the top of the two decibel laws, whose gain is the cube of the
        normalised value times this: +10 dB and +18 dB. Texts and typed values share them. */
    constexpr double topGain10dB = 3.162278;
    // On this law a normalised 0.5 gives 0.125 × 8 = 1, that is 0 dB; on the 10 dB law the same
    // 0.5 gives about −8.1 dB.
    constexpr double topGain18dB = 8.0;

    /** Makes the calling thread format numbers in the C locale while it lives. */
    class ScopedDecimalPoint
    {
    public:
        // uselocale changes only the calling thread's locale, and the destructor puts back the one
        // it found, so nested scopes unwind in order.
        ScopedDecimalPoint() : previous (uselocale (CLocale())) {}
        ~ScopedDecimalPoint() { uselocale (previous); }

    private:
        static locale_t CLocale()
        {
            // The C locale object is created on first use and shared by every later scope.
            static const locale_t c = newlocale (LC_ALL_MASK, "C", locale_t {});
            return c;
        }

        const locale_t previous;
    };

    // Value texts always use a decimal point, whatever locale the host switched
    // the process to, as the host's text entry reads them back.
    template <typename... Args>
    std::string Format (const char* format, Args... args)
    {
        const ScopedDecimalPoint decimalPoint;
        // With a null buffer and size 0, snprintf only measures: it returns the characters needed,
        // not counting the terminator.
        const auto length = std::snprintf (nullptr, 0, format, args...);

        // A formatting error (negative) and an empty result both give an empty string.
        if (length <= 0)
            return {};

        // One byte more for the terminator snprintf writes; the resize then drops it, leaving
        // exactly length characters.
        std::string text ((size_t) length + 1, '\0');
        std::snprintf (text.data(), text.size(), format, args...);
        text.resize ((size_t) length);
        return text;
    }

    // Rounds half away from zero; values beyond int's range (or NaN) cannot
    // name a mode or a step, so they saturate instead of being undefined.
    int RoundToIntSaturated (float value)
    {
        // Halves go away from zero: 2.5 gives 3, −2.5 gives −3.
        const auto rounded = std::round (value);

        if (std::isnan (rounded))
            return 0;

        // int's maximum becomes 2147483648.0f as a float, so anything at or above it saturates
        // before the cast could overflow.
        if (rounded >= (float) std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();

        if (rounded <= (float) std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();

        return (int) rounded;
    }

    // The suffix used when a caller passes none; the translations listed last show their number
    // bare.
    const char* DefaultSuffix (AudioParameterFloatKorvale::ValueTranslation translation)
    {
        using T = AudioParameterFloatKorvale;

        switch (translation)
        {
            case T::Percent:   return "%";
            case T::Gain10dB:
            case T::Gain18dB:  return "dB";
            case T::Frequency: return "Hz";
            case T::Octaves:   return "oct";
            case T::Ratio:     return ":1";
            case T::Linear:
            case T::LinearInteger:
            case T::Cubic:
            case T::Logarithmic:
            case T::Scale15:
            case T::Modes:
            case T::Bipolar:
            case T::Duration:
            default:           return "";
        }
    }

    struct DurationUnit
    {
        double seconds;
        const char* singular;
        const char* plural;
    };

    // Largest unit first, so ShowDuration can peel whole units off the remainder from the top
    // down; each text starts with the space after the number.
    constexpr DurationUnit durationUnits[] {
        { 31536000.0, " year",   " years" },
        { 2592000.0,  " month",  " months" },
        { 86400.0,    " day",    " days" },
        { 3600.0,     " hour",   " hours" },
        { 60.0,       " minute", " minutes" },
        { 1.0,        " sec",    " sec" },
        { 0.001,      " ms",     " ms" },
        { 0.000001,   " micros", " micros" },
    };
} // namespace

// The range is 0..1, so the JUCE value is the normalised value. Both text lambdas call back into
// this object, so later changes to the translation, suffix or valueTexts show at once.
AudioParameterFloatKorvale::AudioParameterFloatKorvale (const String& parameterID, const String& parameterName, float defaultNormalised)
    : AudioParameterFloat (ParameterID { parameterID, 0 },
                           parameterName,
                           NormalisableRange<float>(),
                           defaultNormalised,
                           AudioParameterFloatAttributes()
                               .withStringFromValueFunction ([this] (float normalised, int) { return String::fromUTF8 (GetValueAsText (normalised).c_str()); })
                               .withValueFromStringFunction ([this] (const String& text) { return ValueForText (text); })),
      valueTranslation (Linear)
{
}

AudioParameterFloatKorvale::AudioParameterFloatKorvale (const String& parameterID,
                                                        const String& parameterName,
                                                        float minimum,
                                                        float maximum,
                                                        float defaultNormalised,
                                                        ValueTranslation translation,
                                                        const std::string& suffix)
    : AudioParameterFloatKorvale (parameterID, parameterName, defaultNormalised)
{
    valueTranslation = translation;
    minValue = minimum;
    maxValue = maximum;
    // An empty suffix takes the translation's default, so Frequency shows Hz unless told
    // otherwise.
    textValueSuffix = String::fromUTF8 (suffix.empty() ? DefaultSuffix (translation) : suffix.c_str());

    setValueNotifyingHost (defaultNormalised);
    // The default is kept in normalised form, and GetDefaultVal returns it.
    defaultValue = defaultNormalised;
}

// The default mode becomes a position: mode 2 of 5 steps gives 2 / 4 = 0.5, and with one step or
// none every mode sits at 0.
AudioParameterFloatKorvale::AudioParameterFloatKorvale (const String& parameterID,
                                                        const String& parameterName,
                                                        float minimum,
                                                        float maximum,
                                                        int defaultMode,
                                                        const std::vector<std::string>& names,
                                                        int numberOfModeSteps)
    : AudioParameterFloatKorvale (parameterID,
                                  parameterName,
                                  numberOfModeSteps > 1 ? (float) defaultMode / (float) (numberOfModeSteps - 1) : 0.0f)
{
    valueTranslation = Modes;
    minValue = minimum;
    maxValue = maximum;
    modeStepsAllocated = numberOfModeSteps;
    modeNames = names;

    const auto defaultNormalised = numberOfModeSteps > 1 ? (float) defaultMode / (float) (numberOfModeSteps - 1) : 0.0f;
    setValueNotifyingHost (defaultNormalised);
    defaultValue = defaultNormalised;
}

AudioParameterFloatKorvale::~AudioParameterFloatKorvale() = default;

void AudioParameterFloatKorvale::SetValueTexts (ValueTexts texts)
{
    valueTexts = std::move (texts);
}

float AudioParameterFloatKorvale::ValueForText (const String& text) const
{
    // A custom toValue replaces all parsing. Otherwise, when the translation yields nothing,
    // getFloatValue reads the text as a normalised number, giving 0 where no number leads.
    if (valueTexts.toValue != nullptr)
        return valueTexts.toValue (text);

    // Without texts of its own, a bare number is the normalised value, as JUCE reads it.
    return TranslationValueForText (text).value_or (text.getFloatValue());
}

std::optional<float> AudioParameterFloatKorvale::TranslationValueForText (const String& text) const
{
    const auto typed = text.trim();

    // Names match after trimming and without regard to case, and map as the constructor does: name
    // 3 of 7 steps gives 3 / 6 = 0.5, and a name past the last step pins to 1.
    if (valueTranslation == Modes)
        for (size_t mode = 0; mode < modeNames.size(); ++mode)
            if (typed.equalsIgnoreCase (String::fromUTF8 (modeNames[mode].c_str())) && modeStepsAllocated > 1)
                return jlimit (0.0f, 1.0f, (float) mode / (float) (modeStepsAllocated - 1));

    // OFF is taken only where the text of 0 itself reads OFF, as it does for Cubic and both gain
    // laws.
    if (typed.equalsIgnoreCase ("OFF") && GetValueAsText (0.0f) == "OFF")
        return 0.0f;

    // A number with a unit after it is a value in the parameter's own terms, as its text shows it.
    auto position = typed.getCharPointer();
    const auto number = CharacterFunctions::readDoubleValue (position);

    // This gives up on text with no leading number, text that is a bare number with no unit after
    // it (left for the caller's normalised fallback), and infinities or NaN.
    if (position == typed.getCharPointer() || position.findEndOfWhitespace().isEmpty() || ! std::isfinite (number))
        return {};

    const auto normalised = [&]() -> std::optional<double>
    {
        switch (valueTranslation)
        {
            case Percent:  return number / 100.0;
            // This inverts the display law: typing 0 dB gives cbrt(1 / 3.162278), about 0.68.
            case Gain10dB: return std::cbrt (std::pow (10.0, number / 20.0) / topGain10dB);
            // Typing 0 dB gives cbrt(1 / 8) = 0.5.
            case Gain18dB: return std::cbrt (std::pow (10.0, number / 20.0) / topGain18dB);
            case Linear:
            case LinearInteger:
            case Bipolar:
                // With a range of −12..12, typing 6 gives 18 / 24 = 0.75; a range whose maximum is
                // not above its minimum gives no reading.
                return maxValue > minValue ? std::optional<double> ((number - minValue) / (maxValue - minValue)) : std::nullopt;
            case Logarithmic:
                if (minValue > 0.0f && maxValue > minValue && number > 0.0)
                    return std::log (number / minValue) / std::log ((double) maxValue / minValue);
                return {};
            case Cubic:
            case Frequency:
            case Scale15:
            case Octaves:
            case Modes:
            case Ratio:
            case Duration:
            default:
                // These translations have no typed-number reading, so ValueForText falls back to
                // the bare normalised number.
                return {};
        }
    }();

    // Values typed outside the range pin to the ends: 150 % gives 1.
    return normalised ? std::optional<float> ((float) jlimit (0.0, 1.0, *normalised)) : std::nullopt;
}

void AudioParameterFloatKorvale::SetTextValueSuffix (const std::string& suffix)
{
    textValueSuffix = String::fromUTF8 (suffix.c_str());
}

float AudioParameterFloatKorvale::LogarithmicValue (float v) const
{
    // A logarithmic range needs positive bounds; anything else is read linearly
    // rather than producing a value that is not a number.
    if (minValue <= 0.0f || maxValue <= 0.0f)
        return LinearValue (v);

    // This interpolates geometrically: with 20..20000, v = 0.5 gives 20 × exp(0.5 × ln 1000),
    // about 632.
    return std::exp (v * (std::log (maxValue) - std::log (minValue)) + std::log (minValue));
}

float AudioParameterFloatKorvale::LinearValue (float v) const
{
    return (maxValue - minValue) * v + minValue;
}

// Only Frequency and Logarithmic follow the curve. Every other translation scales linearly here,
// including Cubic and the gain laws, whose texts apply their own curves.
float AudioParameterFloatKorvale::ScaleNormalizedValue (float v) const
{
    if (valueTranslation == Frequency || valueTranslation == Logarithmic)
        return LogarithmicValue (v);

    return LinearValue (v);
}

// Moves smoothedValue at most smoothingStep toward the current value per call, never past it: from
// 0.2 toward 0.5 with step 0.1 it gives 0.3, 0.4, 0.5.
float AudioParameterFloatKorvale::GetNextSmoothedValue()
{
    smoothingStarted = true;
    smoothingTarget = get();

    if (smoothingTarget > smoothedValue)
        smoothedValue = std::min (smoothedValue + smoothingStep, smoothingTarget);
    else if (smoothingTarget < smoothedValue)
        smoothedValue = std::max (smoothedValue - smoothingStep, smoothingTarget);

    return smoothedValue;
}

float AudioParameterFloatKorvale::GetSmoothedValue()
{
    // Refreshes the target without stepping, so IsStillSmoothing compares against the latest
    // value.
    smoothingTarget = get();
    return smoothedValue;
}

bool AudioParameterFloatKorvale::IsStillSmoothing() const
{
    // False until GetNextSmoothedValue has run once; after that it is true while the gap exceeds
    // 0.0003.
    return smoothingStarted && std::abs (smoothingTarget - smoothedValue) > 0.0003f;
}

float AudioParameterFloatKorvale::GetDefaultVal() const
{
    return defaultValue;
}

bool AudioParameterFloatKorvale::HasValueChanged()
{
    // The comparison is exact, so any change at all is reported once, and the next call with no
    // change returns false.
    if (exactlyEqual (get(), lastSeenValue))
        return false;

    lastSeenValue = get();
    return true;
}

int AudioParameterFloatKorvale::GetMode() const
{
    return GetMode (get());
}

int AudioParameterFloatKorvale::GetMode (float v) const
{
    if (valueTranslation != Modes || modeStepsAllocated <= 1)
        return 0;

    // Rounds to the nearest step: with 5 steps, 0.6 gives round(2.4) = 2.
    return RoundToIntSaturated ((float) (modeStepsAllocated - 1) * v);
}

std::vector<std::string> AudioParameterFloatKorvale::GetModeNames() const
{
    return modeNames;
}

int AudioParameterFloatKorvale::GetNumberOfModeStepsAllocated() const
{
    return modeStepsAllocated;
}

void AudioParameterFloatKorvale::SetNumberOfModeStepsAllocated (int numberOfSteps)
{
    modeStepsAllocated = numberOfSteps;
}

std::string AudioParameterFloatKorvale::GetValueAsText (float v) const
{
    // A custom toText replaces the built-in translation for every value.
    return valueTexts.toText != nullptr ? valueTexts.toText (v) : TranslationText (v);
}

std::string AudioParameterFloatKorvale::TranslationText (float v) const
{
    const auto suffix = textValueSuffix.toStdString();
    const auto* unit = suffix.c_str();

    switch (valueTranslation)
    {
        case Percent:
            // Percent ignores the range: 0.456 shows as "46 %".
            return Format ("%d %s", (int) std::round ((double) v * 100.0), unit);

        case Cubic:
            if (v <= 0.0f)
                return "OFF";
            // With a range of 0..24, v = 0.5 shows 24 × 0.125 = "+3.0", always signed.
            return Format ("%+.1f %s", (double) (maxValue - minValue) * std::pow ((double) v, 3.0) + (double) minValue, unit);

        case Gain10dB:
            // Zero gain has no decibel value, so 0 and below show OFF; at v = 1 this law shows
            // +10.0 dB.
            if (v <= 0.0f)
                return "OFF";
            return Format ("%+.1f %s", 20.0 * std::log10 (std::pow ((double) v, 3.0) * topGain10dB), unit);

        case Gain18dB:
            if (v <= 0.0f)
                return "OFF";
            return Format ("%+.1f %s", 20.0 * std::log10 (std::pow ((double) v, 3.0) * topGain18dB), unit);

        case Frequency:
            return FrequencyText (v);

        case Logarithmic:
        {
            const auto f = LogarithmicValue (v);

            if (exactlyEqual (f, 0.0f)) return Format ("0 %s", unit);
            // Decimals shrink as the value grows: 1.5 shows two, 15 shows one, and 150 shows none.
            if (f < 3.0f)    return Format ("%.2f %s", (double) f, unit);
            if (f < 30.0f)   return Format ("%.1f %s", (double) f, unit);
            return Format ("%.0f %s", (double) f, unit);
        }

        case Scale15:
            // Scale15 ignores the range and shows 0..1 as 0..+15.0, signed.
            return Format ("%+.01f %s", (double) v * 15.0, unit);

        case Octaves:
            // This is quadratic from 0.1 to 5.0, ignoring the range: v = 0.5 gives 0.25 × 4.9 +
            // 0.1 = 1.325, shown as 1.3.
            return Format ("%.01f %s", (double) (v * v) * 4.9 + 0.1, unit);

        case Modes:
            return ModeText (v);

        case Bipolar:
            return BipolarText (v);

        case Ratio:
            return RatioText (v);

        case Duration:
        {
            const auto f = LogarithmicValue (v);
            // The curve is read as seconds, and only the largest unit is shown: 90 seconds shows
            // as "1 minute".
            return f <= 0.0f ? Format ("0 %s", unit) : ShowDuration ((double) f, 1);
        }

        case Linear:
        case LinearInteger:
        default:
            return LinearText (v);
    }
}

std::string AudioParameterFloatKorvale::FrequencyText (float v) const
{
    const auto suffix = textValueSuffix.toStdString();
    const auto* unit = suffix.c_str();
    const auto f = LogarithmicValue (v);

    if (exactlyEqual (f, 0.0f)) return Format ("0 %s", unit);
    // Below 0.3 Hz the period is shown instead: 0.25 Hz shows as "4 sec".
    if ((double) f < 0.3)      return ShowDuration (1.0 / (double) f, 1);
    if (f < 3.0f)              return Format ("%.2f %s", (double) f, unit);
    if (f < 30.0f)             return Format ("%.1f %s", (double) f, unit);
    if (f <= 1000.0f)          return Format ("%.0f %s", (double) f, unit);
    // From above 1000, kilo is used: 1500 shows as "1.5 kHz", and above 19000 there are no
    // decimals.
    if (f <= 19000.0f)         return Format ("%.1f k%s", (double) f / 1000.0, unit);
    return Format ("%.0f k%s", (double) f / 1000.0, unit);
}

std::string AudioParameterFloatKorvale::ModeText (float v) const
{
    if (modeNames.empty())
        return "Modes not set!";

    // The same rounding as GetMode; an index past the last name gives an empty text.
    const auto index = modeStepsAllocated > 1 ? RoundToIntSaturated ((float) (modeStepsAllocated - 1) * v) : 0;

    if (index >= 0 && (size_t) index < modeNames.size())
        return modeNames[(size_t) index];

    return {};
}

std::string AudioParameterFloatKorvale::BipolarText (float v) const
{
    const auto suffix = textValueSuffix.toStdString();
    const auto* unit = suffix.c_str();
    const auto x = LinearValue (v);

    // Narrow ranges show one signed decimal, and values near zero show 0.0 padded where the sign
    // would stand. Wider ranges round to signed whole numbers.
    if (maxValue - minValue < 11.0f)
    {
        if (std::abs (x) < 0.1f)
            return Format ("  0.0 %s", unit);

        return Format ("%+.1f %s", (double) x, unit);
    }

    const auto n = RoundToIntSaturated (x);
    return n != 0 ? Format ("%+d %s", n, unit) : Format ("  0 %s", unit);
}

std::string AudioParameterFloatKorvale::RatioText (float v) const
{
    const auto suffix = textValueSuffix.toStdString();
    const auto* unit = suffix.c_str();

    // This interpolates reciprocals, and a zero bound counts as 0: with 1..20 and v = 0.25, t =
    // (0.05 − 1) × 0.5 + 1 = 0.525, shown as "1.9:1".
    const auto a = ! exactlyEqual (minValue, 0.0f) ? 1.0 / (double) minValue : 0.0;
    const auto b = ! exactlyEqual (maxValue, 0.0f) ? 1.0 / (double) maxValue : 0.0;
    const auto t = (b - a) * (double) std::sqrt (v) + a;

    // A zero t has no ratio, so it shows 0.0 instead of dividing by it.
    if (exactlyEqual (t, 0.0))
        return Format ("%.1f%s", 0.0, unit);

    const auto r = 1.0 / t;
    return Format (r >= 10.0 ? "%.0f%s" : "%.1f%s", r, unit);
}

std::string AudioParameterFloatKorvale::LinearText (float v) const
{
    const auto suffix = textValueSuffix.toStdString();
    const auto* unit = suffix.c_str();
    const auto x = (double) LinearValue (v);
    // Whole numbers for LinearInteger, or for any range reaching above 29.
    const auto wholeNumbers = valueTranslation == LinearInteger || maxValue > 29.0f;

    // The plain 0..1 range shows the clamped normalised value with one decimal.
    if (exactlyEqual (minValue, 0.0f) && exactlyEqual (maxValue, 1.0f))
        return Format ("%.01f %s", (double) jlimit (0.0f, 1.0f, v), unit);

    // A negative minimum signs every value, positive ones included.
    const auto signedFormat = minValue < 0.0f;

    if (wholeNumbers)
        return Format (signedFormat ? "%+.0f %s" : "%.0f %s", x, unit);

    // Ranges topping out above 2.9 get one decimal, and smaller ones get two.
    if (maxValue > 2.9f)
        return Format (signedFormat ? "%+.01f %s" : "%.01f %s", x, unit);

    return Format (signedFormat ? "%+.02f %s" : "%.02f %s", x, unit);
}

std::string AudioParameterFloatKorvale::ShowDuration (double seconds, unsigned count)
{
    if (! std::isfinite (seconds))
        return {};

    std::vector<std::string> parts;
    auto remainder = seconds;

    for (const auto& unit : durationUnits)
    {
        // Each unit takes the whole count left: 3700 s gives 1 hour, then 100 s gives 1 minute,
        // then 40 sec.
        const auto quotient = std::floor (remainder / unit.seconds);

        // Only leading zero units are skipped; once a part exists, zero units are kept too, so
        // parts stay in unit order.
        if (parts.empty() && exactlyEqual (quotient, 0.0))
            continue;

        // The count is pinned to int's range before the cast, so huge durations cannot overflow
        // it.
        const auto n = (int) jlimit ((double) std::numeric_limits<int>::min(),
                                     (double) std::numeric_limits<int>::max(),
                                     quotient);
        parts.push_back (std::to_string (n) + (n == 1 ? unit.singular : unit.plural));
        remainder -= quotient * unit.seconds;
    }

    // Never join more parts than there are (a duration under a microsecond has none).
    const auto joined = std::min ((size_t) count, parts.size());
    std::string result;
    std::string separator;

    for (size_t i = 0; i < joined; ++i)
    {
        result += separator + parts[i];
        // Only the last pair is joined by " and ": three parts read "a, b and c".
        separator = (i + 2 == joined) ? " and " : ", ";
    }

    return result;
}

} // namespace juce
