#include "HostTestSupport.h"

#include "../SignalMeasures.h"

#include <cmath>

juce::File BundleUnderTest (const char* environmentVariable, const juce::File& built)
{
    const auto installed = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});
    return installed.isNotEmpty() ? juce::File (installed) : built;
}

juce::MemoryBlock PluginStateListing (const juce::String& fileList)
{
    juce::XmlElement settings ("settings");
    settings.setAttribute ("filenames", fileList);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (settings, block);
    return block;
}

void PumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void HostedInstance::Load (juce::AudioPluginFormat& formatToLoad, const juce::String& fileOrIdentifier)
{
    juce::OwnedArray<juce::PluginDescription> types;
    formatToLoad.findAllTypesForFile (types, fileOrIdentifier);
    ASSERT_EQ (types.size(), 1) << "no plug-in found in " << fileOrIdentifier;
    description = *types[0];
    format = &formatToLoad;
    NewInstance();
}

void HostedInstance::NewInstance()
{
    juce::String error;
    instance = format->createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
}

void HostedInstance::TearDown()
{
    if (instance != nullptr)
        instance->releaseResources();

    instance.reset();
    folder.deleteRecursively();
}

juce::File HostedInstance::Folder()
{
    if (! folder.exists())
    {
        // A unique name: other test processes run at the same time.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvale-host-" + juce::Uuid().toString());
        folder.createDirectory();
    }

    return folder;
}

juce::File HostedInstance::WriteSine (const juce::String& name, double frequency, double seconds, int numChannels)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = Folder().getChildFile (name);
    file.deleteFile(); // a stream to an existing file would append to it
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (formats.findFormatForFileExtension (file.getFileExtension())
                                                         ->createWriterFor (stream.get(), 48000.0, (unsigned) numChannels, 24, {}, 0));
    stream.release();

    juce::AudioBuffer<float> audio (numChannels, (int) (48000.0 * seconds));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            audio.setSample (channel, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 48000.0));

    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

juce::AudioBuffer<float> HostedInstance::Play (int note, int numSamples)
{
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> output (2, numSamples);
    output.clear();

    for (int start = 0; start < numSamples; start += 512)
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;

        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

        instance->processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, std::min (512, numSamples - start));
    }

    return output;
}

void HostedInstance::SetParameter (const juce::String& name, float normalisedValue)
{
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (100) == name)
            parameter->setValueNotifyingHost (normalisedValue);
}

namespace
{
    /** What note 60 plays now, struck afresh: its pitch in Hz, or 0 for silence. */
    double PitchOfMiddleC (juce::AudioPluginInstance& instance)
    {
        constexpr int length = 12288;
        juce::AudioBuffer<float> output (2, length);

        for (int start = 0; start < length; start += 512)
        {
            juce::MidiBuffer midi;
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
            if (start + 512 == length)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 511);

            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 512);
            block.clear();
            instance.processBlock (block, midi);
        }

        if (output.getMagnitude (0, 1000, 10000) < 0.05f)
            return 0.0;

        return MeasureFrequency (output.getReadPointer (0, 1000), 10000, 48000.0);
    }

    /** Blocks with a note held, about one per block duration, as a real-time host paces them. */
    void PlayInRealTime (juce::AudioPluginInstance& instance, int milliseconds)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        for (int block = 0; juce::Time::getMillisecondCounterHiRes() < until; ++block)
        {
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            juce::MidiBuffer midi;
            if (block % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
            instance.processBlock (audio, midi);
            juce::Thread::sleep (10);
        }
    }
} // namespace

void HostedInstance::CheckRestoresIntoARunningInstance (bool offline)
{
    instance->setNonRealtime (offline);
    instance->prepareToPlay (48000.0, 512);

    // Notes hold their level and end at once, so each strike plays only the sound it finds.
    SetParameter ("Sustain Level", 1.0f);
    SetParameter ("Release Time", 0.0f);

    const juce::String mode = offline ? "offline" : "realtime";
    const auto low = WriteSine ("low-" + mode + ".wav", 440.0).getFullPathName();
    const auto high = WriteSine ("high-" + mode + ".wav", 1000.0).getFullPathName();

    // In real time the loader decodes while blocks go on; offline the next block loads.
    const auto playsAfterRestore = [&] (double pitch)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        auto played = PitchOfMiddleC (*instance);

        while (! offline && std::abs (played - pitch) > 3.0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            juce::Thread::sleep (20);
            played = PitchOfMiddleC (*instance);
        }

        return played;
    };

    RestoreFileList (low);
    EXPECT_NEAR (playsAfterRestore (440.0), 440.0, 3.0) << "a state restored into a prepared instance";

    RestoreFileList (high);
    EXPECT_NEAR (playsAfterRestore (1000.0), 1000.0, 3.0) << "another list restored while the old one plays";

    // The file changes on disk: a restore of the same list keeps the decoded sound.
    juce::File (high).deleteFile();
    WriteSine ("high-" + mode + ".wav", 660.0);
    RestoreFileList (high);
    juce::Thread::sleep (offline ? 0 : 300);
    PitchOfMiddleC (*instance);
    EXPECT_NEAR (PitchOfMiddleC (*instance), 1000.0, 3.0) << "the same list was decoded again";

    RestoreFileList ({});
    EXPECT_EQ (playsAfterRestore (0.0), 0.0) << "an empty list left sounds";
}

void HostedInstance::CheckRestoresRightAfterOpening (bool offline)
{
    SetParameter ("Sustain Level", 1.0f);
    SetParameter ("Release Time", 0.0f);

    RestoreFileList (WriteSine ("opened.wav", 440.0).getFullPathName());
    instance->prepareToPlay (48000.0, 512);
    PlayInRealTime (*instance, 100);

    if (offline)
    {
        instance->setNonRealtime (true);
        RestoreFileList (WriteSine ("restored.wav", 1000.0).getFullPathName());
        EXPECT_NEAR (PitchOfMiddleC (*instance), 1000.0, 3.0) << "the next offline block did not play the restored list";
        return;
    }

    RestoreFileList ({});
    PlayInRealTime (*instance, 1000);
    EXPECT_EQ (PitchOfMiddleC (*instance), 0.0) << "an empty list restored right after opening left sounds";
}
