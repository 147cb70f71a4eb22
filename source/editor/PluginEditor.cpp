/*
 * Draws and wires the plug-in window. KnobGeometry turns a slider's drawing area into a radius, a
 * line unit and shadows, and KorvaleLookAndFeel paints each knob from it as scale, ring, body and
 * pointer. It also paints the text buttons. ParameterSlider binds a knob to one parameter, taking
 * its range, text and reset value from it. The editor places thirteen knobs from one table and
 * writes a parameter whenever its knob moves. Once a second it reads every parameter back into the
 * controls without notifications, so that reading never writes.
 */
#include "PluginEditor.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Colour black { 0xff000000 };
    const juce::Colour flatBackground { 0xff282828 };

    // Five square knobs fill the 375-pixel width exactly. Each label starts 8 pixels above its
    // knob and is 16 high, so it overlaps the knob's top 8 pixels.
    constexpr int knobSize = 75;
    constexpr int labelRise = 8;
    constexpr int labelHeight = 16;
    constexpr int editorWidth = 375;
    constexpr int editorHeight = 400;

    // The host's view of a parameter: its normalised value.
    float NormalisedValue (const juce::AudioProcessorParameter& parameter)
    {
        // This is the normalised 0..1 value, the same scale every ParameterSlider uses, so it goes
        // to a knob unchanged.
        return parameter.getValue();
    }

    void ShowLabel (juce::Component& editor, juce::Label& label, const char* text, juce::Rectangle<int> bounds, juce::Justification justification)
    {
        label.setText (text, juce::dontSendNotification);
        label.setBounds (bounds);
        label.setJustificationType (justification);
        editor.addAndMakeVisible (label);
    }

    int TruncatedRadius (double value)
    {
        // Drop shadows take whole-pixel radii, and truncation alone would turn the sub-pixel radii
        // of small knobs into 0, so 1 is the floor. For lineUnit 1.2, 0.5 * 1.2 = 0.6 still gives
        // 1.
        return std::max (1, (int) value);
    }

    // A bar given around the origin of a knob pointing straight up, turned to
    // its angle and moved onto the knob's centre.
    juce::Path RadialBar (const KnobGeometry& knob, double left, double top, double width, double height, float angle)
    {
        juce::Path bar;
        bar.addRectangle ((float) left, (float) top, (float) width, (float) height);
        // The rotation turns about the origin, so it must come before the move; otherwise the bar
        // would swing around the window's corner instead of the knob's centre.
        bar.applyTransform (juce::AffineTransform::rotation (angle).translated ((float) knob.centre.x, (float) knob.centre.y));
        return bar;
    }

    juce::Path Disc (const KnobGeometry& knob, double radiusFactor, double yShift = 0.0)
    {
        // A circle of radiusFactor times the knob's radius. A positive yShift moves it down and a
        // negative one up; the rims use both.
        const auto r = radiusFactor * knob.radius;
        juce::Path disc;
        disc.addEllipse ((float) (knob.centre.x - r), (float) (knob.centre.y - r + yShift), (float) (2.0 * r), (float) (2.0 * r));
        return disc;
    }
} // namespace

//==============================================================================
KnobGeometry::KnobGeometry (juce::Rectangle<int> area)
    : radius (std::min (0.4 * area.getHeight(), 0.4 * area.getWidth()))
    , lineUnit (0.04 * radius)
    , centre (area.getX() + 0.5 * area.getWidth(), area.getY() + 0.5 * area.getHeight() + 6.0)
{
}

std::vector<float> KnobGeometry::TickPositions (double interval, double minimum, double maximum)
{
    // The step is a fraction of the range. For example, interval 0.25 over 0..1 gives step 0.25
    // and ticks at 0, 0.25, 0.5, 0.75 and 1.
    auto step = (float) (interval / (maximum - minimum));

    // Continuous knobs, very fine steps and steps too coarse to read as a
    // scale all get ten divisions; the negated test also catches an empty range.
    if (! (step >= 0.019f && step <= 0.79f))
        step = 0.1f;

    std::vector<float> positions;

    // Adding a float step of 0.1 ten times can land just above 1, so the bound of 1.01 still lets
    // the last tick in.
    for (auto p = 0.0f; p <= 1.01f; p += step)
        positions.push_back (p);

    return positions;
}

juce::DropShadow KnobGeometry::TickShadow() const
{
    // The offset 0.25 * lineUnit truncates to 0 while lineUnit is below 4, that is, for a radius
    // under 100, so the tick shadow then has no offset.
    return { juce::Colour (0x40ffffff), TruncatedRadius ((double) 0.1f * lineUnit), { 0, (int) (0.25 * lineUnit) } };
}

juce::DropShadow KnobGeometry::RingShadow() const
{
    // The ring's shadow falls upward, while the body's and the pointer's fall downward. Each
    // offset is lineUnit truncated, which is 1 pixel for lineUnit 1.2.
    return { juce::Colour (0x50000000), TruncatedRadius (0.5 * lineUnit), { 0, -(int) lineUnit } };
}

juce::DropShadow KnobGeometry::BodyShadow() const
{
    return { black, TruncatedRadius (lineUnit), { 0, (int) lineUnit } };
}

juce::DropShadow KnobGeometry::PointerShadow() const
{
    return { black, TruncatedRadius (0.5 * lineUnit), { 0, (int) lineUnit } };
}

//==============================================================================
KorvaleLookAndFeel::KorvaleLookAndFeel()
{
    // Bound knobs replace this colour with their own in Assign.
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffa0a0a0));

    // Fonts resolve their default typeface through the process-wide default
    // look-and-feel, so this reaches every text of the plug-in.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("Liberation Sans");
}

KorvaleLookAndFeel::~KorvaleLookAndFeel() = default;

juce::Font KorvaleLookAndFeel::getLabelFont (juce::Label& label)
{
    // This gives 12.8 pixels from the 16-pixel fontHeight, whatever height the label's own font
    // has.
    return label.getFont().withHeight (0.8f * fontHeight);
}

juce::Font KorvaleLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (juce::FontOptions (fontHeight));
}

void KorvaleLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds();
    // The shadow is the button less 2 pixels at the left and top, with the trim limited for tiny
    // buttons. The same-sized plate covers it from the top-left, so a 32-pixel button has its
    // shadow at 2..32 and its plate at 0..30, or at 1..31 while pressed.
    const auto shadow = bounds.withTrimmedLeft (std::min (2, bounds.getWidth())).withTrimmedTop (std::min (2, bounds.getHeight()));
    g.setColour (black);
    g.fillRect (shadow);

    // The plate sinks one pixel toward its shadow while pressed.
    const auto sink = shouldDrawButtonAsDown ? 1 : 0;
    g.setColour (juce::Colour (0xff505050));
    g.fillRect (shadow.withPosition (sink, sink));
}

void KorvaleLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.isEnabled() ? juce::Colour (0xffa0a0a0) : juce::Colours::white);

    // The top and bottom margins are at most 4 pixels. Each side takes the smaller of 0.6 of the
    // font height and 2 plus a quarter (on a joined edge) or a half of cornerSize. For a 32-pixel
    // square button: yIndent 4, sides 10, text width 12.
    const auto yIndent = std::min (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = std::min (button.getWidth(), button.getHeight()) / 2;
    const auto fontHeightPixels = (int) std::lrint (font.getHeight() * 0.6f);
    const auto leftIndent = std::min (fontHeightPixels, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = std::min (fontHeightPixels, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = button.getWidth() - leftIndent - rightIndent;

    // The text moves two pixels while pressed, one more than the plate, so the press reads clearly.
    const auto offset = shouldDrawButtonAsDown ? 3 : 1;

    // The text is fitted into up to two lines within a height 4 pixels shorter than the indents
    // alone leave.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(),
                          leftIndent + offset,
                          yIndent + offset,
                          textWidth,
                          button.getHeight() - 2 * yIndent - 4,
                          juce::Justification::centred,
                          2);
}

void KorvaleLookAndFeel::DrawScale (juce::Graphics& g, const KnobGeometry& knob, const std::vector<float>& ticks, float startAngle, float range) const
{
    const auto t = knob.lineUnit;
    // Ticks reach from r - t down to 0.9 r - t from the centre: outside the body at 0.8 r and
    // inside the ring at 1.02 r. Each bar runs from 0.707 t left of the radial line up to the line
    // itself.
    const auto tickTop = -(knob.radius - t);
    const auto tickLength = 0.1 * knob.radius;
    const auto tickShadow = knob.TickShadow();

    // Two passes: a wide black tick with a light shadow under it, then a
    // translucent narrow one that deepens its right half.
    for (const auto p : ticks)
    {
        const auto tick = RadialBar (knob, (double) -0.707f * t, tickTop, (double) 0.707f * t, tickLength, startAngle + p * range);
        tickShadow.drawForPath (g, tick);
        g.setColour (black);
        g.fillPath (tick);
    }

    g.setColour (juce::Colour (0x50000000));

    for (const auto p : ticks)
        g.fillPath (RadialBar (knob, (double) -0.4f * t, tickTop, (double) 0.4f * t, tickLength, startAngle + p * range));
}

void KorvaleLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                           int x,
                                           int y,
                                           int width,
                                           int height,
                                           float sliderPosProportional,
                                           float rotaryStartAngle,
                                           float rotaryEndAngle,
                                           juce::Slider& slider)
{
    const KnobGeometry knob ({ x, y, width, height });
    const auto t = knob.lineUnit;
    const auto r = knob.radius;
    const auto range = rotaryEndAngle - rotaryStartAngle;
    // The knob is drawn back to front: scale, ring, body shadow, rims, body, pointer. Each later
    // path covers part of the earlier ones.
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * range;

    // The ticks follow the slider's own interval. For example, interval 0.25 on 0..0.5 is half the
    // rotary range, giving ticks at 0, 0.5 and 1.
    DrawScale (g, knob, KnobGeometry::TickPositions (slider.getInterval(), slider.getMinimum(), slider.getMaximum()), rotaryStartAngle, range);

    const auto ring = Disc (knob, 1.02);
    g.setColour (black);
    g.strokePath (ring, juce::PathStrokeType ((float) (0.5 * t)));
    knob.RingShadow().drawForPath (g, ring);

    const auto body = Disc (knob, 0.8);
    knob.BodyShadow().drawForPath (g, body);

    // A white rim shows above the body and a black one below it.
    g.setColour (juce::Colours::white);
    g.fillPath (Disc (knob, 0.8, -1.0));
    g.setColour (black);
    // The body fill drawn next covers the unshifted disc, leaving only a 1-pixel crescent of each
    // rim.
    g.fillPath (Disc (knob, 0.8, 1.0));

    // The gradient is radial: its light centre sits 0.6 r above the knob's centre, and it reaches
    // the dark colour about 1.6 r away.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffa0a0a0),
                                             (float) knob.centre.x,
                                             (float) (knob.centre.y - 0.6 * r),
                                             juce::Colour (0xff707070),
                                             (float) knob.centre.x,
                                             (float) (knob.centre.y + r + 0.1),
                                             true));
    g.fillPath (body);

    // Before turning to the value's angle, the pointer is 3 line units wide and runs from 0.8 r -
    // 2 t to 0.4 r - 2 t from the centre, inside the body.
    const auto pointer = RadialBar (knob, -1.5 * t, 2.0 * t - 0.8 * r, 3.0 * t, 0.4 * r, valueAngle);
    knob.PointerShadow().drawForPath (g, pointer);
    g.setColour (juce::Colour (0xfff0f0f0));
    g.fillPath (pointer);
}

//==============================================================================
ValueChangeListener::~ValueChangeListener() = default;

void ValueChangeListener::parameterValueChanged (int, float) {}

void ValueChangeListener::parameterGestureChanged (int, bool) {}

//==============================================================================
ParameterSlider::ParameterSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
}

ParameterSlider::~ParameterSlider()
{
    // A knob that was never assigned registered no listener.
    if (parameter == nullptr)
        return;

    // The listener is a member of this knob, so it must leave the parameter's list before the knob
    // is destroyed.
    parameter->removeListener (&valueChangeListener);

    // The parameter outlives its knobs; it must not keep pointing at a closed window's one.
    if (parameter->attachedSlider == this)
        parameter->attachedSlider = nullptr;
}

juce::AudioParameterFloatKorvale* ParameterSlider::GetParameter() const
{
    return parameter;
}

void ParameterSlider::SetRangeFromParameter()
{
    const auto steps = parameter->GetNumberOfModeStepsAllocated();

    if (parameter->valueTranslation == juce::AudioParameterFloatKorvale::Modes)
    {
        const auto lastMode = (double) parameter->GetModeNames().size() - 1.0;
        const auto lastStep = (double) steps - 1.0;

        // Mode k sits at k / lastStep: the knob reaches exactly the named modes.
        // A mode list the steps cannot hold would divide by zero or leave 0..1.
        if (lastMode >= 1.0 && lastStep >= lastMode)
        {
            // The interval reduces to 1 / lastStep. With 3 modes and 5 allocated steps, the range
            // is 0..0.5 in steps of 0.25, and the stops 0, 0.25 and 0.5 are modes 0, 1 and 2.
            setRange (0.0, lastMode / lastStep, (lastMode / lastStep) / lastMode);
            return;
        }

        setRange (0.0, 1.0, 0.0);
        return;
    }

    // Other parameters use all of 0..1: 11 steps give an interval of 0.1, and 0 or 1 step gives a
    // continuous knob.
    setRange (0.0, 1.0, steps <= 1 ? 0.0 : 1.0 / (steps - 1));
}

void ParameterSlider::Assign (juce::AudioParameterFloatKorvale* parameterToControl, juce::Slider::SliderStyle style)
{
    jassert (parameter == nullptr && parameterToControl != nullptr);

    parameter = parameterToControl;
    parameter->attachedSlider = this;
    setSliderStyle (style);

    // The text is asked of the parameter for each value, so it can change while the value stays
    // the same; updateText refreshes it.
    textFromValueFunction = [this] (double value) { return juce::String::fromUTF8 (parameter->GetValueAsText ((float) value).c_str()); };
    SetRangeFromParameter();

    setTextBoxStyle (juce::Slider::TextBoxBelow, true, 100, 20);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff909090));

    setVelocityModeParameters (0.05, 1, 0.1, false, (juce::ModifierKeys::Flags) (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    setVelocityBasedMode (false);

    // The sensitivity is chosen once per drag, and the host hears the drag as
    // one gesture, so touch-mode automation records it.
    onDragStart = [this]
    {
        setMouseDragSensitivity (juce::ModifierKeys::currentModifiers.isAltDown() ? fineDragPixelsForFullRange
                                                                                   : dragPixelsForFullRange);
        parameter->beginChangeGesture();
    };
    onDragEnd = [this] { parameter->endChangeGesture(); };

    // A single click with Ctrl held also returns the knob to the default, as a double-click does.
    setDoubleClickReturnValue (true, parameter->GetDefaultVal(), juce::ModifierKeys::ctrlModifier);
    parameter->addListener (&valueChangeListener);
}

//==============================================================================
struct ZizozeVizuzuEditor::KnobPlace
{
    ParameterSlider& knob;
    juce::AudioParameterFloatKorvale* parameter;
    juce::Label& label;
    const char* text;
    int x;
    int y;
};

// Columns are 75 pixels apart and rows 100 apart. The table is rebuilt on each call and holds
// references into this editor, so it is valid only while the editor lives.
std::vector<ZizozeVizuzuEditor::KnobPlace> ZizozeVizuzuEditor::KnobPlaces()
{
    auto& p = processorRef;
    return {
        { volumeSlider, p.volumeParam, volumeLabel, "Volume", 0, 31 },
        { attackSlider, p.attackParam, attackLabel, "Attack", 75, 31 },
        { decaySlider, p.decayParam, decayLabel, "Decay", 150, 31 },
        { sustainSlider, p.sustainParam, sustainLabel, "Sustain", 225, 31 },
        { releaseSlider, p.releaseParam, releaseLabel, "Release", 300, 31 },
        { rndPitchSlider, p.rndPitchParam, rndPitchLabel, "Rnd. Pitch", 0, 131 },
        { rndDecaySlider, p.rndDecayParam, rndDecayLabel, "Rnd. Other", 75, 131 },
        { vel2VolSlider, p.vel2VolParam, vel2VolLabel, "Vel > Volume", 150, 131 },
        { vel2OffsSlider, p.vel2OffsParam, vel2OffsLabel, "Vel > Offset", 225, 131 },
        { vel2ProbSlider, p.vel2ProbParam, vel2ProbLabel, "Vel > Proba", 300, 131 },
        { panSlider, p.panParam, panLabel, "Pan", 0, 231 },
        { curveSlider, p.curveParam, curveLabel, "Decay Curve", 150, 231 },
        { probabilitySlider, p.probabilityParam, probabilityLabel, "Probability", 300, 231 },
    };
}

ZizozeVizuzuEditor::ZizozeVizuzuEditor (KorvaleZizozeVizuzuAudioProcessor& processorToEdit)
    : ZizozeVizuzuEditor (processorToEdit, BinaryData::background_jpg, (size_t) BinaryData::background_jpgSize)
{
}

ZizozeVizuzuEditor::ZizozeVizuzuEditor (KorvaleZizozeVizuzuAudioProcessor& processorToEdit, const void* pictureData, size_t pictureSize)
    : juce::AudioProcessorEditor (processorToEdit)
    , processorRef (processorToEdit)
    , waveThumbnail (processorToEdit)
{
    // A missing or unreadable picture leaves backgroundImage empty, and paint's colour shows
    // instead.
    const auto picture = juce::ImageCache::getFromMemory (pictureData, (int) pictureSize);

    if (picture.isValid())
        backgroundImage.setImage (picture, juce::RectanglePlacement::stretchToFit);

    // Children added later lie above earlier ones: picture, strip, knobs, switch, labels.
    addAndMakeVisible (backgroundImage);
    addAndMakeVisible (waveThumbnail);

    const auto places = KnobPlaces();

    for (const auto& place : places)
    {
        // Knob and button bounds are fixed pixels; resized moves only the strip and the picture.
        place.knob.setBounds (place.x, place.y, knobSize, knobSize);
        place.knob.Assign (place.parameter, juce::Slider::RotaryVerticalDrag);
        place.knob.addListener (this);
        addAndMakeVisible (place.knob);
    }

    msecButton.setBounds (214, 190, 32, 32);
    msecButton.addListener (this);
    addAndMakeVisible (msecButton);

    for (const auto& place : places)
        ShowLabel (*this, place.label, place.text, { place.x, place.y - labelRise, knobSize, labelHeight }, juce::Justification::centred);

    ShowLabel (*this, msecLabel, "Milliseconds", { 236, 198, 115, labelHeight }, juce::Justification::centredLeft);

    // Turning or pointing at a control that shapes the envelope shows it in the strip.
    waveThumbnail.isEnvelopeControlTouched = [this]
    {
        // The seven controls that shape the envelope. The true argument also counts a pointer over
        // a child, such as a knob's text box.
        const juce::Component* controls[] { &attackSlider, &decaySlider, &sustainSlider, &releaseSlider,
                                             &curveSlider, &rndDecaySlider, &msecButton };
        return std::any_of (std::begin (controls), std::end (controls), [] (const juce::Component* control)
                            { return control->isMouseOverOrDragging (true); });
    };

    // Children that set no look-and-feel of their own, the knobs and labels included, draw with
    // the editor's.
    setLookAndFeel (&lookAndFeel);
    startTimerHz (1);
    setSize (editorWidth, editorHeight);
    // This shows the current values at once rather than after the first timer tick.
    updateAllParameters();
    repaint();
}

ZizozeVizuzuEditor::~ZizozeVizuzuEditor()
{
    stopTimer();
    // lookAndFeel is destroyed before the knobs and labels declared above it, so it must be
    // detached from them first.
    setLookAndFeel (nullptr);
}

void ZizozeVizuzuEditor::paint (juce::Graphics& g)
{
    // Only visible where the picture is missing.
    g.fillAll (flatBackground);
}

void ZizozeVizuzuEditor::resized()
{
    // The strip takes the bottom quarter; at the 400-pixel height it starts at y 300 and is 100
    // high.
    waveThumbnail.setBoundsRelative (0.0f, 0.75f, 1.0f, 0.25f);
    backgroundImage.setBoundsRelative (0.0f, 0.0f, 1.0f, 1.0f);
}

void ZizozeVizuzuEditor::sliderValueChanged (juce::Slider* slider)
{
    // The editor listens only to its knobs; the cast and the null check skip anything else.
    const auto* knob = dynamic_cast<ParameterSlider*> (slider);

    if (knob == nullptr || knob->GetParameter() == nullptr)
        return;

    // The knob holds the normalised value that setValueNotifyingHost takes, and the processor is
    // called only once the parameter holds it.
    knob->GetParameter()->setValueNotifyingHost ((float) knob->getValue());
    processorRef.ResetPacing();
    processorRef.updateADSR();

    // Decay and release read in the current curve.
    if (knob == &curveSlider)
    {
        decaySlider.updateText();
        releaseSlider.updateText();
    }
}

void ZizozeVizuzuEditor::buttonClicked (juce::Button* button)
{
    if (button == &msecButton)
        processorRef.msecParam->setValueNotifyingHost (msecButton.getToggleState() ? 1.0f : 0.0f);
}

void ZizozeVizuzuEditor::timerCallback()
{
    // Host automation and recalled state reach the controls through this pull alone, because the
    // parameter listeners do nothing.
    updateAllParameters();
    repaint();
}

void ZizozeVizuzuEditor::updateAllParameters()
{
    // Without notifications, so that showing a value never writes it back. A text may
    // change without its value (decay's and release's with the curve).
    for (const auto& place : KnobPlaces())
    {
        place.knob.setValue ((double) NormalisedValue (*place.parameter), juce::dontSendNotification);
        place.knob.updateText();
    }

    msecButton.setToggleState (NormalisedValue (*processorRef.msecParam) >= 0.5f, juce::dontSendNotification);
    // The processor is called on each refresh, whether or not any value changed.
    processorRef.updateADSR();
}
