/*
 * Tests juce::AudioParameterFloatKorvale both through its own methods and through a
 * juce::AudioProcessorParameter reference, as a host reaches it. A table of worked cases fixes the
 * exact text each value translation shows for a normalised value. Further tests cover reading
 * typed text back, duration wording, mode steps, value scaling, the smoothing ramp and the change
 * flag. Each test builds its own parameters, mostly through Ranged, so no state passes between
 * tests.
 */
#include "framework/AudioParameterFloatKorvale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Parameter = juce::AudioParameterFloatKorvale;

namespace
{
    std::unique_ptr<Parameter> Ranged (float min, float max, Parameter::ValueTranslation translation, const std::string& suffix = {})
    {
        return std::make_unique<Parameter> ("id", "Name", min, max, 0.0f, translation, suffix);
    }

    // The host reaches the parameter through juce::AudioProcessorParameter.
    const juce::AudioProcessorParameter& HostView (const Parameter& parameter)
    {
        // Returning the base-class reference makes every call dispatch through the virtual
        // interface, so the tests reach the overrides a host would call.
        return parameter;
    }

    std::unique_ptr<Parameter> DecayCurve()
    {
        // Ten mode steps over 0..1 put step i at i/9, so only the first three positions carry a
        // name; the default is mode 0.
        return std::make_unique<Parameter> ("curve", "Decay Curve", 0.0f, 1.0f, 0, std::vector<std::string> { "Log", "1/x", "Atan" }, 10);
    }

    struct ValueTextCase
    {
        Parameter::ValueTranslation translation;
        float min;
        float max;
        const char* suffix;
        float value;
        const char* expected;
    };

    // The worked examples of the value texts, plus the thresholds that decide between styles.
    const ValueTextCase valueTextCases[] {
        { Parameter::Percent, 0, 100, "%", 0.35f, "35 %" },
        { Parameter::Percent, 0, 100, "%", 0.999f, "100 %" },
        { Parameter::Percent, -7, 3, "%", 0.5f, "50 %" },
        { Parameter::Gain18dB, 0, 1, "dB", 0.0f, "OFF" },
        { Parameter::Gain18dB, 0, 1, "dB", 0.25f, "-18.1 dB" },
        { Parameter::Gain18dB, 0, 1, "dB", 0.5f, "+0.0 dB" },
        { Parameter::Gain18dB, 0, 1, "dB", 1.0f, "+18.1 dB" },
        { Parameter::Gain10dB, 0, 1, "dB", 0.7f, "+0.7 dB" },
        { Parameter::Gain10dB, 0, 1, "dB", 1.0f, "+10.0 dB" },
        { Parameter::Bipolar, -100, 100, "%", 0.5f, "  0 %" },
        { Parameter::Bipolar, -100, 100, "%", 0.25f, "-50 %" },
        { Parameter::Bipolar, -100, 100, "%", 0.75f, "+50 %" },
        { Parameter::Bipolar, -1, 1, "%", 0.52f, "  0.0 %" },
        { Parameter::Bipolar, -1, 1, "%", 0.9f, "+0.8 %" },
        { Parameter::Bipolar, 0, 11, "", 1.0f, "+11 " },
        { Parameter::Bipolar, 0, 10.9f, "", 1.0f, "+10.9 " },
        { Parameter::Logarithmic, 0.001f, 100, "ms", 0.5f, "0.32 ms" },
        { Parameter::Logarithmic, 0.001f, 100, "ms", 1.0f, "100 ms" },
        { Parameter::Frequency, 20, 20000, "Hz", 0.0f, "20.0 Hz" },
        { Parameter::Frequency, 20, 20000, "Hz", 0.5f, "632 Hz" },
        { Parameter::Frequency, 20, 20000, "Hz", 0.6f, "1.3 kHz" },
        { Parameter::Frequency, 20, 20000, "Hz", 1.0f, "20 kHz" },
        { Parameter::Frequency, 0.01f, 100, "Hz", 0.0f, "1 minute" },
        { Parameter::Frequency, 0.01f, 100, "Hz", 0.2f, "15 sec" },
        { Parameter::Frequency, 0.01f, 100, "Hz", 0.5f, "1.00 Hz" },
        { Parameter::Frequency, 19500, 20000, "Hz", 0.0f, "20 kHz" },
        { Parameter::Frequency, 0.29f, 1, "Hz", 0.0f, "3 sec" },
        { Parameter::Duration, 0.001f, 3600, "", 0.0f, "999 micros" },
        { Parameter::Duration, 0.001f, 3600, "", 0.25f, "43 ms" },
        { Parameter::Duration, 0.001f, 3600, "", 1.0f, "1 hour" },
        { Parameter::Ratio, 1, 20, ":1", 0.25f, "1.9:1" },
        { Parameter::Ratio, 1, 20, ":1", 0.5f, "3.0:1" },
        { Parameter::Ratio, 1, 20, ":1", 1.0f, "20:1" },
        { Parameter::Ratio, 1, 0, ":1", 1.0f, "0.0:1" },
        { Parameter::Octaves, 0, 1, "oct", 0.5f, "1.3 oct" },
        { Parameter::Cubic, -12, 12, "", 0.5f, "-9.0 " },
        { Parameter::Cubic, -12, 12, "dB", 0.0f, "OFF" },
        { Parameter::Scale15, 0, 1, "", 0.5f, "+7.5 " },
        { Parameter::Linear, 0, 1, "dB", 0.5f, "0.5 dB" },
        { Parameter::LinearInteger, 0, 1, "dB", 0.5f, "0.5 dB" },
        { Parameter::Linear, 0, 100, "dB", 0.5f, "50 dB" },
        { Parameter::Linear, 0, 29, "dB", 0.5f, "14.5 dB" },
        { Parameter::Linear, 0, 29.5f, "dB", 0.5f, "15 dB" },
        { Parameter::Linear, 0, 2.9f, "dB", 0.5f, "1.45 dB" },
        { Parameter::Linear, 0, 3, "dB", 0.5f, "1.5 dB" },
        { Parameter::Linear, 0, 2, "dB", 0.55f, "1.10 dB" },
        { Parameter::Linear, -1, 1, "dB", 0.25f, "-0.50 dB" },
        { Parameter::Linear, -10, 10, "dB", 0.26f, "-4.8 dB" },
        { Parameter::LinearInteger, -10, 10, "dB", 0.26f, "-5 dB" },
        { Parameter::Linear, 1, 2, "dB", 0.25f, "1.25 dB" },
        { (Parameter::ValueTranslation) 42, 0, 100, "dB", 0.5f, "50 dB" },
    };
} // namespace

TEST (ParameterValueText, MatchesTheWorkedExamples)
{
    // More traces: on 0.01..100 Hz, 0 is 0.01 Hz and 0.2 about 0.063 Hz, so slow rates read as
    // their period, 100 s as 1 minute and about 15.8 s as 15 sec. Cubic on -12..12 shows -12 +
    // 24·0.5³ = -9.0. Duration on 0.001..3600 shows 0.001·(3.6e6)^0.25 ≈ 0.0436 s as 43 ms.
    for (const auto& c : valueTextCases)
    {
        // In the Linear rows the decimals depend on range and value: 0..29 keeps 14.5 while
        // 0..29.5 shows 14.75 as 15, and LinearInteger rounds -4.8 to -5 yet still shows 0.5 on
        // 0..1.
        const auto parameter = Ranged (c.min, c.max, c.translation, c.suffix);
        EXPECT_EQ (parameter->GetValueAsText (c.value), c.expected)
            << "translation " << (int) c.translation << ", range " << c.min << ".." << c.max << ", value " << c.value;
    }
}

// On 20..20000 Hz, 1000 Hz falls at v = log10(50)/3 ≈ 0.56632 and 19000 Hz at log10(950)/3 ≈
// 0.99257; each constant is the first float past its point, and std::nextafter toward 0 gives the
// float just below.
TEST (ParameterValueText, FrequencySwitchesStyleAfter1000And19000Hz)
{
    // On 20 Hz .. 20 kHz these values land just below and just above each threshold.
    const auto frequency = Ranged (20, 20000, Parameter::Frequency, "Hz");
    const auto above1000 = 0.5663234f;
    const auto above19000 = 0.992574632f;
    EXPECT_LT (frequency->ScaleNormalizedValue (std::nextafter (above1000, 0.0f)), 1000.0f);
    EXPECT_GT (frequency->ScaleNormalizedValue (above1000), 1000.0f);

    // Just below 1000 the value is written whole in Hz, from 1000 in kHz with one decimal, and
    // from 19000 in whole kHz.
    EXPECT_EQ (frequency->GetValueAsText (std::nextafter (above1000, 0.0f)), "1000 Hz");
    EXPECT_EQ (frequency->GetValueAsText (above1000), "1.0 kHz");
    EXPECT_EQ (frequency->GetValueAsText (std::nextafter (above19000, 0.0f)), "19.0 kHz");
    EXPECT_EQ (frequency->GetValueAsText (above19000), "19 kHz");
}

// Texts are looked up by the rounded step index, so 0.3·9 = 2.7 rounds to step 3, which has no
// name and gives an empty text, as does step 9 at 1.0.
TEST (ParameterValueText, ModeNamesAtTheirPositionsAndEmptyElsewhere)
{
    const auto curve = DecayCurve();
    EXPECT_EQ (curve->GetValueAsText (0.0f), "Log");
    EXPECT_EQ (curve->GetValueAsText (1.0f / 9.0f), "1/x");
    EXPECT_EQ (curve->GetValueAsText (2.0f / 9.0f), "Atan");
    EXPECT_EQ (curve->GetValueAsText (0.3f), "");
    EXPECT_EQ (curve->GetValueAsText (1.0f), "");
    EXPECT_EQ (Ranged (0, 1, Parameter::Modes)->GetValueAsText (0.5f), "Modes not set!");
}

TEST (ParameterValueText, HostTextGoesThroughTheValueText)
{
    const auto volume = std::make_unique<Parameter> ("volume", "Volume", 0.0f, 1.0f, 0.5f, Parameter::Gain18dB, "dB");
    EXPECT_EQ (HostView (*volume).getText (0.5f, 100), "+0.0 dB");
    EXPECT_EQ (HostView (*volume).getText (0.0f, 100), "OFF");
}

// Each shown text, read back by getValueForText and shown again, must give the same text; texts
// are compared rather than values because rounding in the text maps several values to one text.
TEST (ParameterValueText, TypedTextWithItsUnitReadsBackToTheValueItShows)
{
    // A host, or the renderer's --set, hands back what the parameter showed.
    struct Case
    {
        Parameter::ValueTranslation translation;
        float min, max;
        const char* suffix;
    };

    for (const auto& c : { Case { Parameter::Gain18dB, 0, 1, "dB" }, Case { Parameter::Gain10dB, 0, 1, "dB" },
                           Case { Parameter::Percent, 0, 100, "%" }, Case { Parameter::Bipolar, -100, 100, "%" },
                           Case { Parameter::Linear, 0, 10, "V" }, Case { Parameter::Logarithmic, 0.01f, 100, "ms" } })
    {
        const auto parameter = Ranged (c.min, c.max, c.translation, c.suffix);

        for (const auto value : { 0.0f, 0.07f, 0.25f, 0.5f, 0.83f, 1.0f })
        {
            const auto text = HostView (*parameter).getText (value, 100);
            EXPECT_EQ (HostView (*parameter).getText (HostView (*parameter).getValueForText (text), 100), text)
                << "translation " << (int) c.translation << ", value " << value;
        }
    }

    const auto volume = Ranged (0, 1, Parameter::Gain18dB, "dB");
    // -6 dB is the gain 10^(-6/20) ≈ 0.501; inverting gain = 8·v³ gives v = ∛(0.501/8) ≈ 0.397.
    EXPECT_NEAR (HostView (*volume).getValueForText ("-6.0 dB"), std::cbrt (std::pow (10.0f, -6.0f / 20.0f) / 8.0f), 1e-6f);
    EXPECT_FLOAT_EQ (HostView (*volume).getValueForText ("+40 dB"), 1.0f) << "limited to the range";
    EXPECT_FLOAT_EQ (HostView (*volume).getValueForText ("0.25"), 0.25f) << "a bare number stays the normalised value";
    // Mode names match regardless of case, so atan reads back to step 2 at 2/9, and 35% needs no
    // space before its unit.
    EXPECT_FLOAT_EQ (HostView (*DecayCurve()).getValueForText ("atan"), 2.0f / 9.0f);
    EXPECT_FLOAT_EQ (HostView (*Ranged (0, 100, Parameter::Percent, "%")).getValueForText ("35%"), 0.35f);
}

// ShowDuration writes at most count units from the largest nonzero one, joined by commas and a
// final and. Parts are cut, not rounded: 59.9 s is 59 sec. A month counts as 30 days (3888000 s =
// 45 days) and a year as 365 (63158400 s = 731 days). Later units may be zero, as in 1 hour and 0
// minutes.
TEST (ParameterDuration, JoinsTheLargestUnits)
{
    const struct
    {
        double seconds;
        unsigned count;
        const char* expected;
    } cases[] {
        { 3725, 1, "1 hour" },
        { 3725, 2, "1 hour and 2 minutes" },
        { 3725, 3, "1 hour, 2 minutes and 5 sec" },
        { 3600, 1, "1 hour" },
        { 3600, 2, "1 hour and 0 minutes" },
        { 90061.5, 2, "1 day and 1 hour" },
        { 2.5, 2, "2 sec and 500 ms" },
        { 0.25, 1, "250 ms" },
        { 100, 1, "1 minute" },
        { 59.9, 1, "59 sec" },
        { 3888000, 2, "1 month and 15 days" },
        { 63158400, 3, "2 years, 0 months and 1 day" },
        { 0.0000001, 1, "" },
        { 0.000002, 5, "2 micros" },
    };

    // Nothing exists below micros, so 0.0000001 s gives an empty text and 2 micros stays one unit
    // even with a count of 5.
    for (const auto& c : cases)
        EXPECT_EQ (Parameter::ShowDuration (c.seconds, c.count), c.expected) << c.seconds << " s, count " << c.count;
}

// An empty suffix takes the translation's own unit, Linear having none and leaving only the space;
// a suffix given to the constructor or SetTextValueSuffix wins. Gain10dB at 0.5 is 10^0.5·0.125 ≈
// 0.395, shown as -8.1 dB.
TEST (FloatParameter, EmptySuffixTakesTheTranslationsUnit)
{
    const struct
    {
        Parameter::ValueTranslation translation;
        const char* expected;
    } cases[] {
        { Parameter::Percent, "50 %" },
        { Parameter::Gain10dB, "-8.1 dB" },
        { Parameter::Gain18dB, "+0.0 dB" },
        { Parameter::Octaves, "1.3 oct" },
        { Parameter::Ratio, "1.4:1" },
        { Parameter::Linear, "0.5 " },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Ranged (0, 1, c.translation)->GetValueAsText (0.5f), c.expected) << (int) c.translation;

    EXPECT_EQ (Ranged (20, 20000, Parameter::Frequency)->GetValueAsText (0.5f), "632 Hz");
    EXPECT_EQ (Ranged (0, 1, Parameter::Percent, "pc")->GetValueAsText (0.5f), "50 pc");

    auto parameter = Ranged (0, 1, Parameter::Percent);
    parameter->SetTextValueSuffix ("units");
    EXPECT_EQ (parameter->GetValueAsText (0.5f), "50 units");
}

TEST (FloatParameter, ModeConstructorPlacesTheDefaultOnItsStep)
{
    const Parameter tenSteps ("m", "M", 0, 1, 2, { "a", "b", "c" }, 10);
    EXPECT_FLOAT_EQ (tenSteps.GetDefaultVal(), 2.0f / 9.0f);
    EXPECT_FLOAT_EQ (HostView (tenSteps).getDefaultValue(), 2.0f / 9.0f);
    EXPECT_FLOAT_EQ (tenSteps.get(), 2.0f / 9.0f);
    EXPECT_EQ (tenSteps.GetMode(), 2);

    // With 0 or 1 steps the default stays 0 and every value is mode 0.
    for (const auto steps : { 0, 1 })
    {
        const Parameter continuous ("m", "M", 0, 1, 2, { "a", "b", "c" }, steps);
        EXPECT_EQ (continuous.GetDefaultVal(), 0.0f);
        EXPECT_EQ (continuous.GetMode (0.7f), 0);
    }
}

TEST (FloatParameter, ModeIndexRoundsHalfAwayFromZeroWithoutClamping)
{
    const auto curve = DecayCurve();
    EXPECT_EQ (curve->GetMode (0.0f), 0);
    EXPECT_EQ (curve->GetMode (1.0f / 9.0f), 1);
    EXPECT_EQ (curve->GetMode (0.0556f), 1);
    EXPECT_EQ (curve->GetMode (1.0f), 9);
    EXPECT_EQ (Ranged (0, 1, Parameter::Modes)->GetMode (1.0f), 0);

    auto stepped = Ranged (0, 1, Parameter::Linear);
    stepped->SetNumberOfModeStepsAllocated (5);
    EXPECT_EQ (stepped->GetNumberOfModeStepsAllocated(), 5);
    EXPECT_EQ (stepped->GetMode (1.0f), 0); // only Modes parameters have modes
}

// Logarithmic maps v to min·(max/min)^v, so 0.5 on 0.001..100 gives 10^-0.5 ≈ 0.316; Duration and
// Cubic scale linearly here, 0.001 + 0.5·99.999 ≈ 50.0005 and -12 + 0.25·24 = -6.
TEST (FloatParameter, ScalesLinearlyOrLogarithmically)
{
    EXPECT_NEAR (Ranged (0.001f, 100, Parameter::Logarithmic)->ScaleNormalizedValue (0.5f), 0.316228f, 1e-5f);
    EXPECT_NEAR (Ranged (0.001f, 100, Parameter::Duration)->ScaleNormalizedValue (0.5f), 50.0005f, 1e-4f);
    EXPECT_NEAR (Ranged (20, 20000, Parameter::Frequency)->ScaleNormalizedValue (1.0f), 20000.0f, 0.01f);
    EXPECT_FLOAT_EQ (Ranged (-12, 12, Parameter::Cubic)->ScaleNormalizedValue (0.25f), -6.0f);
    EXPECT_FLOAT_EQ (Ranged (0, 10, Parameter::Logarithmic)->ScaleNormalizedValue (0.5f), 5.0f); // no NaN from a zero bound
}

// The smoothed value starts at 0, not at the parameter's 0.5, and each GetNextSmoothedValue call
// moves it 3e-5 toward the target; IsStillSmoothing is false until a call has moved it and again
// once it reaches the target.
TEST (FloatParameter, RampStartsFromZeroAndMovesInFixedSteps)
{
    auto parameter = std::make_unique<Parameter> ("p", "P", 0.0f, 1.0f, 0.5f, Parameter::Linear, "");
    EXPECT_FALSE (parameter->IsStillSmoothing());
    EXPECT_EQ (parameter->GetNextSmoothedValue(), 3e-5f);
    EXPECT_TRUE (parameter->IsStillSmoothing());

    parameter->setValueNotifyingHost (1.0f);
    // calls already counts the first call; the loop adds one per result below 1, and the + 1 adds
    // the call that reached 1. Exact steps would need 33334 calls; rounding in the repeated float
    // additions adds the rest.
    int calls = 1;
    while (parameter->GetNextSmoothedValue() < 1.0f)
        ++calls;
    EXPECT_EQ (calls + 1, 33342); // from 0 to 1 in 32-bit steps of 3e-5
    EXPECT_FALSE (parameter->IsStillSmoothing());

    // GetSmoothedValue reads without stepping, so it still shows 1 after the target drops to 0.
    parameter->setValueNotifyingHost (0.0f);
    EXPECT_EQ (parameter->GetSmoothedValue(), 1.0f);
    EXPECT_TRUE (parameter->IsStillSmoothing());
}

// 0.8/3e-5 would be about 26667 exact steps; rounding makes 26671, and the last step lands exactly
// on 0.8 rather than past it.
TEST (FloatParameter, RampNeeds26671CallsToReachPointEight)
{
    auto parameter = std::make_unique<Parameter> ("p", "P", 0.0f, 1.0f, 0.8f, Parameter::Linear, "");
    int calls = 0;
    float value = 0.0f;
    do
    {
        value = parameter->GetNextSmoothedValue();
        ++calls;
    } while (value < 0.8f);
    EXPECT_EQ (value, 0.8f);
    EXPECT_EQ (calls, 26671);
}

// The first query reports the initial value as a change; after that only a new value does.
TEST (FloatParameter, ChangeDetectorReportsOnlyNewValues)
{
    auto parameter = Ranged (0, 1, Parameter::Linear);
    EXPECT_TRUE (parameter->HasValueChanged());
    EXPECT_FALSE (parameter->HasValueChanged());
    parameter->setValueNotifyingHost (0.3f);
    EXPECT_TRUE (parameter->HasValueChanged());
    EXPECT_FALSE (parameter->HasValueChanged());
}

// The host sees a continuous 0..1 range with no interval or label, whatever the real range and
// unit.
TEST (FloatParameter, HostSeesAPlainContinuousRange)
{
    const auto parameter = std::make_unique<Parameter> ("attack", "Attack Time", 0.001f, 100.0f, 0.15f, Parameter::Logarithmic, "ms");
    EXPECT_EQ (parameter->getParameterID(), "attack");
    EXPECT_EQ (parameter->getName (100), "Attack Time");
    EXPECT_EQ (parameter->getVersionHint(), 0);
    EXPECT_FLOAT_EQ (HostView (*parameter).getDefaultValue(), 0.15f);
    EXPECT_FLOAT_EQ (HostView (*parameter).getValue(), 0.15f);
    EXPECT_EQ (parameter->range.start, 0.0f);
    EXPECT_EQ (parameter->range.end, 1.0f);
    EXPECT_EQ (parameter->range.interval, 0.0f);
    EXPECT_EQ (parameter->getLabel(), "");
    EXPECT_TRUE (parameter->isAutomatable());
    EXPECT_FLOAT_EQ (HostView (*parameter).getValueForText ("0.25"), 0.25f);
}
