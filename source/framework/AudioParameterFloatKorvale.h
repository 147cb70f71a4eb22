#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace juce
{

/** An automatable parameter that the host sees as a plain 0..1 value, while the
    parameter itself knows how that value maps to what a musician reads: a linear
    or logarithmic range, a percentage, a gain in dB, a frequency, a ratio, a
    duration or one of a list of named modes.
*/
class AudioParameterFloatKorvale : public AudioParameterFloat
{
public:
    /** How the normalised value maps to a quantity, and how that quantity reads as text. */
    enum ValueTranslation : int32_t
    {
        Linear = 0,
        LinearInteger,
        Percent,
        Cubic,
        Gain10dB,
        Gain18dB,
        Frequency,
        Logarithmic,
        Scale15,
        Octaves,
        Modes,
        Bipolar,
        Ratio,
        Duration
    };

    /** A parameter over min..max; an empty suffix takes the translation's usual unit. */
    AudioParameterFloatKorvale (const String& parameterID,
                                const String& parameterName,
                                float minimum,
                                float maximum,
                                float defaultNormalised,
                                ValueTranslation translation,
                                const std::string& suffix);

    /** A parameter choosing one of the named modes out of numberOfModeSteps positions. */
    AudioParameterFloatKorvale (const String& parameterID,
                                const String& parameterName,
                                float minimum,
                                float maximum,
                                int defaultMode,
                                const std::vector<std::string>& names,
                                int numberOfModeSteps);

    ~AudioParameterFloatKorvale() override;

    /** Texts in other terms than the translation's: a value's text, and the normalised value a typed text names. */
    struct ValueTexts
    {
        std::function<std::string (float normalisedValue)> toText;
        std::function<float (const String& text)> toValue;
    };

    /** Gives the host and the editor these texts instead of the translation's; the
        translation still maps the value. Set it before the host sees the parameter. */
    void SetValueTexts (ValueTexts texts);

    /** Replaces the unit text appended to value texts. */
    void SetTextValueSuffix (const std::string& suffix);

    /** Maps a normalised value onto min..max (logarithmically for Frequency and Logarithmic). */
    float ScaleNormalizedValue (float normalisedValue) const;

    /** Moves the linear ramp one step toward the current value and returns it. */
    float GetNextSmoothedValue();

    /** Retargets the ramp to the current value without moving it. */
    float GetSmoothedValue();

    /** True while the ramp is still more than 0.0003 away from its target. */
    bool IsStillSmoothing() const;

    /** The normalised default given at construction. */
    float GetDefaultVal() const;

    /** True when the value differs from the one seen by the previous call. */
    bool HasValueChanged();

    /** Mode index of the current value (0 unless this is a Modes parameter with steps). */
    int GetMode() const;

    /** Mode index of a normalised value. */
    int GetMode (float normalisedValue) const;

    std::vector<std::string> GetModeNames() const;
    int GetNumberOfModeStepsAllocated() const;
    void SetNumberOfModeStepsAllocated (int numberOfSteps);

    /** The text the host and the editor show for a normalised value. */
    std::string GetValueAsText (float normalisedValue) const;

    /** A duration in words, keeping the first `count` units from the largest non-zero one. */
    static std::string ShowDuration (double seconds, unsigned count);

    Slider* attachedSlider = nullptr;
    ValueTranslation valueTranslation;

private:
    AudioParameterFloatKorvale (const String& parameterID, const String& parameterName, float defaultNormalised);

    float LogarithmicValue (float normalisedValue) const;
    float LinearValue (float normalisedValue) const;
    std::string LinearText (float normalisedValue) const;
    std::string TranslationText (float normalisedValue) const;
    float ValueForText (const String& text) const;
    std::optional<float> TranslationValueForText (const String& text) const;
    std::string ModeText (float normalisedValue) const;
    std::string RatioText (float normalisedValue) const;
    std::string BipolarText (float normalisedValue) const;
    std::string FrequencyText (float normalisedValue) const;

    float smoothingTarget = 0.0f;
    float smoothedValue = 0.0f;
    float smoothingStep = 3e-5f;
    float defaultValue = 0.0f;
    float lastSeenValue = -1e20f;
    int modeStepsAllocated = 0;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::vector<std::string> modeNames;
    bool smoothingStarted = false;
    String textValueSuffix;
    ValueTexts valueTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParameterFloatKorvale)
};

} // namespace juce
