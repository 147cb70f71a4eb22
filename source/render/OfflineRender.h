#pragma once

#include "MidiScore.h"
#include "engine/processor/PluginProcessor.h"

#include <functional>
#include <optional>

/** Plays a score through the sample player offline, as a host's offline bounce does, and
    hands the sound on block by block.

    Each processed block starts at an event's frame or continues the one before, so
    every event sounds at its exact frame whatever the block size (beyond 2048 events
    on one frame, the rest follow on the next). The render ends
    where the last note has died away (its release over, or its sample at an end),
    and not before the last event, or at a limit: the longest sample and the longest
    release after the last event. Silence at the end (below -144 dBFS) is not handed on.
*/
class OfflineRender
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
    };

    struct Result
    {
        juce::int64 frames = 0;
        float peak = 0.0f;
        int notesPlayed = 0;
        int notesSkipped = 0;
        bool cutAtLimit = false;
    };

    /** Receives the next frames of the sound; returns false to stop the render as failed. */
    using Sink = std::function<bool (const juce::AudioBuffer<float>& audio, int numFrames)>;

    /** Told the share of the score played so far, 0 to 1, after each block. */
    using Progress = std::function<void (double share)>;

    /** Makes the processor render offline at the settings' rate and block size (it loads its list). */
    static void Prepare (KorvaleZizozeVizuzuAudioProcessor& processor, const Settings& settings);

    /** Plays the score through a prepared processor; nothing when the sink failed. */
    static std::optional<Result> Play (KorvaleZizozeVizuzuAudioProcessor& processor,
                                       const MidiScore& score,
                                       const Settings& settings,
                                       const Sink& sink,
                                       const Progress& progress = {});
};
