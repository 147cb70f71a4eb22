#include "WaveThumbnail.h"

#include <algorithm>

namespace
{
    constexpr float textHeight = 12.5f;
    constexpr int listMaximumLines = 50;

    const juce::Colour loadingColour { 0xffffc832 };
    const juce::Colour listColour { 0xffc8c8c8 };
    const juce::Colour missingColour { 0xffff3000 };
} // namespace

WaveThumbnail::WaveThumbnail (KorvaleZizozeVizuzuAudioProcessor& processorToShow)
    : processor (processorToShow)
{
}

WaveThumbnail::~WaveThumbnail() = default;

bool WaveThumbnail::isFileNameAudio (const juce::String& fileName)
{
    for (const auto* extension : { ".wav", ".mp3", ".aiff", ".aif", ".flac" })
        if (fileName.endsWithIgnoreCase (extension))
            return true;

    return false;
}

juce::String WaveThumbnail::AudioFileList (const juce::StringArray& files)
{
    juce::StringArray accepted;

    for (const auto& file : files)
        if (isFileNameAudio (file))
            accepted.add (file);

    return accepted.joinIntoString ("\n");
}

bool WaveThumbnail::isInterestedInFileDrag (const juce::StringArray& files)
{
    return std::any_of (files.begin(), files.end(), [] (const juce::String& file) { return isFileNameAudio (file); });
}

void WaveThumbnail::filesDropped (const juce::StringArray& files, int, int)
{
    const auto list = AudioFileList (files);

    // The audio thread reads the list only after it sees the request, so the
    // list must be in place first.
    if (list.isNotEmpty())
    {
        processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, list);
        processor.reloadRequested = true;
    }

    repaint();
}

WaveThumbnail::Status WaveThumbnail::Describe (bool loading, int numSounds, const juce::String& fileList)
{
    const auto shownList = fileList.replaceCharacter ('\\', '/');
    const auto count = juce::String (numSounds);

    if (loading)
        return { "LOADING " + count + "... \n", loadingColour, 2 };

    if (numSounds > 0)
        return { shownList.isEmpty() ? juce::String ("?") : "(" + count + ") " + shownList, listColour, listMaximumLines };

    if (shownList.isNotEmpty())
        return { "MISSING SOME OF: " + shownList, missingColour, listMaximumLines };

    return { "Drag'n'drop audio files here", listColour, 1 };
}

WaveThumbnail::Status WaveThumbnail::CurrentStatus()
{
    // While a reload runs, the count is its progress; the old set plays until it ends.
    const auto loading = processor.isLoading.load();
    return Describe (loading,
                     loading ? processor.CountDecodedSounds() : processor.CountLoadedSounds(),
                     processor.properties.GetOrCreate (KorvaleZizozeVizuzuAudioProcessor::fileListKey));
}

void WaveThumbnail::paint (juce::Graphics& g)
{
    const auto status = CurrentStatus();

    // No background of its own: the editor's picture shows behind the text.
    g.setFont (juce::FontOptions (textHeight));
    g.setColour (status.colour);
    g.drawFittedText (status.text, getLocalBounds(), juce::Justification::centred, status.maximumLines);
}
