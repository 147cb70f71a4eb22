#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace testing_support
{
    /** Counts what a processor tells its host beside parameter values: that its parameters'
        information (their texts among it) changed, and that its state beside the parameters
        changed; and whether every notice came on the message thread. */
    struct HostNotices : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            parameterInfo += details.parameterInfoChanged ? 1 : 0;
            state += details.nonParameterStateChanged ? 1 : 0;

            if (! juce::MessageManager::existsAndIsCurrentThread())
                onMessageThread = false;
        }

        std::atomic<int> parameterInfo { 0 };
        std::atomic<int> state { 0 };
        std::atomic<bool> onMessageThread { true };
    };
} // namespace testing_support
