/*
 * Checks what a freshly constructed sample-player processor reports: its name and MIDI
 * capabilities, its buses and the layouts it accepts, its fourteen parameters with their IDs,
 * names, defaults and default text, and its single program. It also checks that a first block with
 * no files loaded comes out silent. Each test builds its own processor, so no state passes between
 * tests. Only the last test prepares the processor and calls processBlock, and it sets the rate
 * details before prepareToPlay.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using testing_support::Render;

TEST (SamplePlayerProcessor, ReportsItsIdentityAndCapabilities)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Korvale ZizozeVizuzu");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    // A new instance already holds 128 voices but has no sound to play until files are loaded.
    EXPECT_EQ (processor.synth.getNumVoices(), 128);
    EXPECT_EQ (processor.synth.getNumSounds(), 0);
    // These are the flags a fresh instance must start with.
    EXPECT_FALSE (processor.reloadRequested);
    EXPECT_TRUE (processor.listToFollow);
    EXPECT_FALSE (processor.isLoading);
}

TEST (SamplePlayerProcessor, HasOneStereoOutputNamedOutputAndNoInput)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    // The ASSERT above guarantees this bus exists before it is dereferenced.
    const auto* output = processor.getBus (false, 0);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (output->isEnabled());
}

TEST (SamplePlayerProcessor, AcceptsMonoOrStereoOutputOnly)
{
    KorvaleZizozeVizuzuAudioProcessor processor;

    // Builds a layout with one output bus, and one input bus unless the given input is disabled;
    // the empty {} set passed below counts as disabled.
    const auto layoutWith = [] (const juce::AudioChannelSet& output, const juce::AudioChannelSet& input)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (output);
        if (! input.isDisabled())
            layout.inputBuses.add (input);
        return layout;
    };

    EXPECT_TRUE (processor.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono(), {})));
    EXPECT_TRUE (processor.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo(), {})));
    // An input bus of any shape does not stop a mono or stereo output from being accepted.
    EXPECT_TRUE (processor.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (processor.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1(), {})));
    // A disabled output and a layout with no output bus at all are both rejected.
    EXPECT_FALSE (processor.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::disabled(), {})));
    EXPECT_FALSE (processor.isBusesLayoutSupported (juce::AudioProcessor::BusesLayout {}));
}

TEST (SamplePlayerProcessor, ExposesTheFourteenParametersInOrder)
{
    KorvaleZizozeVizuzuAudioProcessor processor;

    // One row per parameter, in the processor's order; each default is the normalised 0..1 value,
    // and the text is what the parameter shows at that default.
    const struct
    {
        const char* id;
        const char* name;
        float defaultValue;
        const char* defaultText;
    } expected[] {
        { "volume", "Volume", 0.5f, "+0.0 dB" },
        { "pan", "Pan", 0.5f, "  0 %" },
        { "attack", "Attack Time", 0.15f, "1.13 ms" },
        { "decay", "Decay Time", 0.6f, "360 ms" },
        { "sustain", "Sustain Level", 0.0f, "0 %" },
        { "release", "Release Time", 0.4f, "160 ms" },
        { "curve", "Decay Curve", 0.0f, "Log" },
        { "rndpitch", "Random Pitch", 0.0f, "0 %" },
        { "rnddecay", "Random Other", 0.25f, "25 %" },
        { "vel2vol", "Vel > Volume", 0.0f, "0 %" },
        { "vel2offs", "Vel > Sample Start", 0.35f, "35 %" },
        { "vel2prob", "Vel > Probability", 0.5f, "50 %" },
        { "probabl", "Probability", 1.0f, "100 %" },
        { "msec", "Milliseconds", 0.0f, "Off" },
    };

    const auto& parameters = processor.getParameters();
    // This is an ASSERT so that the loop below never indexes past the 14 expected rows.
    ASSERT_EQ (parameters.size(), 14);

    for (int i = 0; i < parameters.size(); ++i)
    {
        // Every parameter must carry an ID; a parameter without one fails the cast and stops the
        // test here.
        const auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected[i].id);
        // Asks for up to 100 characters, which is enough to get every full name back.
        EXPECT_EQ (parameter->getName (100), expected[i].name);
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), expected[i].defaultValue) << expected[i].id;
        // The current value must also equal the default, so construction leaves no parameter moved
        // off its default.
        EXPECT_FLOAT_EQ (parameter->getValue(), expected[i].defaultValue) << expected[i].id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected[i].defaultText) << expected[i].id;
    }

    // The Milliseconds parameter is the last one, so its pointer must be the one at index 13.
    EXPECT_EQ (processor.msecParam, parameters[13]);
    // There are 10 allocated steps but only three named modes; the voice tests pick mode m by
    // setting this parameter to m/9.
    EXPECT_EQ (processor.curveParam->GetNumberOfModeStepsAllocated(), 10);
    EXPECT_EQ (processor.curveParam->GetModeNames(), (std::vector<std::string> { "Log", "1/x", "Atan" }));
}

TEST (SamplePlayerProcessor, ReportsOneUnnamedProgram)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // Renaming and switching programs are both ignored: the name stays empty, and the current
    // program stays 0 even for an out-of-range index.
    processor.changeProgramName (0, "New");
    EXPECT_EQ (processor.getProgramName (0), "");
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (SamplePlayerProcessor, FreshInstanceRendersSilenceAndServesItsReloadRequest)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    // Sets the rate and block size the processor reports so that they match the values given to
    // prepareToPlay.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    juce::MidiBuffer midi;
    // A full-velocity note at sample 0, which must still make no sound because nothing is loaded.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

    juce::AudioBuffer<float> buffer (2, 256);
    // Filling with 0.7 means a zero magnitude afterwards proves that processBlock cleared the
    // buffer rather than leaving it untouched.
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.7f, 256);

    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_FALSE (processor.reloadRequested);
    // With no files loaded, the filenames property stays empty.
    EXPECT_EQ (processor.properties.Get ("filenames"), "");
}
