#include "HostTestSupport.h"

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

void HostedInstance::Load (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, fileOrIdentifier);
    ASSERT_EQ (types.size(), 1) << "no plug-in found in " << fileOrIdentifier;
    description = *types[0];

    juce::String error;
    instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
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
