// Fuzzes loading a sample file: the first byte picks the file's extension, the
// rest is its content; the loaded sound is then played on a few notes.
#include "JuceForTheRun.h"
#include "engine/processor/PluginProcessor.h"

#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SetUpJuceForTheRun();
    // Offline, a block serves the reload itself: each input is decoded before it plays.
    static KorvaleZizozeVizuzuAudioProcessor processor;
    [[maybe_unused]] static const bool offline = (processor.setNonRealtime (true), true);

    /** The folder the inputs are written to, removed at exit. */
    static const struct InputFolder
    {
        InputFolder() { path.createDirectory(); }
        ~InputFolder() { path.deleteRecursively(); }

        const juce::File path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("korvale-fuzz-" + juce::String ((int) getpid()));
    } folder;

    if (size == 0)
        return 0;

    const char* extensions[] { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };
    const auto file = folder.path.getChildFile (juce::String ("sample") + extensions[data[0] % 5]);
    file.replaceWithData (data + 1, size - 1);

    processor.properties.Set ("filenames", file.getFullPathName());
    processor.prepareToPlay (48000.0, 256);
    processor.reloadRequested = true;

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 127, 0.3f), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 0, 0.01f), 20);

    for (int block = 0; block < 4; ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    processor.synth.allNotesOff (0, false);
    file.deleteFile();
    return 0;
}
