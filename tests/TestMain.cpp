/*
 * Runs every Google Test once X errors are ignored and JUCE's GUI support is started.
 */
#include "XErrors.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing_support::IgnoreXErrors();
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
