#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

/** The bundle a host test loads: the one the build made, or the one an
    environment variable names (an installed package's, say). */
juce::File BundleUnderTest (const char* environmentVariable, const juce::File& built);

/** A state block of the plug-in's own format that lists these sample files. */
juce::MemoryBlock PluginStateListing (const juce::String& fileList);

/** Lets the windowing, the plug-in's run loop and its timers do their work for a moment. */
void PumpMessages (int milliseconds);

/** One instance of the plug-in, loaded through a host implementation, with a
    folder for the sample files a test writes. */
class HostedInstance : public ::testing::Test
{
protected:
    /** Finds the one plug-in in the file or identifier and creates an instance at 48 kHz. */
    void Load (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier);

    /** Replaces the instance with a new one of the same plug-in. */
    void NewInstance();

    void TearDown() override;

    juce::File Folder();

    /** A sine at 48 kHz, written with JUCE's writer for the name's extension. */
    juce::File WriteSine (const juce::String& name, double frequency, double seconds = 1.0, int numChannels = 1);

    /** Prepares and plays one note from the first sample on, in blocks of 512 samples. */
    juce::AudioBuffer<float> Play (int note, int numSamples);

    /** Hands the plug-in a state of its own format listing these files, through the host's restore path. */
    virtual void RestoreFileList (const juce::String& list) = 0;

    /** Sets the parameter the host lists under this name. */
    void SetParameter (const juce::String& name, float normalisedValue);

    /** States restored into a prepared, playing instance, in real time or offline, change
        what note 60 plays: another list's file, nothing for an empty list, and a list
        that is already loaded is not decoded again. */
    void CheckRestoresIntoARunningInstance (bool offline);

    /** A state restored right after a project is opened (created, restored, prepared,
        played in real time) is served: an empty list silences it in real time, another
        list plays offline from the next block. */
    void CheckRestoresRightAfterOpening (bool offline);

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

private:
    juce::AudioPluginFormat* format = nullptr;
    juce::File folder;
};
