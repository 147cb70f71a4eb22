// Fuzzes the restore of a saved state: arbitrary bytes, and arbitrary text
// inside a well-formed envelope (so the XML itself gets mutated).
#include "JuceForTheRun.h"
#include "engine/processor/PluginProcessor.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SetUpJuceForTheRun();
    static KorvaleZizozeVizuzuAudioProcessor processor;

    if (size == 0)
        return 0;

    juce::MemoryBlock block;

    if ((data[0] & 1) == 0)
    {
        block.append (data + 1, size - 1);
    }
    else
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) size - 1);
        out.write (data + 1, size - 1);
        out.writeByte (0);
    }

    processor.setStateInformation (block.getData(), (int) block.getSize());

    // Kept audio is decoded as a reload decodes it.
    if (processor.IsKeepingSamples())
        processor.ReloadFiles (true);

    // Whatever was restored must save, and the saved state must restore again.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* parameter : processor.getParameters())
        if (! (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f))
            __builtin_trap();

    return 0;
}
