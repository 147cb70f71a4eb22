#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    enum Knob
    {
        attack,
        decay,
        release
    };

    juce::AudioParameterFloatKorvale& TimeParameter (KorvaleZizozeVizuzuAudioProcessor& processor, Knob knob)
    {
        return *(knob == attack ? processor.attackParam : knob == decay ? processor.decayParam : processor.releaseParam);
    }
} // namespace

TEST (EnvelopeTimes, TheTimeKnobsShowTheTimesTheEnvelopeTakes)
{
    KorvaleZizozeVizuzuAudioProcessor processor;

    const struct
    {
        Knob knob;
        float value;
        const char* text;
    } cases[] {
        { attack, 0.15f, "150 ms" },   { decay, 0.6f, "360 ms" },     { release, 0.4f, "160 ms" },
        { attack, 0.036f, "36.0 ms" }, { decay, 0.05f, "2.50 ms" },   { attack, 0.0f, "1.00 ms" },
        { decay, 0.0f, "1.00 ms" },    { attack, 1.0f, "1.00 s" },    { release, 1.0f, "1.00 s" },
        { attack, 0.9996f, "1.00 s" }, { attack, 0.09996f, "100 ms" }, { attack, 0.00999f, "9.99 ms" },
        { decay, 0.99f, "980 ms" },    { release, 0.2f, "40.0 ms" },
    };

    for (const auto& c : cases)
    {
        auto& parameter = TimeParameter (processor, c.knob);
        const juce::AudioProcessorParameter& asTheHostSeesIt = parameter;
        EXPECT_EQ (asTheHostSeesIt.getText (c.value, 100), c.text) << parameter.getName (100) << " at " << c.value;
        EXPECT_EQ (parameter.GetValueAsText (c.value), c.text) << "the knob's value box";
    }
}

TEST (EnvelopeTimes, TypedTimesSetTheKnobs)
{
    KorvaleZizozeVizuzuAudioProcessor processor;

    const struct
    {
        Knob knob;
        const char* text;
        float value;
    } cases[] {
        { decay, "250 ms", 0.5f },     { release, "40 ms", 0.2f },    { attack, "0.5 s", 0.5f },
        { attack, "120", 0.12f },      { attack, "2.5ms", 0.0025f },  { release, " 90 MS ", 0.3f },
        { decay, "0,49 s", 0.7f },     { attack, "20 s", 1.0f },      { decay, "0.1 ms", std::sqrt (0.001f) },
        { attack, "-5", 0.001f },      { release, "1 sec", 1.0f },    { attack, "nonsense", 0.001f },
    };

    for (const auto& c : cases)
    {
        const juce::AudioProcessorParameter& parameter = TimeParameter (processor, c.knob);
        EXPECT_NEAR (parameter.getValueForText (c.text), c.value, 1e-5f) << parameter.getName (100) << ": \"" << c.text << "\"";
    }

    // Every other parameter keeps its texts: a typed number is its normalised value.
    const juce::AudioProcessorParameter& volume = *processor.volumeParam;
    const juce::AudioProcessorParameter& sustain = *processor.sustainParam;
    EXPECT_EQ (volume.getText (0.5f, 100), "+0.0 dB");
    EXPECT_NEAR (sustain.getValueForText ("0.25"), 0.25f, 1e-6f);
}

TEST (EnvelopeTimes, WhatTheKnobsShowIsWhatTheEnvelopeTakes)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    SetParameter (*processor.rndDecayParam, 0.0f); // no random spread of decay and release

    const auto secondsShown = [] (const juce::AudioProcessorParameter& parameter)
    {
        const auto text = parameter.getCurrentValueAsText();
        return text.getDoubleValue() * (text.endsWith (" ms") ? 0.001 : 1.0);
    };

    for (const auto value : { 0.0f, 0.02f, 0.15f, 0.5f, 0.77f, 1.0f })
    {
        SetParameter (*processor.attackParam, value);
        SetParameter (*processor.decayParam, value);
        SetParameter (*processor.releaseParam, value);
        processor.updateADSR();

        const auto& envelope = processor.adsrParams;
        EXPECT_NEAR (secondsShown (*processor.attackParam), envelope.attack, 0.005 * envelope.attack) << value;
        EXPECT_NEAR (secondsShown (*processor.decayParam), envelope.decay, 0.005 * envelope.decay) << value;
        EXPECT_NEAR (secondsShown (*processor.releaseParam), envelope.release, 0.005 * envelope.release) << value;
    }
}
