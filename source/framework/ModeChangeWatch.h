#pragma once

#include "AudioParameterFloatKorvale.h"

#include <functional>

namespace juce
{

/** Calls back on the message thread soon after a parameter's mode changed. The mode may
    change on any thread (the audio thread, when the host automates it), where nothing
    may be posted or allocated, so the watch looks at it ten times a second instead.
*/
class ModeChangeWatch : private Timer
{
public:
    ModeChangeWatch (const AudioParameterFloatKorvale& parameterToWatch, std::function<void()> onModeChange);
    ~ModeChangeWatch() override;

private:
    void timerCallback() override;

    const AudioParameterFloatKorvale& parameter;
    const std::function<void()> modeChanged;
    int lastMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeChangeWatch)
};

} // namespace juce
