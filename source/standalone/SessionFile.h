#pragma once

#include <juce_core/juce_core.h>

/** Where a session keeps the program's settings: the same keys as the user's own
    settings file (the plug-in's state, the audio and MIDI devices, the window), in
    the same XML form, beside the path the session manager gave.

    Nothing is written but on request, so a session that is abandoned keeps its last save.
*/
class SessionFile
{
public:
    /** The file for the project path a session manager gave (its own extension appended). */
    explicit SessionFile (const juce::String& projectPath);

    /** The settings file itself. */
    const juce::File& GetFile() const noexcept { return file; }

    /** Reads the settings; false when the file is missing or is not a settings document. */
    bool ReadInto (juce::PropertySet& settings) const;

    /** Replaces the file with these settings as a whole; false when it cannot be written. */
    bool Write (const juce::PropertySet& settings) const;

private:
    juce::File file;
};
