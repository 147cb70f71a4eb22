// Fuzzes the reading of MIDI files into the renderer's timed events: whatever the
// bytes, the reading ends with a score or a reason, and a score's events are in order.
#include "render/MidiScore.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream input (data, size, false);
    const auto reading = MidiScore::Read (input, 48000.0);

    if (const auto* score = std::get_if<MidiScore> (&reading))
    {
        juce::int64 previous = 0;

        for (const auto& event : score->events)
        {
            if (event.frame < previous || event.message.isMetaEvent())
                __builtin_trap();

            previous = event.frame;
        }
    }
    else if (std::get<juce::String> (reading).isEmpty())
    {
        __builtin_trap();
    }

    return 0;
}
