#pragma once

#include <functional>

namespace testing_support
{
    /** Dispatches messages for this long. Modal loops stay off in the tests as in the
        plug-in, so messages are pumped the way JUCE's Linux plug-in wrappers pump them. */
    void PumpMessages (int milliseconds);

    /** Dispatches messages until the condition holds, for at most this long; whether it holds. */
    bool PumpMessagesUntil (const std::function<bool()>& condition, int milliseconds);
} // namespace testing_support
