/*
 * Polls the parameter's mode ten times a second on the message thread and calls back once per
 * change it sees; the mode taken at construction never triggers a call.
 */
#include "ModeChangeWatch.h"

namespace juce
{

ModeChangeWatch::ModeChangeWatch (const AudioParameterFloatKorvale& parameterToWatch, std::function<void()> onModeChange)
    : parameter (parameterToWatch),
      modeChanged (std::move (onModeChange)),
      lastMode (parameterToWatch.GetMode())
{
    startTimerHz (10);
}

ModeChangeWatch::~ModeChangeWatch()
{
    stopTimer();
}

void ModeChangeWatch::timerCallback()
{
    const auto mode = parameter.GetMode();

    if (mode == lastMode)
        return;

    lastMode = mode;
    modeChanged();
}

} // namespace juce
