#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <variant>
#include <vector>

/** The playable events of a Standard MIDI File (type 0 or 1): every track merged,
    the tempo map applied, each event at its sample frame for one sample rate.
    Meta events and system exclusive messages are left out. */
struct MidiScore
{
    struct Event
    {
        juce::int64 frame;
        juce::MidiMessage message;
    };

    std::vector<Event> events; // by frame; events of one frame in file order

    /** The longest piece the renderer plays: a damaged delta time would otherwise ask for days of silence. */
    static constexpr double longestSeconds = 6.0 * 3600.0;

    /** The frame of the last event, 0 without events. */
    juce::int64 LastFrame() const noexcept;

    /** The note-ons (velocity above 0). */
    int CountNoteOns() const noexcept;

    /** The score of a file's bytes, or why it cannot be played. */
    static std::variant<MidiScore, juce::String> Read (juce::InputStream& input, double sampleRate);
};
