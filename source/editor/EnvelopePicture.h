#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The envelope a note will have, stepped by the voices' own envelope: its output
    in dB against time, from the note's start through its release until the voice
    ends. The shortest and the longest decay and release that "Random Other" may
    give are drawn as a band.
*/
class EnvelopePicture
{
public:
    /** What the knobs ask for: the envelope times without spread and with the most, and the curve. */
    struct Settings
    {
        juce::ADSR::Parameters shortest;
        juce::ADSR::Parameters longest;
        int curveMode = 0;
        juce::String curveName;

        bool operator== (const Settings& other) const noexcept;
    };

    /** One note's envelope, its output every secondsPerValue seconds. */
    struct Trace
    {
        std::vector<float> values;
        double secondsPerValue = 0.0;
        double attackEnds = 0.0;   // seconds
        double releaseStarts = 0.0;
        double ends = 0.0;
    };

    /** The level below which a note is silent, and the voice ends it; the foot of the picture. */
    static constexpr float silentDecibels = -120.0f;

    /** Steps an envelope of these times as a voice does, releasing it after heldSeconds. */
    static Trace Follow (const juce::ADSR::Parameters& times, int curveMode, double heldSeconds);

    /** How long the picture holds a note before its release: through the attack and
        three decay times, so that the decay's shape shows in every curve. */
    static double HeldSeconds (const juce::ADSR::Parameters& times);

    /** Makes the traces for new settings; false, and nothing, for the same. */
    bool Show (const Settings& settings);

    void Draw (juce::Graphics& g, juce::Rectangle<float> area) const;

    const Trace& getShortest() const noexcept { return shortest; }
    const Trace& getLongest() const noexcept { return longest; }

private:
    Settings shown;
    bool hasTraces = false;
    Trace shortest, longest;
};
