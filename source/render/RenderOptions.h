#pragma once

#include "engine/voice/KeyMode.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

/** What the command line of the renderer asks for. */
struct RenderOptions
{
    juce::String midiPath;
    juce::String outputPath;
    juce::String statePath;
    juce::StringArray samplePaths;
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::optional<std::uint64_t> seed;
    std::vector<std::pair<juce::String, juce::String>> settings; // --set ID=VALUE, in order
    std::optional<KeyMode> keyMode;                                // --keys, over the state's
    int bitsPerSample = 32;
    bool bitsGiven = false;
    bool quiet = false;
    bool helpWanted = false;

    /** True when the output name ends in ".flac" (any case). */
    bool WritesFlac() const;

    /** The program's usage, for --help and after a usage error. */
    static juce::String Usage();

    /** Reads the arguments (without the program's name); on a usage error, the reason. */
    static std::pair<std::optional<RenderOptions>, juce::String> Parse (const juce::StringArray& arguments);
};
