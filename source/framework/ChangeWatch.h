#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

namespace juce
{

/** Calls back on the message thread soon after what a function reads has changed. What
    it reads may change on any thread (the audio thread, when the host automates a
    parameter), where nothing may be posted or allocated, so the watch reads it ten
    times a second instead. The function must be safe to call from the message thread.
*/
template <typename Value>
class ChangeWatch : private Timer
{
public:
    ChangeWatch (std::function<Value()> readValue, std::function<void()> onChange)
        : read (std::move (readValue)),
          changed (std::move (onChange)),
          last (read())
    {
        startTimerHz (10);
    }

    ~ChangeWatch() override { stopTimer(); }

private:
    void timerCallback() override
    {
        auto value = read();

        if (value == last)
            return;

        last = std::move (value);
        changed();
    }

    const std::function<Value()> read;
    const std::function<void()> changed;
    Value last;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeWatch)
};

} // namespace juce
