#pragma once

#include <juce_core/juce_core.h>

/** A file of the build or of the source tree, named by its path from the folder
    of the running test program. The build hands the tests such paths rather
    than whole ones, so that a test compiles to the same text in every clone
    and a clone's first build takes it from the compiler cache. */
inline juce::File BesideThisProgram (const char* relativePath)
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile (relativePath);
}
