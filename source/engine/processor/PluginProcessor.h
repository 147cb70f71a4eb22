#pragma once

#include "framework/AudioParameterFloatKorvale.h"
#include "framework/AudioProcessorKorvale.h"
#include "framework/ChangeWatch.h"
#include "engine/processor/EnvelopeTimes.h"
#include "engine/samples/KeptSamples.h"
#include "engine/voice/SampleMemory.h"
#include "engine/voice/RandomDraws.h"
#include "engine/samples/SampleSetLoader.h"
#include "engine/voice/SampleSynthesiser.h"
#include "engine/voice/SoundingNotes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

/** The sample player: MIDI notes play the dropped sample files through 128 voices. */
class KorvaleZizozeVizuzuAudioProcessor : public juce::AudioProcessorKorvale
{
public:
    KorvaleZizozeVizuzuAudioProcessor();
    ~KorvaleZizozeVizuzuAudioProcessor() override;

    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessorKorvale::processBlock;

    void PreCalculate() override;
    juce::StereoSample ProcessPerSample (juce::StereoSample input) override;
    void StateRestored() override;
    void AppendToState (juce::MemoryBlock& destData) override;
    void RestoreAppendedState (const void* data, size_t sizeInBytes) override;

    /** Keeping on: saved states carry the audio of the listed files, and the sounds are made
        from it; the next reload keeps what it decodes. Keeping off: the files are reloaded
        from their paths. */
    void SetKeepingSamples (bool keep);
    bool IsKeepingSamples() const { return keptSamples.IsEnabled(); }

    /** Tells the host, from the message thread, that the state beside the parameters changed
        (the sample set or its settings, changed in the window), so that it marks the project
        unsaved and can undo the change. */
    void NotifyHostOfStateChange();

    /** Rebuilds the sounds from the "filenames" list (only when none is loaded, unless forced)
        before it returns. */
    void ReloadFiles (bool force);

    /** Decodes one listed file into a sound for its share of the keyboard, in the way the
        files meet the keys; null when it has none. */
    juce::SynthesiserSound::Ptr LoadFile (const juce::String& path, int index, int count, KeyMode way = KeyMode::spread);

    /** How the listed files meet the keys, as the "keymode" property says (spread for a
        value this release does not know, which stays in the state as it is). */
    KeyMode GetKeyMode() const;

    /** Makes this the way the files meet the keys: the next block brings the sounds in line
        with it. Spread removes the property. False when it was the way already. */
    bool SetKeyMode (KeyMode way);

    /** Removes every sound. */
    void ClearSounds();

    /** Turns the current parameter values into envelope times and note settings in every sound. */
    void updateADSR();

    /** The rate the sounds' envelopes step at: the sample rate (the last plausible one), oversampled. */
    float EnvelopeRate() const;

    /** The envelope times the knobs give a note whose decay and release are spread by this
        factor (1 up to 1 + 2 x "Random Other"). */
    juce::ADSR::Parameters NoteEnvelope (float spread) const;

    /** The number of loaded sounds, safe to ask from any thread while a reload runs. */
    int CountLoadedSounds() const;

    /** The number of sounds the running reload has decoded so far. */
    int CountDecodedSounds() const noexcept { return loader.CountDecoded(); }

    /** True from a reload request until its sounds are in place, or found not needed. */
    bool IsReloadPending() const noexcept { return reloadRequested || listToFollow || isLoading || loader.HasWorkPending(); }

    /** The property that lists the sample files, one path per line. */
    static constexpr const char* fileListKey = "filenames";

    /** The property that asks for the samples to be kept in the project: "1", or absent. */
    static constexpr const char* keepSamplesKey = "keepsamples";

    /** The property that says how the files meet the keys: "turn", "random", "velocity",
        or absent (or "spread") for spread over the keys. */
    static constexpr const char* keyModeKey = "keymode";

    /** Any thread may ask for a reload; the next audio block serves it, in real-time
        use by handing it to the loader. */
    std::atomic<bool> isLoading { false };
    std::atomic<bool> reloadRequested { false };

    /** The next block brings the sounds in line with the list, decoding it only when
        the sounds do not follow it yet: after a restored state, and on a new instance,
        whose preparation may already have loaded it. */
    std::atomic<bool> listToFollow { true };

    juce::AudioParameterFloatKorvale* volumeParam = nullptr;
    juce::AudioParameterFloatKorvale* panParam = nullptr;
    juce::AudioParameterFloatKorvale* attackParam = nullptr;
    juce::AudioParameterFloatKorvale* decayParam = nullptr;
    juce::AudioParameterFloatKorvale* sustainParam = nullptr;
    juce::AudioParameterFloatKorvale* releaseParam = nullptr;
    juce::AudioParameterFloatKorvale* curveParam = nullptr;
    juce::AudioParameterFloatKorvale* rndPitchParam = nullptr;
    juce::AudioParameterFloatKorvale* rndDecayParam = nullptr;
    juce::AudioParameterFloatKorvale* vel2VolParam = nullptr;
    juce::AudioParameterFloatKorvale* vel2OffsParam = nullptr;
    juce::AudioParameterFloatKorvale* vel2ProbParam = nullptr;
    juce::AudioParameterFloatKorvale* probabilityParam = nullptr;
    juce::AudioParameterBool* msecParam = nullptr;

    /** The memory of replaced sounds (up to about sixteen of ten seconds in stereo), for
        the next load to decode into; before the synthesiser, so that it outlives every sound. */
    SampleMemory sampleMemory { 64 * 1024 * 1024 };

    /** Every random draw of the engine; seeded only where a render must repeat. Before
        the synthesiser, whose voices draw from it. */
    RandomDraws randomDraws;

    SampleSynthesiser synth { randomDraws };

    /** The notes that start and end, for a window to show. */
    SoundingNotes soundingNotes;

    const int numVoices = 128;
    juce::ADSR::Parameters adsrParams { 0.1f, 0.1f, 1.0f, 0.1f };
    juce::AudioFormatManager formatManager;
    KeptSamples keptSamples;

    // Last, so that its thread stops before anything it reads goes.
    SampleSetLoader loader { properties, fileListKey, keyModeKey, isLoading, [this] (const juce::String& path, int index, int count, KeyMode way)
                             { return LoadFile (path, index, count, way); } };

private:
    juce::AudioParameterFloatKorvale* AddParameter (juce::AudioParameterFloatKorvale* parameter);
    double PlausibleSampleRate() const;

    // Tells the host that the texts of the parameters changed when the curve or the
    // envelope's rate did.
    std::unique_ptr<juce::ChangeWatch<EnvelopeTimes::FallSetting>> fallSettingWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaleZizozeVizuzuAudioProcessor)
};
