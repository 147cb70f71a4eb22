#include "MidiScore.h"

#include <algorithm>
#include <cmath>

namespace
{
    // JUCE converts each event's time by walking the tempo map up to it; a file that
    // holds both many tempo changes and many events would take hours to convert.
    constexpr double mostTempoSteps = 200.0e6;

    struct TimedMessage
    {
        double seconds;
        juce::MidiMessage message;
    };

    int CountTempoEvents (const juce::MidiFile& file)
    {
        juce::MidiMessageSequence tempoEvents;
        file.findAllTempoEvents (tempoEvents);
        file.findAllTimeSigEvents (tempoEvents);
        return tempoEvents.getNumEvents();
    }

    int CountEvents (const juce::MidiFile& file)
    {
        int count = 0;

        for (int track = 0; track < file.getNumTracks(); ++track)
            count += file.getTrack (track)->getNumEvents();

        return count;
    }

    bool IsPlayable (const juce::MidiMessage& message)
    {
        return ! message.isMetaEvent() && ! message.isSysEx();
    }
} // namespace

juce::int64 MidiScore::LastFrame() const noexcept
{
    return events.empty() ? 0 : events.back().frame;
}

int MidiScore::CountNoteOns() const noexcept
{
    return (int) std::count_if (events.begin(), events.end(), [] (const Event& event) { return event.message.isNoteOn(); });
}

std::variant<MidiScore, juce::String> MidiScore::Read (juce::InputStream& input, double sampleRate)
{
    juce::MidiFile file;
    int fileType = 0;

    // No matching note-offs are made: JUCE's matching takes time that grows with the
    // square of the notes that never end, and the synthesiser needs no pairs.
    if (! file.readFrom (input, false, &fileType))
        return juce::String ("not a Standard MIDI File, or cut short");

    if (fileType == 2)
        return juce::String ("a type 2 MIDI file (separate patterns), not one piece");

    const auto timeFormat = file.getTimeFormat();

    if (timeFormat == 0 || (timeFormat < 0 && (timeFormat & 0xff) == 0))
        return juce::String ("the MIDI file's time division is zero");

    if ((double) CountTempoEvents (file) * (double) CountEvents (file) > mostTempoSteps)
        return juce::String ("too many tempo changes among too many events");

    file.convertTimestampTicksToSeconds();

    std::vector<TimedMessage> messages;
    messages.reserve ((size_t) CountEvents (file));

    for (int track = 0; track < file.getNumTracks(); ++track)
    {
        for (const auto* holder : *file.getTrack (track))
        {
            const auto seconds = holder->message.getTimeStamp();

            if (! std::isfinite (seconds) || seconds < 0.0)
                return juce::String ("the MIDI file's timing is damaged");

            if (seconds > longestSeconds)
                return juce::String ("the MIDI file lasts longer than 6 hours");

            if (IsPlayable (holder->message))
                messages.push_back ({ seconds, holder->message });
        }
    }

    // Tracks merge by time; at the same time, the earlier track and the earlier event come first.
    std::stable_sort (messages.begin(), messages.end(), [] (const TimedMessage& a, const TimedMessage& b) { return a.seconds < b.seconds; });

    MidiScore score;
    score.events.reserve (messages.size());

    for (const auto& timed : messages)
        score.events.push_back ({ (juce::int64) std::llround (timed.seconds * sampleRate), timed.message });

    return score;
}
