#include "PluginProcessor.h"

#include "EnvelopeTimes.h"
#include "engine/samples/SampleFileLookup.h"
#include "engine/samples/SampleList.h"
#include "engine/voice/SamplerLog.h"
#include "editor/PluginEditor.h"

#include <filesystem>

namespace
{
    using Translation = juce::AudioParameterFloatKorvale::ValueTranslation;

    constexpr double soundAttackSeconds = 0.1;
    constexpr double soundReleaseSeconds = 0.1;
    constexpr double longestSampleSeconds = KeptSample::longestSampleSeconds;

    // Only plain files are opened: a FIFO or a device would block or never end.
    bool IsReadableSampleFile (const juce::File& file)
    {
        std::error_code error;
        return file != juce::File() && std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
    }
} // namespace

KorvaleZizozeVizuzuAudioProcessor::KorvaleZizozeVizuzuAudioProcessor()
    : AudioProcessorKorvale (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    formatManager.registerBasicFormats();

    using P = juce::AudioParameterFloatKorvale;
    volumeParam = AddParameter (new P ("volume", "Volume", 0.0f, 1.0f, 0.5f, P::Gain18dB, "dB"));
    panParam = AddParameter (new P ("pan", "Pan", -100.0f, 100.0f, 0.5f, P::Bipolar, "%"));
    attackParam = AddParameter (new P ("attack", "Attack Time", 0.001f, 100.0f, 0.15f, P::Logarithmic, "ms"));
    decayParam = AddParameter (new P ("decay", "Decay Time", 0.01f, 100.0f, 0.6f, P::Logarithmic, "ms"));
    sustainParam = AddParameter (new P ("sustain", "Sustain Level", 0.0f, 100.0f, 0.0f, P::Percent, "%"));
    releaseParam = AddParameter (new P ("release", "Release Time", 0.01f, 100.0f, 0.4f, P::Logarithmic, "ms"));
    curveParam = AddParameter (new P ("curve", "Decay Curve", 0.0f, 1.0f, 0, { "Log", "1/x", "Atan" }, 10));
    rndPitchParam = AddParameter (new P ("rndpitch", "Random Pitch", 0.0f, 100.0f, 0.0f, P::Percent, "%"));
    rndDecayParam = AddParameter (new P ("rnddecay", "Random Other", 0.0f, 100.0f, 0.25f, P::Percent, "%"));
    vel2VolParam = AddParameter (new P ("vel2vol", "Vel > Volume", 0.0f, 100.0f, 0.0f, P::Percent, "%"));
    vel2OffsParam = AddParameter (new P ("vel2offs", "Vel > Sample Start", 0.0f, 100.0f, 0.35f, P::Percent, "%"));
    vel2ProbParam = AddParameter (new P ("vel2prob", "Vel > Probability", 0.0f, 100.0f, 0.5f, P::Percent, "%"));
    probabilityParam = AddParameter (new P ("probabl", "Probability", 0.0f, 100.0f, 1.0f, P::Percent, "%"));

    // The time knobs read as the times the envelope takes; decay and release as the time
    // their fall takes to 1/e in the current curve and at the current rate, so their
    // texts change with those.
    attackParam->SetValueTexts (EnvelopeTimes::AttackTexts());
    const auto fallSetting = [this] { return EnvelopeTimes::FallSetting { curveParam->GetMode(), (double) EnvelopeRate() }; };
    decayParam->SetValueTexts (EnvelopeTimes::FallTextsFor (fallSetting));
    releaseParam->SetValueTexts (EnvelopeTimes::FallTextsFor (fallSetting));
    fallSettingWatch = std::make_unique<juce::ChangeWatch<EnvelopeTimes::FallSetting>> (
        fallSetting, [this] { updateHostDisplay (ChangeDetails().withParameterInfoChanged (true)); });

    msecParam = new juce::AudioParameterBool (juce::ParameterID { "msec", 0 }, "Milliseconds", false);
    addParameter (msecParam);

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new juce::SamplerVoiceLog (randomDraws));

    ResetPacing();
}

KorvaleZizozeVizuzuAudioProcessor::~KorvaleZizozeVizuzuAudioProcessor() = default;

juce::AudioParameterFloatKorvale* KorvaleZizozeVizuzuAudioProcessor::AddParameter (juce::AudioParameterFloatKorvale* parameter)
{
    addParameter (parameter);
    return parameter;
}

//==============================================================================
const juce::String KorvaleZizozeVizuzuAudioProcessor::getName() const { return JucePlugin_Name; }
bool KorvaleZizozeVizuzuAudioProcessor::acceptsMidi() const { return true; }
bool KorvaleZizozeVizuzuAudioProcessor::producesMidi() const { return false; }
bool KorvaleZizozeVizuzuAudioProcessor::isMidiEffect() const { return false; }
double KorvaleZizozeVizuzuAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool KorvaleZizozeVizuzuAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* KorvaleZizozeVizuzuAudioProcessor::createEditor()
{
    return new ZizozeVizuzuEditor (*this);
}

//==============================================================================
int KorvaleZizozeVizuzuAudioProcessor::getNumPrograms() { return 1; }
int KorvaleZizozeVizuzuAudioProcessor::getCurrentProgram() { return 0; }
void KorvaleZizozeVizuzuAudioProcessor::setCurrentProgram (int) { ReloadFiles (true); }
const juce::String KorvaleZizozeVizuzuAudioProcessor::getProgramName (int) { return {}; }
void KorvaleZizozeVizuzuAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
bool KorvaleZizozeVizuzuAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void KorvaleZizozeVizuzuAudioProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    synth.RestartTurns();
    ReloadFiles (false);
}

void KorvaleZizozeVizuzuAudioProcessor::releaseResources() {}

void KorvaleZizozeVizuzuAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, buffer.getNumSamples());

    loader.HandOver (synth);

    // The requests are taken before the reload reads the list, so a drop that lands
    // while this reload runs is served after it instead of being lost. Only an
    // offline render may wait for the decoding: it starts with every sound in place.
    const auto again = reloadRequested.exchange (false);
    const auto follow = listToFollow.exchange (false);

    if (again || follow)
    {
        const auto reload = again ? SampleSetLoader::Reload::always : SampleSetLoader::Reload::ifListChanged;

        if (isNonRealtime())
            loader.LoadBeforeThisBlock (reload, synth);
        else
            loader.Request (reload);
    }

    // One taking of the synthesiser's lock for the block's settings, its notes and what
    // the window is handed: the synthesiser's own takings inside it then only count.
    const juce::ScopedLock lock (synth.getLock());
    updateADSR();
    synth.renderNextBlock (buffer, midiMessages, 0, buffer.getNumSamples());
    soundingNotes.Follow (synth);
}

void KorvaleZizozeVizuzuAudioProcessor::PreCalculate() {}

juce::StereoSample KorvaleZizozeVizuzuAudioProcessor::ProcessPerSample (juce::StereoSample)
{
    return {};
}

//==============================================================================
void KorvaleZizozeVizuzuAudioProcessor::ReloadFiles (bool force)
{
    loader.LoadNow (force ? SampleSetLoader::Reload::always : SampleSetLoader::Reload::ifNothingLoaded, synth);
}

void KorvaleZizozeVizuzuAudioProcessor::NotifyHostOfStateChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void KorvaleZizozeVizuzuAudioProcessor::StateRestored()
{
    // Hosts restore states into running instances (presets, undo, A/B): the next
    // block brings the sounds in line with the restored list and way, and every key
    // starts its turn again, as the project did when it was saved.
    listToFollow = true;
    synth.RestartTurns();
}

void KorvaleZizozeVizuzuAudioProcessor::AppendToState (juce::MemoryBlock& destData)
{
    keptSamples.AppendTo (destData, properties.Get (fileListKey));
}

void KorvaleZizozeVizuzuAudioProcessor::RestoreAppendedState (const void* data, size_t sizeInBytes)
{
    const auto keep = properties.Get (keepSamplesKey) == "1";

    // Other kept audio than the sounds were made from: the restore's reload makes every
    // sound again, from the new kept audio or from the files, even for the same list;
    // a new instance's preparation does it once. The same kept audio leaves them alone.
    if (keptSamples.Restore (keep, properties.Get (fileListKey), data, sizeInBytes))
        loader.SourcesChanged();
}

void KorvaleZizozeVizuzuAudioProcessor::SetKeepingSamples (bool keep)
{
    if (keep == IsKeepingSamples())
        return;

    properties.Access ([keep] (juce::SharedProperties::Map& map)
    {
        if (keep)
            map[keepSamplesKey] = "1";
        else
            map.erase (keepSamplesKey);
    });

    keptSamples.SetEnabled (keep);

    // Keeping on: the reload keeps the audio it decodes (off the audio thread). Off: the
    // sounds come from the files again.
    reloadRequested = true;
}

KeyMode KorvaleZizozeVizuzuAudioProcessor::GetKeyMode() const
{
    return sample_list::KeyModeOf (properties.Get (keyModeKey));
}

bool KorvaleZizozeVizuzuAudioProcessor::SetKeyMode (KeyMode way)
{
    if (way == GetKeyMode())
        return false;

    properties.Access ([way] (juce::SharedProperties::Map& map)
    {
        if (way == KeyMode::spread)
            map.erase (keyModeKey);
        else
            map[keyModeKey] = sample_list::TextOf (way);
    });

    // As after a restore, the next block compares the way with the loaded set's: the
    // same list is decoded again for its new notes, while the old set plays on.
    listToFollow = true;
    return true;
}

juce::SynthesiserSound::Ptr KorvaleZizozeVizuzuAudioProcessor::LoadFile (const juce::String& path, int index, int count, KeyMode way)
{
    const auto notes = sample_list::NotesOfLine (index, count, way);
    const auto root = sample_list::RootNoteOfLine (index, count, way);

    // A file that no note can play is not decoded: a long list would otherwise
    // fill memory with sounds that never sound.
    if (notes.isZero())
        return {};

    // The project is the source while it keeps the file: the file is only read when
    // the kept audio is damaged.
    if (const auto kept = keptSamples.Find (path))
    {
        if (const auto reader = kept->CreateReader (formatManager))
            return new juce::SamplerSoundLog (path, *reader, notes, root,
                                              soundAttackSeconds, soundReleaseSeconds, longestSampleSeconds, &sampleMemory);

        keptSamples.Forget (path);
    }

    const auto file = sample_file_lookup::ListedFile (path);

    if (! IsReadableSampleFile (file))
        return {};

    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr)
        return {};

    const juce::ReferenceCountedObjectPtr<juce::SamplerSoundLog> sound (
        new juce::SamplerSoundLog (path, *reader, notes, root, soundAttackSeconds, soundReleaseSeconds, longestSampleSeconds, &sampleMemory));

    if (keptSamples.IsEnabled())
        keptSamples.Add (KeptSample::Keep (path, *sound, file, reader->getFormatName(), formatManager));

    return sound.get();
}

void KorvaleZizozeVizuzuAudioProcessor::ClearSounds()
{
    synth.clearSounds();
}

int KorvaleZizozeVizuzuAudioProcessor::CountLoadedSounds() const
{
    return synth.CountSounds();
}

//==============================================================================
void KorvaleZizozeVizuzuAudioProcessor::updateADSR()
{
    const auto envelope = NoteEnvelope (2.0f * randomDraws.Next() * rndDecayParam->get() + 1.0f);

    const auto volume = (double) volumeParam->get();
    const auto volumeGain = (float) (volume * volume * volume * (double) 7.943282f) * 10.0f;
    const auto curveMode = curveParam->GetMode();
    const auto pan = 2.0f * panParam->get() - 1.0f;
    const auto probability = probabilityParam->get();
    const auto randomPitch = rndPitchParam->get();
    const auto randomOther = rndDecayParam->get();
    const auto velocityToVolume = vel2VolParam->get();
    const auto velocityToStart = vel2OffsParam->get();
    const auto velocityToProbability = vel2ProbParam->get();
    const auto startRangeOneSecond = msecParam->get();

    // Settings are stored under the synthesiser's lock: a note starts (under the
    // same lock) with the settings of one whole update, never a mixture.
    const juce::ScopedLock lock (synth.getLock());
    adsrParams = envelope;

    for (auto* soundInPlace : synth.SoundsInPlace())
    {
        auto* sound = dynamic_cast<juce::SamplerSoundLog*> (soundInPlace);

        if (sound == nullptr)
            continue;

        sampleRateMemo = PlausibleSampleRate();
        sound->envelopeRate = EnvelopeRate();
        sound->curveMode = curveMode;
        sound->envelopeParameters = envelope;
        sound->volumeGain = volumeGain;
        sound->pan = pan;
        sound->probability = probability;
        sound->randomPitch = randomPitch;
        sound->randomOther = randomOther;
        sound->velocityToVolume = velocityToVolume;
        sound->velocityToStart = velocityToStart;
        sound->velocityToProbability = velocityToProbability;
        sound->startRangeOneSecond = startRangeOneSecond;
    }
}

double KorvaleZizozeVizuzuAudioProcessor::PlausibleSampleRate() const
{
    // Before preparation (a rate of 0) the last plausible one stands.
    const auto currentRate = getSampleRate();
    return currentRate > 999.0 && currentRate < 10000000001.0 ? currentRate : sampleRateMemo.load();
}

float KorvaleZizozeVizuzuAudioProcessor::EnvelopeRate() const
{
    return (float) ((double) oversamplingFactor * PlausibleSampleRate());
}

juce::ADSR::Parameters KorvaleZizozeVizuzuAudioProcessor::NoteEnvelope (float spread) const
{
    using EnvelopeTimes::Curve;
    juce::ADSR::Parameters envelope;
    envelope.attack = EnvelopeTimes::Limited (EnvelopeTimes::Seconds (Curve::linear, attackParam->get()));
    envelope.decay = EnvelopeTimes::Limited (EnvelopeTimes::Seconds (Curve::squared, decayParam->get()) * spread);
    envelope.sustain = juce::jlimit (0.0f, 1.0f, sustainParam->get());
    envelope.release = EnvelopeTimes::Limited (EnvelopeTimes::Seconds (Curve::squared, releaseParam->get()) * spread);
    return envelope;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvaleZizozeVizuzuAudioProcessor();
}
