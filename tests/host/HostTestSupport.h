#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../BuildPaths.h"
#include "../MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

// The host tests pump messages as the plug-in's own tests do.
using testing_support::PumpMessages;
using testing_support::PumpMessagesUntil;

/** The bundle a host test loads: the one the build made, or the one an
    environment variable names (an installed package's, say). */
juce::File BundleUnderTest (const char* environmentVariable, const juce::File& built);

/** A state block of the plug-in's own format that lists these sample files, asks for
    them to be kept in the project when keep is set, and says how they meet the keys when
    a way ("keymode") is given. */
juce::MemoryBlock PluginStateListing (const juce::String& fileList, bool keep = false, const juce::String& keyMode = {});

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

    /** A sine at 48 kHz, written with JUCE's writer for the name's extension (32 bits: float WAV). */
    juce::File WriteSine (const juce::String& name, double frequency, double seconds = 1.0, int numChannels = 1, int bits = 24);

    /** Prepares and plays one note from the first sample on, in blocks of 512 samples. */
    juce::AudioBuffer<float> Play (int note, int numSamples);

    /** The plug-in's own state block, out of the state the host saves. */
    virtual juce::MemoryBlock PluginState() = 0;

    /** Hands the plug-in a state block of its own format through the host's restore path. */
    virtual void RestorePluginState (const juce::MemoryBlock& block) = 0;

    /** Hands the plug-in a state of its own format listing these files, through the host's restore path. */
    void RestoreFileList (const juce::String& list) { RestorePluginState (PluginStateListing (list)); }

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

    /** A project that keeps its samples (one file of every format the plug-in reads) plays
        sample for sample the same without its files, or with changed files: reopened in a
        fresh instance and restored into a running one, in real time and offline. Unticked,
        the state holds only the document; damaged kept data falls back to the files. */
    void CheckKeptSamplesTravelWithTheProject();

    /** Files dropped on the strip of the plug-in's real window tell the host once that the
        state beside the parameters changed (it marks the project unsaved), and so does each
        item of the strip's menu picked with the pointer and the keys, its file chooser
        answered as a user answers it; the loading, a restored state, a program change and a
        cancelled chooser tell it nothing. */
    void CheckTheHostHearsOfWhatTheWindowChanges();

    /** Four files of distinct pitches in every way the files meet the keys: which file each
        strike plays (turns per key, no immediate repeats at random, velocity layer boundaries,
        spread as always), and the turns starting again at a restore. */
    void CheckEveryWayTheFilesMeetTheKeys();

    /** Each way, and a way this release does not know, saved by the host and reopened in a
        new instance: it plays that way (the unknown one as spread) and is saved as it was. */
    void CheckTheWayTheFilesMeetTheKeysTravelsWithTheProject();

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

private:
    juce::AudioPluginFormat* format = nullptr;
    juce::File folder;
};
