/*
 * Tests the program handling of AudioProcessorKorvale through PresetProcessor. It has two linear
 * parameters at 0.5 and, unless told otherwise, three presets whose text sets parameters by ID as
 * quoted values and may carry extra keys. The tests show the order the frame needs: a selection
 * applies its preset only when no recalculation is pending, applying one sets preCalcPending, and
 * ProcessOneBlock clears it. Applying replaces the property map, keeps parameters the preset does
 * not name, and is skipped for the program applied last.
 */
#include "framework/AudioParameterFloatKorvale.h"
#include "framework/AudioProcessorKorvale.h"

#include <gtest/gtest.h>

namespace
{
    /** A processor on the frame's own program list, with two parameters and three presets. */
    class PresetProcessor : public juce::AudioProcessorKorvale
    {
    public:
        explicit PresetProcessor (bool withPresets = true)
            : AudioProcessorKorvale (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
            using P = juce::AudioParameterFloatKorvale;
            // addParameter takes ownership; the raw pointers are kept only to read values.
            addParameter (first = new P ("first", "First", 0.0f, 1.0f, 0.5f, P::Linear, ""));
            addParameter (second = new P ("second", "Second", 0.0f, 1.0f, 0.5f, P::Linear, ""));

            if (withPresets)
                presets = { { "Zero", "first=\"0.0000\" second=\"0.1000\" note=\"zero\"" },
                            { "One", "first=\"0.1000\"" },
                            { "Two", "first=\"0.2000\" second=\"0.9000\"" } };
        }

        /** Runs one block through the frame, which performs the pending recalculation. */
        void ProcessOneBlock()
        {
            juce::AudioBuffer<float> buffer (2, 16);
            buffer.clear();
            juce::MidiBuffer midi;
            // processBlock performs the pending recalculation and clears preCalcPending, which
            // lets the next setCurrentProgram apply its preset.
            processBlock (buffer, midi);
        }

        void PreCalculate() override {}
        juce::StereoSample ProcessPerSample (juce::StereoSample input) override { return input; }
        const juce::String getName() const override { return "Presets"; }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }

        juce::AudioParameterFloatKorvale* first = nullptr;
        juce::AudioParameterFloatKorvale* second = nullptr;
    };
} // namespace

TEST (Programs, WithoutPresetsOneDefaultProgramAppliesNothing)
{
    PresetProcessor processor (false);
    // Without presets the frame still reports one program, named Default.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    processor.ProcessOneBlock();
    // Selecting that program changes nothing: first keeps 0.5 and no recalculation is queued.
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.first->get(), 0.5f);
    EXPECT_FALSE (processor.preCalcPending);
}

TEST (Programs, SelectingAppliesThePresetOnceUntilAnotherIsChosen)
{
    PresetProcessor processor;
    // Runs the recalculation left pending since construction, so the selection below is applied.
    processor.ProcessOneBlock();

    processor.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ (processor.first->get(), 0.2f);
    EXPECT_FLOAT_EQ (processor.second->get(), 0.9f);
    EXPECT_TRUE (processor.preCalcPending);

    processor.ProcessOneBlock();
    // setValueNotifyingHost takes a normalised value, which on this 0..1 range equals the plain
    // value 0.7.
    processor.first->setValueNotifyingHost (0.7f);
    processor.setCurrentProgram (2);
    EXPECT_FLOAT_EQ (processor.first->get(), 0.7f); // the last applied program is not applied again

    processor.setCurrentProgram (1);
    EXPECT_FLOAT_EQ (processor.first->get(), 0.1f);
    EXPECT_FLOAT_EQ (processor.second->get(), 0.9f); // not in the preset: kept

    // A block clears the pending flag set by program 1. Program 2 is then no longer the last
    // applied, so selecting it applies it again.
    processor.ProcessOneBlock();
    processor.setCurrentProgram (2);
    EXPECT_FLOAT_EQ (processor.first->get(), 0.2f);
}

TEST (Programs, ApplyingReplacesThePropertyMap)
{
    PresetProcessor processor;
    // This property disappears once a preset is applied, because the map is replaced rather than
    // merged.
    processor.properties.Set ("filenames", "/a.wav");
    processor.ProcessOneBlock();
    processor.setCurrentProgram (0);

    EXPECT_EQ (processor.properties.Get ("note"), "zero");
    EXPECT_EQ (processor.properties.Get ("filenames"), "");
}

TEST (Programs, SelectionWhileARecalculationIsPendingIsOnlyRecorded)
{
    PresetProcessor processor;
    // No block has run since construction, so a recalculation is pending. The index is recorded,
    // but first keeps 0.5.
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (processor.first->get(), 0.5f);

    processor.ProcessOneBlock();
    // Once a block clears the flag, selecting the same index applies the preset, since it was
    // recorded but never applied.
    processor.setCurrentProgram (1);
    EXPECT_FLOAT_EQ (processor.first->get(), 0.1f);
}

TEST (Programs, IndicesOutsideTheListAndBrokenPresetsAreIgnored)
{
    PresetProcessor processor;
    // A fourth preset, at index 3, whose text cannot be parsed.
    processor.presets.push_back ({ "Broken", "first=\"0.3 <<" });
    processor.ProcessOneBlock();

    for (const auto index : { -1, 4, 100 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 0) << index;
        EXPECT_EQ (processor.getProgramName (index), "") << index;
    }

    // The broken preset's index becomes current, but no parameter changes.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (processor.first->get(), 0.5f);

    // Renaming is ignored; names come only from the presets list.
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Zero");
}
