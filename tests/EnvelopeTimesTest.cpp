#include "HostNotices.h"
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

    /** The seconds a time text names: "411 ms", "1.71 s", "41.7 µs". */
    double SecondsIn (const juce::String& text)
    {
        const auto unit = text.fromLastOccurrenceOf (" ", false, false);
        return text.getDoubleValue() * (unit == "ms" ? 0.001 : unit == "s" ? 1.0 : 1.0e-6);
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
        // The attack reads the time it takes to full level, from silence.
        { attack, 0.15f, "1.13 ms" },      { decay, 0.6f, "360 ms" },         { release, 0.4f, "160 ms" },
        { attack, 0.5f, "41.7 ms" },       { decay, 0.05f, "2.50 ms" },       { attack, 1.0f, "333 ms" },
        { decay, 0.0f, "1.00 ms" },        { attack, 0.3f, "9.00 ms" },       { release, 1.0f, "1.00 s" },
        { attack, 0.1f, "333 \u00b5s" },   { attack, 0.05f, "41.7 \u00b5s" }, { attack, 0.02f, "2.67 \u00b5s" },
        { attack, 0.01f, "0.33 \u00b5s" }, { attack, 0.0f, "0.00 \u00b5s" },  { attack, 0.14421f, "1.00 ms" },
        { decay, 0.99f, "980 ms" },        { release, 0.2f, "40.0 ms" },
    };

    for (const auto& c : cases)
    {
        auto& parameter = TimeParameter (processor, c.knob);
        const juce::AudioProcessorParameter& asTheHostSeesIt = parameter;
        const juce::String text (juce::CharPointer_UTF8 (c.text));
        EXPECT_EQ (asTheHostSeesIt.getText (c.value, 100), text) << parameter.getName (100) << " at " << c.value;
        EXPECT_EQ (parameter.GetValueAsText (c.value), text) << "the knob's value box";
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
        { decay, "250 ms", 0.5f },      { release, "40 ms", 0.2f },           { attack, "9 ms", 0.3f },
        { attack, "41.6667", 0.5f },    { attack, "1.125ms", 0.15f },         { release, " 90 MS ", 0.3f },
        { decay, "0,49 s", 0.7f },      { attack, "0,333333 s", 1.0f },       { decay, "0.1 ms", std::sqrt (0.001f) },
        { attack, "-5", 0.001f },       { release, "1 sec", 1.0f },           { attack, "nonsense", 0.001f },
        { attack, "333.333 us", 0.1f }, { attack, "41.6667 \u00b5s", 0.05f }, { attack, "2.6667\u03bcs", 0.02f },
        { attack, "20 s", 1.0f },       { attack, "0 \u00b5s", 0.001f },
    };

    for (const auto& c : cases)
    {
        const juce::AudioProcessorParameter& parameter = TimeParameter (processor, c.knob);
        EXPECT_NEAR (parameter.getValueForText (juce::String (juce::CharPointer_UTF8 (c.text))), c.value, 1e-5f) << parameter.getName (100) << ": \"" << c.text << "\"";
    }

    // What the attack knob reads, typed back, sets it to read the same.
    for (int step = 0; step <= 200; ++step)
    {
        const juce::AudioProcessorParameter& parameter = *processor.attackParam;
        const auto text = parameter.getText ((float) step / 200.0f, 100);
        EXPECT_EQ (parameter.getText (parameter.getValueForText (text), 100), text) << step / 200.0f;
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

    const auto secondsShown = [] (const juce::AudioProcessorParameter& parameter) { return SecondsIn (parameter.getCurrentValueAsText()); };

    for (const auto value : { 0.0f, 0.02f, 0.15f, 0.5f, 0.77f, 1.0f })
    {
        SetParameter (*processor.attackParam, value);
        SetParameter (*processor.decayParam, value);
        SetParameter (*processor.releaseParam, value);
        processor.updateADSR();

        const auto& envelope = processor.adsrParams;
        // The attack reads in hundredths of a microsecond at the shortest.
        const auto toFullLevel = juce::CurveEnvelope::secondsToFullLevel (envelope.attack);
        EXPECT_NEAR (secondsShown (*processor.attackParam), toFullLevel, 0.005 * toFullLevel + 0.5e-8) << value;
        EXPECT_NEAR (secondsShown (*processor.decayParam), envelope.decay, 0.005 * envelope.decay) << value;
        EXPECT_NEAR (secondsShown (*processor.releaseParam), envelope.release, 0.005 * envelope.release) << value;
    }
}

namespace
{
    enum CurveMode
    {
        logCurve,
        reciprocalCurve,
        arctangentCurve
    };

    const char* const curveNames[] { "Log", "1/x", "Atan" };

    void SetCurve (KorvaleZizozeVizuzuAudioProcessor& processor, CurveMode curve)
    {
        SetParameter (*processor.curveParam, (float) curve / 9.0f);
        ASSERT_EQ (processor.curveParam->getCurrentValueAsText(), curveNames[curve]);
    }
} // namespace

TEST (EnvelopeTimes, DecayAndReleaseReadAsTheTimeTheirFallTakesToOneOverEInEveryCurve)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);

    // The same knob gives other falls in other curves; "Log" reads as it always did. In
    // "1/x" and "Atan" the level falls by the rate every sample, however slow the fall.
    const struct
    {
        Knob knob;
        float value;
        const char* texts[3]; // "Log", "1/x", "Atan"
    } cases[] {
        { decay, 0.6f, { "360 ms", "411 ms", "726 ms" } },    { release, 0.4f, { "160 ms", "74.2 ms", "131 ms" } },
        { decay, 0.1f, { "10.0 ms", "5.62 ms", "9.94 ms" } }, { release, 0.0f, { "1.00 ms", "4.35 ms", "7.71 ms" } },
        { decay, 0.8f, { "640 ms", "1.71 s", "3.02 s" } },    { release, 1.0f, { "1.00 s", "5.62 s", "9.93 s" } },
        { attack, 0.15f, { "1.13 ms", "1.13 ms", "1.13 ms" } }, { attack, 1.0f, { "333 ms", "333 ms", "333 ms" } },
    };

    for (const auto curve : { logCurve, reciprocalCurve, arctangentCurve })
    {
        SetCurve (processor, curve);

        for (const auto& c : cases)
        {
            auto& parameter = TimeParameter (processor, c.knob);
            const juce::AudioProcessorParameter& asTheHostSeesIt = parameter;
            EXPECT_EQ (asTheHostSeesIt.getText (c.value, 100), c.texts[curve]) << curveNames[curve] << ", " << parameter.getName (100) << " at " << c.value;
            EXPECT_EQ (parameter.GetValueAsText (c.value), c.texts[curve]) << "the knob's value box";
        }
    }

    // The slowest "1/x" fall takes as long at every rate, down to its last sample.
    SetCurve (processor, reciprocalCurve);
    processor.setRateAndBufferSizeDetails (96000.0, 512);
    EXPECT_EQ (processor.releaseParam->GetValueAsText (1.0f), "5.62 s");
    processor.setRateAndBufferSizeDetails (192000.0, 512);
    EXPECT_EQ (processor.releaseParam->GetValueAsText (1.0f), "5.62 s");
}

TEST (EnvelopeTimes, ATypedTimeSetsTheFallThatReachesOneOverEInItInTheCurrentCurve)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);

    // The knob then reads the typed time (at 48 kHz here); times beyond the knob's reach
    // give its ends, as in "Log".
    const struct
    {
        CurveMode curve;
        Knob knob;
        const char* typed;
        const char* reads;
    } cases[] {
        { logCurve, decay, "250 ms", "250 ms" },              { logCurve, release, "0.64 s", "640 ms" },
        { reciprocalCurve, decay, "250 ms", "250 ms" },       { reciprocalCurve, release, "73.8", "73.8 ms" },
        { reciprocalCurve, decay, "1 s", "1.00 s" },          { arctangentCurve, decay, "250 ms", "250 ms" },
        { arctangentCurve, release, "2,5 s", "2.50 s" },      { arctangentCurve, decay, "1 sec", "1.00 s" },
        { reciprocalCurve, decay, "1 ms", "4.35 ms" },        { arctangentCurve, release, "-5", "7.71 ms" },
        { reciprocalCurve, release, "60 s", "5.62 s" },       { arctangentCurve, decay, "nonsense", "7.71 ms" },
        { arctangentCurve, attack, "250 ms", "250 ms" },       { reciprocalCurve, attack, "1.13 ms", "1.13 ms" },
    };

    for (const auto& c : cases)
    {
        SetCurve (processor, c.curve);
        const juce::AudioProcessorParameter& parameter = TimeParameter (processor, c.knob);
        EXPECT_EQ (parameter.getText (parameter.getValueForText (c.typed), 100), juce::String (c.reads)) << curveNames[c.curve] << ", " << parameter.getName (100) << ": \"" << c.typed << "\"";
    }

    // What a knob reads, typed back, sets it to read the same.
    for (const auto curve : { logCurve, reciprocalCurve, arctangentCurve })
    {
        SetCurve (processor, curve);

        for (const auto value : { 0.05f, 0.2f, 0.45f, 0.7f, 0.95f })
        {
            const juce::AudioProcessorParameter& parameter = *processor.decayParam;
            const auto text = parameter.getText (value, 100);
            EXPECT_EQ (parameter.getText (parameter.getValueForText (text), 100), text) << curveNames[curve] << " at " << value;
        }
    }
}

namespace
{
    /** A mono file of one level throughout: a rendered note is that level times its envelope. */
    juce::File WriteLevel (const juce::File& file, float level, double seconds)
    {
        juce::AudioBuffer<float> audio (1, (int) (48000.0 * seconds));
        juce::FloatVectorOperations::fill (audio.getWritePointer (0), level, audio.getNumSamples());

        file.deleteFile();
        auto stream = file.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    /** The seconds from the last sample at the start level until the output falls to 1/e of it. */
    double SecondsToOneOverE (const juce::AudioBuffer<float>& output, int fallStart)
    {
        const auto* samples = output.getReadPointer (0);
        const auto start = samples[fallStart - 1];

        for (int i = fallStart; i < output.getNumSamples(); ++i)
            if (samples[i] <= start / juce::MathConstants<float>::euler)
                return (i - (fallStart - 1)) / 48000.0;

        return -1.0;
    }

    /** Has the processor play a file of one level throughout, without random spread. */
    void PrepareWithLevel (KorvaleZizozeVizuzuAudioProcessor& processor, const TemporaryFolder& folder)
    {
        SetParameter (*processor.rndDecayParam, 0.0f);
        PrepareWithFiles (processor, { WriteLevel (folder.file ("level.wav"), 0.5f, 10.0).getFullPathName() });
    }

    /** A note from the first sample on, for a little longer than the seconds asked for; its
        key is released at noteOffAt (within the first block), or held with 0. */
    juce::AudioBuffer<float> RenderNote (KorvaleZizozeVizuzuAudioProcessor& processor, int noteOffAt, double seconds)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        if (noteOffAt > 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), noteOffAt);

        const auto output = Render (processor, midi, (int) (48000.0 * seconds) + 1024);

        // The note ends at once, without a tail, and the next one starts from silence.
        processor.synth.allNotesOff (0, false);
        return output;
    }
} // namespace

TEST (EnvelopeTimes, ARenderedFallReachesOneOverEInTheTimeItsTextNames)
{
    const TemporaryFolder folder;
    KorvaleZizozeVizuzuAudioProcessor processor;
    PrepareWithLevel (processor, folder);
    // Full level one sample after the note starts.
    SetParameter (*processor.attackParam, 0.0f);

    for (const auto curve : { logCurve, reciprocalCurve, arctangentCurve })
    {
        SetCurve (processor, curve);

        // The decay falls from the first sample, with no sustain, while the key is held.
        SetParameter (*processor.sustainParam, 0.0f);

        for (const auto value : { 0.1f, 0.3f, 0.6f, 0.8f })
        {
            SetParameter (*processor.decayParam, value);
            const auto shown = SecondsIn (processor.decayParam->getCurrentValueAsText());
            const auto output = RenderNote (processor, 0, shown * 1.1);
            EXPECT_NEAR (SecondsToOneOverE (output, 1), shown, 0.02 * shown) << curveNames[curve] << ", decay at " << value;
        }

        // The release falls from full level, held until the key is released.
        SetParameter (*processor.sustainParam, 1.0f);

        for (const auto value : { 0.15f, 0.4f, 0.75f })
        {
            SetParameter (*processor.releaseParam, value);
            const auto shown = SecondsIn (processor.releaseParam->getCurrentValueAsText());
            constexpr int keyReleasedAt = 300;
            const auto output = RenderNote (processor, keyReleasedAt, shown * 1.1);
            EXPECT_NEAR (SecondsToOneOverE (output, keyReleasedAt), shown, 0.02 * shown) << curveNames[curve] << ", release at " << value;
        }
    }
}

TEST (EnvelopeTimes, ARenderedAttackReachesFullLevelInTheTimeItsTextNames)
{
    const TemporaryFolder folder;
    KorvaleZizozeVizuzuAudioProcessor processor;
    PrepareWithLevel (processor, folder);
    SetParameter (*processor.sustainParam, 1.0f);
    constexpr double rate = 48000.0;

    for (const auto curve : { logCurve, reciprocalCurve, arctangentCurve })
    {
        SetCurve (processor, curve);

        for (const auto value : { 0.05f, 0.15f, 0.3f, 0.5f, 0.8f, 1.0f })
        {
            SetParameter (*processor.attackParam, value);
            const auto shown = SecondsIn (processor.attackParam->getCurrentValueAsText());
            const auto output = RenderNote (processor, 0, shown);

            // The attack ends on the output that full level then holds ("1/x" holds 0.99
            // of it); the first output is one sample after the note starts.
            const auto* samples = output.getReadPointer (0);
            const auto full = samples[output.getNumSamples() - 1];
            const auto reached = std::find_if (samples, samples + output.getNumSamples(), [full] (float sample) { return sample >= full; });
            const auto seconds = (double) (reached - samples + 1) / rate;

            EXPECT_GT (full, 0.1f) << curveNames[curve] << ", attack at " << value;
            EXPECT_NEAR (seconds, shown, std::max (0.02 * shown, 1.0 / rate)) << curveNames[curve] << ", attack at " << value << ": \""
                                                                               << processor.attackParam->getCurrentValueAsText() << "\"";
        }
    }
}

TEST (EnvelopeTimes, TheHostHearsFromTheMessageThreadThatTheTextsChangedWithTheCurveOrTheRate)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    HostNotices host;
    processor.addListener (&host);
    const auto waitForTheWatch = [] { PumpMessagesUntil ([] { return false; }, 300); };

    // Automation moves the curve on the audio thread: the host hears of it on the message thread.
    juce::Thread::launch ([&processor] { SetParameter (*processor.curveParam, 1.0f / 9.0f); });
    EXPECT_TRUE (PumpMessagesUntil ([&host] { return host.parameterInfo > 0; }, 2000));
    waitForTheWatch();
    EXPECT_EQ (host.parameterInfo, 1);
    EXPECT_EQ (processor.decayParam->getCurrentValueAsText(), "411 ms");

    // Values within the same mode, and other parameters, change no text.
    SetParameter (*processor.curveParam, 1.2f / 9.0f);
    SetParameter (*processor.decayParam, 0.3f);
    waitForTheWatch();
    EXPECT_EQ (host.parameterInfo, 1);

    SetParameter (*processor.curveParam, 0.0f);
    waitForTheWatch();
    EXPECT_EQ (host.parameterInfo, 2);

    // The times of "1/x" and "Atan" count whole samples of the rate.
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    waitForTheWatch();
    EXPECT_EQ (host.parameterInfo, 3);
    EXPECT_TRUE (host.onMessageThread);
    processor.removeListener (&host);
}
