/*
 * Tests ParameterSlider, the editor's rotary knob, by binding it to parameters of a fresh
 * KorvaleZizozeVizuzuAudioProcessor or to standalone parameters, then checking range, step, text,
 * text box, mouse behaviour and listener bookkeeping. BoundKnob binds the knob the way the editor
 * does: bounds first, then Assign with the parameter and the drag style. Each test therefore sees
 * a knob set up as the editor sets it up. KorvaleParameters narrows the processor's list to the
 * Korvale float type, so one loop can check every such knob. Mouse, listener and value helpers
 * from TestSupport drive events and read state.
 */
#include "TestSupport.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <memory>

using testing_support::ClickMouse;
using testing_support::DragMouse;
using testing_support::ListenerCount;
using testing_support::ParameterValue;

namespace
{
    using Parameter = juce::AudioParameterFloatKorvale;

    // A knob of the editor's size, bound as the editor binds it.
    std::unique_ptr<ParameterSlider> BoundKnob (Parameter& parameter)
    {
        auto knob = std::make_unique<ParameterSlider>();
        // The 75 by 75 bounds matter for the mouse tests, which press at (37, 30), inside the
        // knob, and drag up as far as y = 5.
        knob->setBounds (0, 0, 75, 75);
        // Assign binds the knob to the parameter; the later tests show it also adds a listener and
        // sets the parameter's attachedSlider. In each test the processor is declared before the
        // knob, so it is destroyed after it.
        knob->Assign (&parameter, juce::Slider::RotaryVerticalDrag);
        return knob;
    }

    std::vector<Parameter*> KorvaleParameters (KorvaleZizozeVizuzuAudioProcessor& processor)
    {
        std::vector<Parameter*> parameters;

        // dynamic_cast yields null for parameters of any other type, which leaves them out of the
        // list instead of failing.
        for (auto* parameter : processor.getParameters())
            if (auto* korvale = dynamic_cast<Parameter*> (parameter))
                parameters.push_back (korvale);

        return parameters;
    }
} // namespace

TEST (ParameterSlider, StartsAsAnUnboundVerticalDragKnob)
{
    const ParameterSlider knob;

    // A default-constructed knob has no parameter yet but already uses the same drag style that
    // BoundKnob passes to Assign.
    EXPECT_EQ (knob.GetParameter(), nullptr);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
}

TEST (ParameterSlider, DecayCurveKnobHasExactlyTheThreeNamedModes)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    auto knob = BoundKnob (*processor.curveParam);

    EXPECT_DOUBLE_EQ (knob->getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob->getMaximum(), 2.0 / 9.0);
    EXPECT_DOUBLE_EQ (knob->getInterval(), 1.0 / 9.0);

    const char* names[] { "Log", "1/x", "Atan" };

    // Mode m sits at m/9 in the normalised range, and the knob must show that mode's name there.
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ (knob->getTextFromValue (mode / 9.0), names[mode]);

    // setValue clamps to the knob's range, so 0.5 lands on the last mode at 2/9, about 0.222.
    knob->setValue (0.5, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (knob->getValue(), 2.0 / 9.0);
}

TEST (ParameterSlider, EveryOtherKnobIsContinuousAndShowsItsParametersText)
{
    KorvaleZizozeVizuzuAudioProcessor processor;

    for (auto* parameter : KorvaleParameters (processor))
    {
        // The curve knob has its own stepped range, checked above, so it is skipped here.
        if (parameter == processor.curveParam)
            continue;

        auto knob = BoundKnob (*parameter);
        SCOPED_TRACE (parameter->getParameterID());

        EXPECT_DOUBLE_EQ (knob->getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (knob->getMaximum(), 1.0);
        EXPECT_DOUBLE_EQ (knob->getInterval(), 0.0);

        // Both ends and one inner point compare the knob's text with the parameter's own
        // GetValueAsText. That call returns a std::string, so it is converted from UTF-8 before
        // comparing.
        for (const auto value : { 0.0, 0.37, 1.0 })
            EXPECT_EQ (knob->getTextFromValue (value), juce::String::fromUTF8 (parameter->GetValueAsText ((float) value).c_str()));
    }
}

TEST (ParameterSlider, StepsComeFromTheAllocatedModeSteps)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Parameter> parameter;
        double maximum, interval;
    };

    // LinearInteger over 0..4 with five allocated steps gives one step per integer, a normalised
    // step of 1 / (5 − 1) = 0.25 across the full range.
    auto quarters = std::make_unique<Parameter> ("steps", "Steps", 0.0f, 4.0f, 0.0f, Parameter::LinearInteger, "");
    quarters->SetNumberOfModeStepsAllocated (5);

    // The expected values follow interval = 1 / (steps − 1), ending at (modes − 1) times that when
    // modes are named. With four steps and two modes, both interval and maximum come out at 1/3.
    Case cases[] {
        { "five steps", std::move (quarters), 1.0, 0.25 },
        { "two of four modes", std::make_unique<Parameter> ("m", "M", 0.0f, 1.0f, 0, std::vector<std::string> { "A", "B" }, 4), 1.0 / 3.0, 1.0 / 3.0 },
        // Lists the steps cannot hold would divide by zero; such knobs stay continuous.
        { "one mode", std::make_unique<Parameter> ("one", "One", 0.0f, 1.0f, 0, std::vector<std::string> { "Only" }, 10), 1.0, 0.0 },
        { "one step", std::make_unique<Parameter> ("few", "Few", 0.0f, 1.0f, 0, std::vector<std::string> { "A", "B" }, 1), 1.0, 0.0 },
    };

    for (auto& c : cases)
    {
        auto knob = BoundKnob (*c.parameter);
        EXPECT_DOUBLE_EQ (knob->getMinimum(), 0.0) << c.name;
        EXPECT_DOUBLE_EQ (knob->getMaximum(), c.maximum) << c.name;
        EXPECT_DOUBLE_EQ (knob->getInterval(), c.interval) << c.name;
    }
}

TEST (ParameterSlider, ValueBoxIsReadOnlyBelowTheKnob)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    auto knob = BoundKnob (*processor.volumeParam);

    EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_FALSE (knob->isTextBoxEditable());
    EXPECT_EQ (knob->getTextBoxHeight(), 20);
    EXPECT_EQ (knob->findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xff909090));
    EXPECT_EQ (knob->findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));
    // Velocity mode is off and cannot be swapped in, so holding a modifier key does not turn a
    // drag into velocity dragging.
    EXPECT_FALSE (knob->getVelocityBasedMode());
    EXPECT_FALSE (knob->getVelocityModeIsSwappable());
    EXPECT_EQ (knob->GetParameter(), processor.volumeParam);
    // The binding works both ways: the parameter records the knob in attachedSlider.
    EXPECT_EQ (processor.volumeParam->attachedSlider, knob.get());
}

TEST (ParameterSlider, DoubleClickAndCtrlClickReturnToTheParametersDefault)
{
    KorvaleZizozeVizuzuAudioProcessor processor;

    // A continuous knob and the stepped curve knob are both checked.
    for (auto* parameter : { processor.attackParam, processor.curveParam })
    {
        auto knob = BoundKnob (*parameter);
        EXPECT_TRUE (knob->isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (knob->getDoubleClickReturnValue(), (double) parameter->GetDefaultVal());

        // The knob is first moved to its maximum, so the ctrl-click at (37, 30) must visibly carry
        // it back to GetDefaultVal.
        knob->setValue (knob->getMaximum(), juce::dontSendNotification);
        ClickMouse (*knob, { 37.0f, 30.0f }, juce::ModifierKeys::ctrlModifier);
        EXPECT_DOUBLE_EQ (knob->getValue(), (double) parameter->GetDefaultVal()) << parameter->getParameterID();
    }

    EXPECT_FLOAT_EQ (processor.attackParam->GetDefaultVal(), 0.15f);
}

TEST (ParameterSlider, AltHeldAsTheDragStartsMakesTheDragTenTimesFiner)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    auto knob = BoundKnob (*processor.volumeParam);

    struct Case
    {
        juce::ModifierKeys keys;
        int sensitivity;
        double change;
    };

    // 25 pixels up: a tenth of the range normally, a hundredth with Alt.
    const Case cases[] {
        { {}, 250, 0.1 },
        { juce::ModifierKeys::altModifier, 2500, 0.01 },
        { {}, 250, 0.1 },
    };

    // Sensitivity is the pixel distance for the whole range, so 25 pixels at 250 move 0.1 and at
    // 2500 move 0.01. The third case repeats the first to show that the finer setting does not
    // stay after an Alt drag.
    for (const auto& c : cases)
    {
        // Each case starts from 0.5, so the expected value is 0.5 plus the change.
        knob->setValue (0.5, juce::dontSendNotification);
        DragMouse (*knob, { 37.0f, 30.0f }, { 37.0f, 5.0f }, c.keys);
        EXPECT_EQ (knob->getMouseDragSensitivity(), c.sensitivity);
        EXPECT_NEAR (knob->getValue(), 0.5 + c.change, 1.0e-9);
    }
}

TEST (ParameterSlider, DragIsOneGestureForTheHost)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    auto knob = BoundKnob (*processor.volumeParam);

    // Records only gesture begin and end, not value changes, so the log shows how many gestures
    // one drag produced.
    struct GestureLog : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { log.add (starting ? "start" : "end"); }
        juce::StringArray log;
    } gestures;

    // The listener is removed before gestures, a local, goes out of scope, so the parameter never
    // holds a pointer to a destroyed object.
    processor.volumeParam->addListener (&gestures);
    DragMouse (*knob, { 37.0f, 30.0f }, { 37.0f, 20.0f });
    processor.volumeParam->removeListener (&gestures);

    // One press, drag and release must reach the host as a single begin and end pair.
    EXPECT_EQ (gestures.log, juce::StringArray ({ "start", "end" }));
}

TEST (ParameterSlider, ListenerIsRemovedWhenTheKnobGoes)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    auto& parameter = *processor.releaseParam;
    const auto before = ListenerCount (parameter);

    auto knob = BoundKnob (parameter);
    EXPECT_EQ (ListenerCount (parameter), before + 1);

    // Destroying the knob must unregister its listener and clear attachedSlider.
    knob.reset();
    EXPECT_EQ (ListenerCount (parameter), before);
    EXPECT_EQ (parameter.attachedSlider, nullptr);

    // The parameter still changes safely with its knob gone.
    testing_support::SetParameter (parameter, 0.3f);
    EXPECT_FLOAT_EQ (ParameterValue (parameter), 0.3f);
}

TEST (ParameterSlider, UnboundKnobLeavesEveryParameterAlone)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    std::vector<int> before;

    // Listener counts of every parameter, not only the Korvale ones, are recorded by index for
    // comparison afterwards.
    for (auto* parameter : processor.getParameters())
        before.push_back (ListenerCount (*parameter));

    // A knob that was never bound is created and destroyed. Its destructor must not touch the
    // listeners of any parameter.
    std::make_unique<ParameterSlider>().reset();

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (ListenerCount (*processor.getParameters()[(int) i]), before[i]);
}
