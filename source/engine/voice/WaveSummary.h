#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A sound's waveform in a fixed number of columns, each the lowest and highest
    value of its stretch of frames, per channel: made once when the sound is
    decoded, and drawn at any width without reading the audio again.
*/
class WaveSummary
{
public:
    static constexpr int numColumns = 512;

    /** No waveform: no channels. */
    WaveSummary() = default;

    /** Summarises the first numFrames frames of every channel of the audio. */
    WaveSummary (const juce::AudioBuffer<float>& audio, int numFrames);

    int getNumChannels() const noexcept { return numChannels; }
    bool isEmpty() const noexcept { return numChannels == 0; }

    /** The lowest and highest value of a channel over the columns from begin up to end
        (fractions of numColumns, as a drawn pixel covers them); at least one column. */
    juce::Range<float> Extremes (int channel, double begin, double end) const noexcept;

private:
    int numChannels = 0;
    std::vector<juce::Range<float>> columns; // channel after channel
};
