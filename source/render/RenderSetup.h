#pragma once

#include "engine/processor/PluginProcessor.h"

#include <optional>

/** Gives a sample player its sound before a render: a saved state, or sample
    files as a drop lists them, then parameter settings. Each step returns the
    reason it failed, or nothing. */
namespace render_setup
{

/** Restores a state file: the block the standalone program's "Save current state..."
    writes, or a bare "settings" XML document. */
std::optional<juce::String> RestoreStateFile (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::File& file);

/** Makes these files the sample list of a new instance, in this order, spread over the
    keyboard as a drop of them is; the preparation loads them. */
void ListSampleFiles (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::StringArray& paths);

/** Sets the parameter with this ID: a bare number is its normalised value (0 to 1),
    any other text is read by the parameter as a host's typed text is. */
std::optional<juce::String> SetParameter (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::String& id, const juce::String& value);

} // namespace render_setup
