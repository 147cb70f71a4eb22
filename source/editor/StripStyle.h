#pragma once

#include <juce_graphics/juce_graphics.h>

/** What the strip's views share in how they look and read. */
namespace strip_style
{
    /** The colour of the strip's ordinary text: the file list, the kept note, the envelope's legend. */
    inline const juce::Colour textColour { 0xffc8c8c8 };

    /** Between the parts of one text, as in "D4 · Snare.wav · +4 st". */
    inline const juce::String separator (juce::CharPointer_UTF8 (" \xc2\xb7 "));
} // namespace strip_style
