/*
 * Builds a processor and its editor in the EditorWindow fixture and checks the window's layout,
 * hit-testing, rendered pixels, mouse handling, timer refresh and listener cleanup. Children,
 * KnobFor and LabelReading find components among the editor's direct children by type, parameter
 * or text, throwing when none matches. HostSpy records the parameter changes the processor
 * reports, for checking what a knob drag or timer refresh tells the host. The mouse, snapshot and
 * parameter helpers come from testing_support.
 */
#include "TestSupport.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using testing_support::ClickMouse;
using testing_support::DragMouse;
using testing_support::ListenerCount;
using testing_support::ParameterValue;
using testing_support::SetParameter;
using testing_support::Snapshot;

namespace
{
    // This is the colour the window shows when its picture bytes cannot be read, compared pixel
    // for pixel in UnreadablePictureLeavesTheFlatColourAndAWorkingWindow.
    const juce::Colour flatBackground (0xff282828);

    /** Records what the host hears: every parameter change reported by the processor. */
    struct HostSpy : juce::AudioProcessorListener
    {
        // Changes are appended in the order they are reported, so back() is the latest one.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changes.push_back ({ index, value });
        }

        // Non-parameter changes are ignored, since only parameter writes are checked.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        // Each entry holds the parameter index and the value reported with it.
        std::vector<std::pair<int, float>> changes;
    };

    class EditorWindow : public ::testing::Test
    {
    protected:
        // Only direct children of the editor are searched, in child order; components nested
        // inside them are not found.
        template <typename ComponentType>
        std::vector<ComponentType*> Children()
        {
            std::vector<ComponentType*> found;

            for (auto* child : editor->getChildren())
                if (auto* typed = dynamic_cast<ComponentType*> (child))
                    found.push_back (typed);

            return found;
        }

        // Knobs are matched by parameter pointer. Throwing std::runtime_error fails the test with
        // the parameter's name instead of returning a dangling reference.
        ParameterSlider& KnobFor (const juce::AudioProcessorParameter* parameter)
        {
            for (auto* knob : Children<ParameterSlider>())
                if (knob->GetParameter() == parameter)
                    return *knob;

            throw std::runtime_error ("no knob for " + parameter->getName (100).toStdString());
        }

        // The label text must match exactly, and the first match wins.
        juce::Label& LabelReading (const juce::String& text)
        {
            for (auto* label : Children<juce::Label>())
                if (label->getText() == text)
                    return *label;

            throw std::runtime_error ("no label " + text.toStdString());
        }

        // The switch is taken to be the editor's first ToggleButton. at throws when there is none.
        juce::ToggleButton& MillisecondsSwitch() { return *Children<juce::ToggleButton>().at (0); }

        KorvaleZizozeVizuzuAudioProcessor processor;
        // Members are destroyed in reverse order, so the editor goes before the processor it was
        // created from.
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    };
} // namespace

// The layout puts knobs on a 75-pixel grid in rows at y 31, 131 and 231, with the bottom row
// leaving gaps at x 75 and 225. Each label is 16 pixels high and starts 8 pixels above its knob.
TEST_F (EditorWindow, IsTheFixedSizeWindowWithThirteenLabelledKnobsInThreeRows)
{
    ASSERT_NE (dynamic_cast<ZizozeVizuzuEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 375, 400));
    EXPECT_FALSE (editor->isResizable());

    struct Place
    {
        const juce::AudioProcessorParameter* parameter;
        const char* label;
        int x, y;
    };

    const auto& p = processor;
    const Place places[] {
        { p.volumeParam, "Volume", 0, 31 },
        { p.attackParam, "Attack", 75, 31 },
        { p.decayParam, "Decay", 150, 31 },
        { p.sustainParam, "Sustain", 225, 31 },
        { p.releaseParam, "Release", 300, 31 },
        { p.rndPitchParam, "Rnd. Pitch", 0, 131 },
        { p.rndDecayParam, "Rnd. Other", 75, 131 },
        { p.vel2VolParam, "Vel > Volume", 150, 131 },
        { p.vel2OffsParam, "Vel > Offset", 225, 131 },
        { p.vel2ProbParam, "Vel > Proba", 300, 131 },
        { p.panParam, "Pan", 0, 231 },
        { p.curveParam, "Decay Curve", 150, 231 },
        { p.probabilityParam, "Probability", 300, 231 },
    };

    EXPECT_EQ (Children<ParameterSlider>().size(), std::size (places));
    // There is one label per knob plus the "Milliseconds" label.
    EXPECT_EQ (Children<juce::Label>().size(), std::size (places) + 1);

    for (const auto& place : places)
    {
        SCOPED_TRACE (place.label);
        EXPECT_EQ (KnobFor (place.parameter).getBounds(), juce::Rectangle<int> (place.x, place.y, 75, 75));
        EXPECT_EQ (KnobFor (place.parameter).getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (LabelReading (place.label).getBounds(), juce::Rectangle<int> (place.x, place.y - 8, 75, 16));
        EXPECT_EQ (LabelReading (place.label).getJustificationType(), juce::Justification::centred);
    }

    EXPECT_EQ (MillisecondsSwitch().getBounds(), juce::Rectangle<int> (214, 190, 32, 32));
    EXPECT_EQ (MillisecondsSwitch().getButtonText(), "");
    EXPECT_EQ (LabelReading ("Milliseconds").getBounds(), juce::Rectangle<int> (236, 198, 115, 16));
    EXPECT_EQ (LabelReading ("Milliseconds").getJustificationType(), juce::Justification::centredLeft);

    // The waveform strip fills the bottom 100 pixels, and the picture spans the whole window
    // behind everything.
    const auto strip = Children<WaveThumbnail>();
    ASSERT_EQ (strip.size(), 1u);
    EXPECT_EQ (strip[0]->getBounds(), juce::Rectangle<int> (0, 300, 375, 100));
    EXPECT_EQ (Children<juce::ImageComponent>().at (0)->getBounds(), editor->getLocalBounds());
}

// The bottom knobs reach down to y 306 and so overlap the strip, which starts at 300. The point
// (37, 303) lies in both, and hit-testing must return the Pan knob or one of its children. The
// point (110, 350), below every knob, must return the strip rather than the picture. The editor is
// made visible before hit-testing.
TEST_F (EditorWindow, BottomKnobsLieAboveTheStripAndTheStripAboveThePicture)
{
    editor->setVisible (true);
    auto& pan = KnobFor (processor.panParam);
    const auto* overlap = editor->getComponentAt (37, 303);
    EXPECT_TRUE (overlap == &pan || pan.isParentOf (overlap));

    EXPECT_NE (dynamic_cast<WaveThumbnail*> (editor->getComponentAt (110, 350)), nullptr);
}

TEST_F (EditorWindow, TurningAKnobReachesTheParameterTheHostAndTheLoadedSounds)
{
    const testing_support::TemporaryFolder folder;
    testing_support::PrepareWithFiles (processor, { testing_support::WriteTone (folder.file ("a.wav"), {}).getFullPathName() });
    ASSERT_EQ (processor.synth.getNumSounds(), 1);

    HostSpy host;
    processor.addListener (&host);
    // These flags are cleared and nonzero beforehand, so the checks below show that the drag
    // itself set preCalcPending and zeroed samplesProcessed.
    processor.preCalcPending = false;
    processor.samplesProcessed = 1234;

    // 25 pixels down from full probability: a tenth of the range.
    DragMouse (KnobFor (processor.probabilityParam), { 37.0f, 30.0f }, { 37.0f, 55.0f });
    // The spy is detached before the checks, so later changes are not recorded.
    processor.removeListener (&host);

    EXPECT_NEAR (ParameterValue (*processor.probabilityParam), 0.9f, 1.0e-6f);
    ASSERT_FALSE (host.changes.empty());
    EXPECT_EQ (host.changes.back().first, processor.probabilityParam->getParameterIndex());
    EXPECT_NEAR (host.changes.back().second, 0.9f, 1.0e-6f);
    EXPECT_TRUE (processor.preCalcPending);
    EXPECT_EQ (processor.samplesProcessed, 0);

    // The new probability must also reach the one loaded sound, read back as SamplerSoundLog.
    const auto* sound = dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (0).get());
    ASSERT_NE (sound, nullptr);
    EXPECT_NEAR (sound->probability, 0.9f, 1.0e-6f);
}

// SetParameter writes values as the host would. The knob keeps showing its old value until
// timerCallback runs, and the refresh must report no change back to the host. The timer stays
// running at a 1000 ms interval.
TEST_F (EditorWindow, TimerShowsHostChangesWithoutWritingAnyParameter)
{
    SetParameter (*processor.volumeParam, 0.8f);
    SetParameter (*processor.curveParam, 1.0f / 9.0f);
    EXPECT_DOUBLE_EQ (KnobFor (processor.volumeParam).getValue(), 0.5);

    HostSpy host;
    processor.addListener (&host);
    dynamic_cast<juce::Timer&> (*editor).timerCallback();
    processor.removeListener (&host);

    EXPECT_DOUBLE_EQ (KnobFor (processor.volumeParam).getValue(), (double) 0.8f);
    EXPECT_DOUBLE_EQ (KnobFor (processor.curveParam).getValue(), 1.0 / 9.0);
    EXPECT_TRUE (host.changes.empty());
    EXPECT_TRUE (dynamic_cast<juce::Timer&> (*editor).isTimerRunning());
    EXPECT_EQ (dynamic_cast<juce::Timer&> (*editor).getTimerInterval(), 1000);
}

// A value of 0.5 turns the switch on after the timer refresh. Clicking its centre, at (16, 16) of
// its 32 × 32 bounds, writes 0, and clicking again writes 1, never the half value.
TEST_F (EditorWindow, MillisecondsSwitchIsOnFromHalfAndClicksWriteZeroOrOne)
{
    SetParameter (*processor.msecParam, 0.5f);
    dynamic_cast<juce::Timer&> (*editor).timerCallback();
    EXPECT_TRUE (MillisecondsSwitch().getToggleState());

    ClickMouse (MillisecondsSwitch(), { 16.0f, 16.0f });
    EXPECT_FALSE (MillisecondsSwitch().getToggleState());
    EXPECT_EQ (ParameterValue (*processor.msecParam), 0.0f);

    ClickMouse (MillisecondsSwitch(), { 16.0f, 16.0f });
    EXPECT_EQ (ParameterValue (*processor.msecParam), 1.0f);
}

// The listener counts are taken with no editor open. Each new editor adds exactly one listener to
// the volume parameter, and closing it must bring every parameter back to its count. Five rounds
// would let a leak pile up.
TEST_F (EditorWindow, ClosedWindowsLeaveNoParameterListenerBehind)
{
    editor.reset();
    std::vector<int> closed;

    for (auto* parameter : processor.getParameters())
        closed.push_back (ListenerCount (*parameter));

    for (int round = 0; round < 5; ++round)
    {
        editor.reset (processor.createEditor());
        EXPECT_EQ (ListenerCount (*processor.volumeParam), closed[0] + 1);
        editor.reset();
    }

    for (size_t i = 0; i < closed.size(); ++i)
        EXPECT_EQ (ListenerCount (*processor.getParameters()[(int) i]), closed[i]);
}

TEST_F (EditorWindow, UnreadablePictureLeavesTheFlatColourAndAWorkingWindow)
{
    static const char notAPicture[] = "not a picture at all";
    // An editor built from bytes that are no image keeps the flat colour in two opposite corners
    // and still sizes its window.
    ZizozeVizuzuEditor plain (processor, notAPicture, sizeof (notAPicture));

    const auto image = Snapshot (plain);
    EXPECT_EQ (image.getPixelAt (5, 5), flatBackground);
    EXPECT_EQ (image.getPixelAt (369, 395), flatBackground);
    // The editor built from its own picture bytes differs from the flat colour at the same corner,
    // so the plain check above is meaningful.
    EXPECT_NE (Snapshot (*editor).getPixelAt (5, 5), flatBackground);
    EXPECT_EQ (plain.getWidth(), 375);
}

TEST_F (EditorWindow, RenderingShowsPointersLabelsAndTheStripText)
{
    const auto image = Snapshot (*editor);

    juce::PNGImageFormat png;
    // The snapshot is saved as editor.png beside the test program for inspection. The old file is
    // deleted first, since FileOutputStream writes onto the end of an existing file.
    const auto file = BesideThisProgram ("editor.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (png.writeImageToStream (image, stream));

    // Volume sits at its middle, so its pointer stands upright; Sustain sits at
    // zero, so the same spot of its knob shows the grey body.
    EXPECT_GE (image.getPixelAt (37, 53).getGreen(), 0xe8);
    EXPECT_LT (image.getPixelAt (262, 53).getGreen(), 0xc0);

    // Label texts are near white over the dark picture.
    const auto lightPixels = [] (juce::Colour pixel) { return pixel.getGreen() >= 0xe0; };
    // The Volume label's strip, y 23 to 38, has light pixels, while the top 20 rows have none.
    EXPECT_GT (testing_support::CountPixels (image.getClippedImage ({ 0, 23, 75, 16 }), lightPixels), 0);
    EXPECT_EQ (testing_support::CountPixels (image.getClippedImage ({ 0, 0, 375, 20 }), lightPixels), 0);

    // The invitation is drawn in 0xffc8c8c8: light grey ink, nothing lighter, nothing red.
    const auto strip = image.getClippedImage ({ 0, 310, 375, 90 });
    // The strip area must show more than 20 pixels of ink, with none brighter than 0xc8 in green
    // or red.
    EXPECT_GT (testing_support::CountPixels (strip, [] (juce::Colour pixel) { return pixel.getGreen() >= 0xa0; }), 20);
    EXPECT_EQ (testing_support::CountPixels (strip, [] (juce::Colour pixel) { return pixel.getGreen() > 0xc8 || pixel.getRed() > 0xc8; }), 0);
}
