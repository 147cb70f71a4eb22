#pragma once

#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip at the bottom of the editor: audio files dropped on it become the
    processor's sample set, and it tells what that set is (the files and the
    number of loaded sounds, a loading notice, a missing-file warning, or an
    invitation to drop files). It draws text only.
*/
class WaveThumbnail : public juce::Component,
                      public juce::FileDragAndDropTarget
{
public:
    /** What the strip shows: a text, its colour and how many lines it may take. */
    struct Status
    {
        juce::String text;
        juce::Colour colour;
        int maximumLines = 1;
    };

    explicit WaveThumbnail (KorvaleZizozeVizuzuAudioProcessor& processorToShow);
    ~WaveThumbnail() override;

    void paint (juce::Graphics& g) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** True when the name ends, ignoring case, in an extension the sample player reads. */
    static bool isFileNameAudio (const juce::String& fileName);

    /** The accepted paths of a drop, in drop order, one per line; empty when none is audio. */
    static juce::String AudioFileList (const juce::StringArray& files);

    /** What the strip shows for a loading flag, a number of loaded sounds and the listed files. */
    static Status Describe (bool loading, int numSounds, const juce::String& fileList);

    /** What the strip shows for the processor's current state. */
    Status CurrentStatus();

private:
    KorvaleZizozeVizuzuAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveThumbnail)
};
