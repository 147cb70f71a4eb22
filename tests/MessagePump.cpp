/*
 * Pumps juce_events' system message queue from tests, one step at a time: a step dispatches a
 * pending message or, when none waits, sleeps a millisecond so the loop doesn't spin. PumpMessages
 * steps until a deadline on the high-resolution counter; PumpMessagesUntil stops once its
 * condition holds, or answers false at that deadline.
 */
#include "MessagePump.h"

#include <juce_events/juce_events.h>

namespace juce::detail
{
// juce_events' own Linux message queue: JUCE's plug-in wrappers pump it through this function.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testing_support
{
    namespace
    {
        void DispatchOrWait()
        {
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
    } // namespace

    void PumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        // The do-while takes at least one step, even for zero milliseconds.
        do
            DispatchOrWait();
        while (juce::Time::getMillisecondCounterHiRes() < end);
    }

    bool PumpMessagesUntil (const std::function<bool()>& condition, int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        // A condition that already holds returns true without dispatching anything.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;

            DispatchOrWait();
        }

        return true;
    }
} // namespace testing_support
