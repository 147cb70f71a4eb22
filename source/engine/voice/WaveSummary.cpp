/*
 * Reduces a sound once into the lowest and highest value of each of numColumns columns per
 * channel, stored channel after channel. Extremes answers any pixel's span by merging the columns
 * it touches, so drawing never reads the audio again.
 */
#include "WaveSummary.h"

#include <algorithm>
#include <cmath>

WaveSummary::WaveSummary (const juce::AudioBuffer<float>& audio, int numFrames)
{
    numFrames = std::min (numFrames, audio.getNumSamples());

    if (numFrames <= 0 || audio.getNumChannels() <= 0)
        return;

    numChannels = audio.getNumChannels();
    columns.reserve ((size_t) (numChannels * numColumns));

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);

        for (int column = 0; column < numColumns; ++column)
        {
            // A sound shorter than the columns repeats its frames over several of them.
            const auto first = (int) ((juce::int64) column * numFrames / numColumns);
            // Every column covers at least one frame: with 100 frames, column 0 gets first 0 and
            // end max(1, 0) = 1, and neighbouring columns reuse frames.
            const auto end = std::max (first + 1, (int) ((juce::int64) (column + 1) * numFrames / numColumns));
            columns.push_back (juce::FloatVectorOperations::findMinAndMax (samples + first, end - first));
        }
    }
}

juce::Range<float> WaveSummary::Extremes (int channel, double begin, double end) const noexcept
{
    if (channel < 0 || channel >= numChannels)
        return {};

    const auto first = juce::jlimit (0, numColumns - 1, (int) std::floor (begin));
    // last is at least first + 1, so a span narrower than a column still reads one: begin 3.4 and
    // end 3.6 give column 3 alone.
    const auto last = juce::jlimit (first + 1, numColumns, (int) std::ceil (end));
    const auto* channelColumns = columns.data() + (size_t) (channel * numColumns);
    auto extremes = channelColumns[first];

    for (auto column = first + 1; column < last; ++column)
        extremes = extremes.getUnionWith (channelColumns[column]);

    return extremes;
}
