#pragma once

#include "editor/WaveThumbnail.h"
#include "engine/processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/** The measures of one knob drawing, worked out from the area it is drawn in:
    a reference radius, a line unit that scales every stroke, the centre, and
    the drop shadows of the scale, the ring, the body and the pointer.
*/
struct KnobGeometry
{
    explicit KnobGeometry (juce::Rectangle<int> area);

    /** Where the scale's ticks sit (0..1 of the rotary range) for a slider with this interval over its range. */
    static std::vector<float> TickPositions (double interval, double minimum, double maximum);

    juce::DropShadow TickShadow() const;
    juce::DropShadow RingShadow() const;
    juce::DropShadow BodyShadow() const;
    juce::DropShadow PointerShadow() const;

    double radius;
    double lineUnit;
    juce::Point<double> centre;
};

//==============================================================================
/** The editor's look: grey knobs with a tick scale, a black ring and a light
    pointer, smaller label texts, and text buttons as flat grey plates with a
    hard shadow. Everything else is LookAndFeel_V4's dark scheme.
*/
class KorvaleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KorvaleLookAndFeel();
    ~KorvaleLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g,
                         juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    juce::Font getLabelFont (juce::Label& label) override;
    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    void DrawScale (juce::Graphics& g, const KnobGeometry& knob, const std::vector<float>& ticks, float startAngle, float range) const;

    float fontHeight = 16.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaleLookAndFeel)
};

//==============================================================================
/** The listener every knob registers with its parameter. The knob's position is
    refreshed by the editor's timer instead, because these calls arrive on
    whatever thread changed the parameter, often the audio thread.
*/
class ValueChangeListener : public juce::AudioProcessorParameter::Listener
{
public:
    ~ValueChangeListener() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
};

//==============================================================================
/** A knob bound to one parameter: its range and steps, its value text, its
    double-click value and its fine Alt-drag all come from the parameter. The
    value is always the parameter's normalised value.
*/
class ParameterSlider : public juce::Slider
{
public:
    /** Drag distances for the whole range: normal, and fine while Alt is held as the drag starts. */
    static constexpr int dragPixelsForFullRange = 250;
    static constexpr int fineDragPixelsForFullRange = 2500;

    /** An unbound rotary knob, dragged vertically. */
    ParameterSlider();
    ~ParameterSlider() override;

    /** Binds the knob to its parameter; a knob is bound once and stays bound. */
    void Assign (juce::AudioParameterFloatKorvale* parameterToControl, juce::Slider::SliderStyle style);

    /** The bound parameter, or null before Assign. */
    juce::AudioParameterFloatKorvale* GetParameter() const;

private:
    void SetRangeFromParameter();

    juce::AudioParameterFloatKorvale* parameter = nullptr;
    ValueChangeListener valueChangeListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};

//==============================================================================
/** The plug-in window: thirteen labelled knobs in three rows, the "Milliseconds"
    switch, the background picture and the file strip. It holds no values of its
    own: knobs write their parameters at once, and a 1 Hz timer pulls every
    parameter back, so host automation and state recall show within a second.
*/
class ZizozeVizuzuEditor : public juce::AudioProcessorEditor,
                           public juce::Slider::Listener,
                           public juce::Button::Listener,
                           public juce::Timer
{
public:
    /** The window with the embedded background picture. */
    explicit ZizozeVizuzuEditor (KorvaleZizozeVizuzuAudioProcessor& processorToEdit);

    /** The window with a picture from the given JPEG or PNG bytes; without a readable one it shows a flat colour. */
    ZizozeVizuzuEditor (KorvaleZizozeVizuzuAudioProcessor& processorToEdit, const void* pictureData, size_t pictureSize);

    ~ZizozeVizuzuEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    /** Shows every parameter's current value in its control, without writing any parameter. */
    void updateAllParameters();

private:
    struct KnobPlace;
    std::vector<KnobPlace> KnobPlaces();

    ParameterSlider volumeSlider, panSlider, attackSlider, decaySlider, sustainSlider, releaseSlider, curveSlider,
        rndPitchSlider, rndDecaySlider, vel2VolSlider, vel2OffsSlider, vel2ProbSlider, probabilitySlider;
    juce::ToggleButton msecButton;
    juce::Label volumeLabel, panLabel, attackLabel, decayLabel, sustainLabel, releaseLabel, rndPitchLabel,
        rndDecayLabel, vel2VolLabel, vel2OffsLabel, probabilityLabel, vel2ProbLabel, curveLabel, msecLabel;
    KorvaleZizozeVizuzuAudioProcessor& processorRef;
    KorvaleLookAndFeel lookAndFeel;
    WaveThumbnail waveThumbnail;
    juce::ImageComponent backgroundImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZizozeVizuzuEditor)
};
