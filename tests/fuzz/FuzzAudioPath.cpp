// Fuzzes what a host sends the processor: preparations at any rate from 8 kHz to
// 384 kHz, any block size up to 8192, mono or stereo; blocks of any length with
// any MIDI; and between blocks, parameters set to any value, states saved and
// restored, programs changed. Two short samples, mono and stereo, are loaded.
// Every output sample must be finite, and once every note is released and can
// no longer sound, the output must be exactly silent.
#include "JuceForTheRun.h"
#include "engine/processor/PluginProcessor.h"
#include "engine/voice/SamplerLog.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unistd.h>

namespace
{
    constexpr double lowestRate = 8000.0, highestRate = 384000.0;
    constexpr int largestBlock = 8192;
    constexpr int sampleFrames = 256;
    constexpr double sampleFileRate = 44100.0;

    // Samples an input may render before its notes are released, which keeps each input quick.
    constexpr int64_t renderBudget = 1 << 18;

    // Note-ons an input may send: three chords of all 128 notes. Once the 128
    // voices sound, each further one sorts every voice to pick one to steal,
    // and blocks may be empty, so without a cap an input's note-ons alone
    // could take seconds.
    constexpr int noteOnBudget = 3 * 128;

    // A note ends at the latest when its sample does, however long its release
    // (up to about two hours for "1/x"). The slowest note reads its sample 60
    // semitones below the root, detuned 3 more, at the highest rate.
    const double samplesUntilEveryNoteEnds = sampleFrames * std::exp2 (63.0 / 12.0) * highestRate / sampleFileRate * 1.01 + 2.0;

    /** The most samples a release takes from any level (at most 1) down to exact
        silence: "Log" multiplies its start by its rate to the power k (in double, to
        within a few parts in 2^53) until the level rounds to a float 0; "1/x" and "Atan"
        subtract k rates. A rate that is not positive ends the release at once; a curve
        that holds its level, or a factor of 1, never ends. */
    double ReleaseLength (const juce::CurveEnvelope& envelope, int curveMode)
    {
        const auto rate = (double) envelope.getReleaseRate();
        constexpr auto never = std::numeric_limits<double>::infinity();

        if (rate <= 0.0 && curveMode >= 0 && curveMode <= 2)
            return 2.0;

        if (curveMode == 0)
            return rate < 1.0 ? std::log (0.5 * std::numeric_limits<float>::denorm_min()) / std::log (rate) + 2.0 : never;

        if (curveMode == 1 || curveMode == 2)
            return 1.0 / rate + 2.0;

        return never;
    }

    /** The sample list, a mono and a stereo WAV of a full-scale tone, removed at exit. */
    struct SampleFiles
    {
        SampleFiles()
        {
            folder.createDirectory();
            juce::StringArray paths;

            for (int channels = 1; channels <= 2; ++channels)
            {
                juce::AudioBuffer<float> tone (channels, sampleFrames);

                for (int channel = 0; channel < channels; ++channel)
                    for (int i = 0; i < sampleFrames; ++i)
                        tone.setSample (channel, i, (float) std::sin (0.3 * (channel + 1) * i));

                const auto file = folder.getChildFile (juce::String (channels) + ".wav");
                auto stream = file.createOutputStream();
                const std::unique_ptr<juce::AudioFormatWriter> writer (
                    juce::WavAudioFormat().createWriterFor (stream.get(), sampleFileRate, (unsigned) channels, 24, {}, 0));
                stream.release(); // the writer owns it
                writer->writeFromAudioSampleBuffer (tone, 0, sampleFrames);
                paths.add (file.getFullPathName());
            }

            list = paths.joinIntoString ("\n");
        }

        ~SampleFiles() { folder.deleteRecursively(); }

        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("korvale-fuzz-audio-" + juce::String ((int) getpid()));
        juce::String list;
    };

    /** One processor and what a host keeps for it; each step takes its choices from the input. */
    class Host
    {
    public:
        Host (const juce::String& sampleList, FuzzedDataProvider& fuzzInput) : input (fuzzInput)
        {
            // Offline, samples load as the block asks for them, so each input replays alike.
            processor.setNonRealtime (true);
            processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, sampleList);
        }

        void Prepare()
        {
            const auto rate = input.ConsumeFloatingPointInRange (lowestRate, highestRate);
            blockSize = input.ConsumeIntegralInRange (1, largestBlock);
            juce::AudioProcessor::BusesLayout layout;
            layout.outputBuses.add (input.ConsumeBool() ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());

            processor.releaseResources();

            if (! processor.setBusesLayout (layout))
                __builtin_trap();

            processor.setRateAndBufferSizeDetails (rate, blockSize);
            processor.prepareToPlay (rate, blockSize);
        }

        void PlayBlock()
        {
            const auto numSamples = input.ConsumeIntegralInRange (0, blockSize);
            juce::MidiBuffer midi;

            for (auto events = input.ConsumeIntegralInRange (0, 8); --events >= 0;)
            {
                const auto position = input.ConsumeIntegralInRange (0, std::max (0, numSamples - 1));
                const auto velocity = input.ConsumeIntegralInRange<juce::uint8> (0, 127);

                switch (input.ConsumeIntegralInRange (0, 2))
                {
                    case 0: // any bytes the buffer takes as an event
                    {
                        const auto bytes = input.ConsumeBytes<juce::uint8> (input.ConsumeIntegralInRange<size_t> (1, 4));

                        if (! bytes.empty())
                            midi.addEvent (bytes.data(), (int) bytes.size(), position);

                        break;
                    }

                    case 1: // every note of one channel at once
                    {
                        const auto channel = input.ConsumeIntegralInRange (1, 16);

                        for (int note = 0; note < 128; ++note)
                            AddNoteOn (midi, juce::MidiMessage::noteOn (channel, note, velocity), position);

                        break;
                    }

                    default: // one note on every channel
                    {
                        const auto note = input.ConsumeIntegralInRange (0, 127);

                        for (int channel = 1; channel <= 16; ++channel)
                            AddNoteOn (midi, juce::MidiMessage::noteOn (channel, note, velocity), position);

                        break;
                    }
                }
            }

            Process (numSamples, midi);

            if (std::any_of (midi.begin(), midi.end(), [] (const auto& event) { return event.getMessage().isNoteOn(); }))
                longestRelease = std::max (longestRelease, LongestReleaseOfTheSounds());
        }

        void SetParameter()
        {
            static constexpr float values[] { 0.0f, 1.0f, 0.5f, std::numeric_limits<float>::denorm_min(),
                                              FLT_MIN, 1e-30f, 1e-7f, 1.0f - FLT_EPSILON / 2 };
            const auto& parameters = processor.getParameters();
            auto* parameter = parameters[input.ConsumeIntegralInRange (0, parameters.size() - 1)];
            parameter->setValue (input.ConsumeBool() ? input.PickValueInArray (values) : input.ConsumeProbability<float>());
        }

        void SaveOrRestoreState()
        {
            auto& state = states[input.ConsumeIntegralInRange<size_t> (0, states.size() - 1)];

            if (input.ConsumeBool() || state.isEmpty())
            {
                state.reset();
                processor.getStateInformation (state);
            }
            else
            {
                processor.setStateInformation (state.getData(), (int) state.getSize());
            }
        }

        void ChangeProgram()
        {
            const auto index = input.ConsumeIntegral<int>();
            processor.getProgramName (index);
            processor.setCurrentProgram (index);
        }

        /** Releases every note, renders until each has ended, then requires a block of exact silence. */
        void RequireSilenceOnceReleased()
        {
            juce::MidiBuffer midi;

            for (int channel = 1; channel <= 16; ++channel)
                midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);

            const auto limit = std::min (longestRelease, samplesUntilEveryNoteEnds);

            for (double done = 0.0; done < limit && AnyVoiceActive(); done += blockSize)
            {
                Process (blockSize, midi);
                midi.clear();
            }

            Process (blockSize, midi);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (buffer.getSample (channel, i) != 0.0f)
                        __builtin_trap();
        }

        int64_t rendered = 0;

    private:
        void AddNoteOn (juce::MidiBuffer& midi, const juce::MidiMessage& noteOn, int position)
        {
            if (noteOnsLeft > 0)
            {
                midi.addEvent (noteOn, position);
                --noteOnsLeft;
            }
        }

        void Process (int numSamples, juce::MidiBuffer& midi)
        {
            // A host's buffer may hold anything beforehand: the processor must write every sample.
            buffer.setSize (processor.getTotalNumOutputChannels(), numSamples, false, false, true);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), std::numeric_limits<float>::quiet_NaN(), numSamples);

            processor.processBlock (buffer, midi);
            rendered += numSamples;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < numSamples; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        __builtin_trap();
        }

        /** The longest release of a note started with the sounds' current settings, as a voice computes it. */
        double LongestReleaseOfTheSounds() const
        {
            double longest = 0.0;

            for (int i = 0; i < processor.synth.getNumSounds(); ++i)
            {
                if (const auto* sound = dynamic_cast<const juce::SamplerSoundLog*> (processor.synth.getSound (i).get()))
                {
                    juce::CurveEnvelope envelope;
                    envelope.setParameters ((double) sound->envelopeRate, sound->envelopeParameters, sound->curveMode);
                    longest = std::max (longest, ReleaseLength (envelope, sound->curveMode));
                }
            }

            return longest;
        }

        bool AnyVoiceActive() const
        {
            for (int i = 0; i < processor.synth.getNumVoices(); ++i)
                if (processor.synth.getVoice (i)->isVoiceActive())
                    return true;

            return false;
        }

        FuzzedDataProvider& input;
        KorvaleZizozeVizuzuAudioProcessor processor;
        juce::AudioBuffer<float> buffer;
        std::array<juce::MemoryBlock, 2> states;
        int blockSize = 0;
        int noteOnsLeft = noteOnBudget;
        double longestRelease = 0.0;
    };
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SetUpJuceForTheRun();
    static const SampleFiles samples;

    FuzzedDataProvider input (data, size);
    Host host (samples.list, input);
    host.Prepare();

    while (input.remaining_bytes() > 0 && host.rendered < renderBudget)
    {
        switch (input.ConsumeIntegralInRange (0, 4))
        {
            case 0:  host.Prepare(); break;
            case 1:  host.PlayBlock(); break;
            case 2:  host.SetParameter(); break;
            case 3:  host.SaveOrRestoreState(); break;
            default: host.ChangeProgram(); break;
        }
    }

    host.RequireSilenceOnceReleased();
    return 0;
}
