#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>

/** Sets JUCE up, once, for a fuzzer's whole run, and shuts it down at exit.

    JUCE makes some statics only when it first needs them (a timer's shutdown detector
    and its lists), and exit destroys statics in the reverse order of their making: a
    static set-up made first would shut down after those were gone (a double free at
    exit). So this makes them, then asks exit to shut JUCE down before it destroys them;
    statics made later (a fuzzer's processor) still go before the shutdown.
*/
inline void SetUpJuceForTheRun()
{
    [[maybe_unused]] static const bool setUp = []
    {
        static auto* const initialiser = new juce::ScopedJuceInitialiser_GUI();

        struct NeverTicks : juce::Timer
        {
            void timerCallback() override {}
        } timer;

        timer.startTimer (1000);
        timer.stopTimer();

        std::atexit ([] { delete initialiser; });
        return true;
    }();
}
