#pragma once

#include "SharedProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace juce
{

/** One stereo sample pair handed through the per-sample processing path. */
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

/** The processing frame every Korvale processor derives from.

    It adds to juce::AudioProcessor a map of named string properties that travels
    with the plug-in state, a list of named presets, the XML state format, and a
    default block path that hands the audio to the concrete class one stereo
    sample at a time (with input limiting, optional oversampling and a slow
    periodic PreCalculate hook).
*/
class AudioProcessorKorvale : public AudioProcessor
{
public:
    /** One program: a name and the attribute text of a "settings" element. */
    struct Preset
    {
        String name;
        String settings;
    };

    /** Length of each scratch array and the longest stretch the per-sample path runs at once. */
    static constexpr int scratchCapacity = 524288;

    /** PreCalculate runs before the first sample after a reset and then once per this many samples. */
    static constexpr int preCalcPeriod = 262144;

    explicit AudioProcessorKorvale (const BusesProperties& buses);
    ~AudioProcessorKorvale() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (AudioBuffer<float>& buffer, MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const String getProgramName (int index) override;
    void changeProgramName (int index, const String& newName) override;

    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Expensive recalculation, called rarely by the default block path. */
    virtual void PreCalculate() = 0;

    /** Computes one output pair from one input pair. */
    virtual StereoSample ProcessPerSample (StereoSample input) = 0;

    /** Called on the restoring thread once a state's parameters and properties are in place. */
    virtual void StateRestored();

    /** Appends data of the processor's own after a saved state's document, where
        readers of the document alone do not look; nothing by default. */
    virtual void AppendToState (MemoryBlock& destData);

    /** Takes the bytes a restored state holds after its document (none for most states),
        once its properties are in place and before StateRestored. */
    virtual void RestoreAppendedState (const void* data, size_t sizeInBytes);

    /** Called once per processed stretch, before its first ProcessPerSample. */
    virtual void ProcessPerBuffer (AudioBuffer<float>& buffer, int processingLength);

    /** Makes the next processed sample run PreCalculate first (after preparation, a state or an edit). */
    void ResetPacing();

    /** The last part of the host application's path, as stored in a saved state. */
    static String HostPathTail (const String& hostPath);

    std::atomic<double> sampleRateMemo { 96000.0 };
    int preCalcCounter = 0;
    std::atomic<bool> preCalcPending { true };
    std::atomic<int64> samplesProcessed { 0 };
    Random random;
    SharedProperties properties;
    std::vector<Preset> presets;
    int currentProgram = 0;
    int lastLoadedProgram = -1;
    std::unique_ptr<float[]> scratchLeft;
    std::unique_ptr<float[]> scratchRight;
    float appliedOversamplingFactor = 1.0f;
    size_t maxBlockSize = 32768;
    std::unique_ptr<dsp::Oversampling<float>> oversampler;
    int oversamplingFactor = 1;

private:
    void EnsureDefaultProgram();
    void UpdateOversampler (int numChannels);
    void ProcessStretch (AudioBuffer<float>& stretch);
    void RunPerSampleStep (float* left, float* right, size_t numSamples);

    int oversamplerChannels = 0;
    size_t oversamplerBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorKorvale)
};

} // namespace juce
