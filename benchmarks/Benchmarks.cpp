// Speed of the sample engine against JUCE's own sampler, measured in one run.
//
// Every case renders the same decoded sample at 48 kHz. Times per voice-sample
// are reported as ratios against JUCE's SamplerVoice measured in the same run,
// so they stay comparable from one machine to the next. The loading cases are
// reported against an ordinary block, and against decoding on one thread.
#include "engine/processor/PluginProcessor.h"
#include "engine/voice/SamplerKernels.h"
#include "engine/voice/SamplerLog.h"
#include "render/OfflineRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;

    /** A 10 s stereo tone in memory, readable as a WAV file by any reader. */
    const juce::MemoryBlock& TenSecondWav()
    {
        static const juce::MemoryBlock wav = []
        {
            juce::MemoryBlock block;
            juce::WavAudioFormat format;
            auto* stream = new juce::MemoryOutputStream (block, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, sampleRate, 2, 24, {}, 0));

            juce::AudioBuffer<float> audio (2, (int) sampleRate * 10);
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                audio.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));
                audio.setSample (1, i, 0.5f * (float) std::sin (0.07 * i));
            }

            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            writer.reset();
            return block;
        }();

        return wav;
    }

    std::unique_ptr<juce::AudioFormatReader> WavReader()
    {
        juce::WavAudioFormat format;
        return std::unique_ptr<juce::AudioFormatReader> (
            format.createReaderFor (new juce::MemoryInputStream (TenSecondWav(), false), true));
    }

    juce::BigInteger AllNotes()
    {
        juce::BigInteger notes;
        notes.setRange (0, 128, true);
        return notes;
    }

    // Short times, so that one measured stretch passes through every stage.
    const juce::ADSR::Parameters envelopeTimes { 0.02f, 0.05f, 0.5f, 0.05f };
    constexpr int renderedSamples = 9600;   // 0.2 s: attack, decay, sustain, then release
    constexpr int noteOffAt = 4800;

    juce::SynthesiserSound::Ptr OurSound (int curveMode)
    {
        auto reader = WavReader();
        auto* sound = new juce::SamplerSoundLog ("tone", *reader, AllNotes(), 60, 0.1, 0.1, 10.0);
        sound->envelopeRate = (float) sampleRate;
        sound->envelopeParameters = envelopeTimes;
        sound->curveMode = curveMode;
        sound->volumeGain = 1.0f;
        sound->randomOther = 0.25f;
        sound->velocityToStart = 0.0f;
        return sound;
    }

    juce::SynthesiserSound::Ptr JuceSound()
    {
        auto reader = WavReader();
        auto* sound = new juce::SamplerSound ("tone", *reader, AllNotes(), 60, 0.02, 0.05, 10.0);
        sound->setEnvelopeParameters (envelopeTimes);
        return sound;
    }

    /** Renders `voices` notes through every envelope stage in blocks of `blockSize`. */
    template <typename Synthesiser, typename Voice>
    void RenderVoices (benchmark::State& state, juce::SynthesiserSound::Ptr sound)
    {
        const auto numVoices = (int) state.range (0);
        const auto blockSize = (int) state.range (1);

        Synthesiser synth;
        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new Voice());
        synth.addSound (sound);
        synth.setCurrentPlaybackSampleRate (sampleRate);

        juce::AudioBuffer<float> output (2, blockSize);
        juce::MidiBuffer noMidi;

        for (auto _ : state)
        {
            for (int i = 0; i < numVoices; ++i)
                synth.noteOn (1 + i / 64, 40 + i % 64, 0.8f);

            for (int start = 0; start < renderedSamples; start += blockSize)
            {
                // At the block that holds the note-off time (4800 is no multiple of 512).
                if (start <= noteOffAt && noteOffAt < start + blockSize)
                    synth.allNotesOff (0, true);

                output.clear();
                synth.renderNextBlock (output, noMidi, 0, blockSize);
            }

            benchmark::DoNotOptimize (output.getReadPointer (0));
            synth.allNotesOff (0, false);
        }

        state.SetItemsProcessed (state.iterations() * numVoices * renderedSamples);
    }

    // Each through its own synthesiser, ours with the voices of the processor.
    void VoiceLog (benchmark::State& state)  { RenderVoices<SampleSynthesiser, juce::SamplerVoiceLog> (state, OurSound (0)); }
    void VoiceReciprocal (benchmark::State& state) { RenderVoices<SampleSynthesiser, juce::SamplerVoiceLog> (state, OurSound (1)); }
    void VoiceAtan (benchmark::State& state) { RenderVoices<SampleSynthesiser, juce::SamplerVoiceLog> (state, OurSound (2)); }
    void VoiceJuce (benchmark::State& state) { RenderVoices<juce::Synthesiser, juce::SamplerVoice> (state, JuceSound()); }

    /** Repeats a case and reports its fastest repetition: on a shared machine the
        slow ones measure the neighbours, and where the sample data happens to lie. */
    void FastestOfRepetitions (benchmark::internal::Benchmark* benchmark)
    {
        benchmark->Repetitions (5)
            ->ReportAggregatesOnly (true)
            ->ComputeStatistics ("fastest", [] (const std::vector<double>& times) { return *std::min_element (times.begin(), times.end()); });
    }

    void VoiceArguments (benchmark::internal::Benchmark* benchmark)
    {
        for (const auto voices : { 1, 16, 128 })
            for (const auto block : { 64, 512 })
                benchmark->Args ({ voices, block });

        FastestOfRepetitions (benchmark);
    }

    BENCHMARK (VoiceJuce)->Apply (VoiceArguments);
    BENCHMARK (VoiceLog)->Apply (VoiceArguments);
    BENCHMARK (VoiceReciprocal)->Apply (VoiceArguments);
    BENCHMARK (VoiceAtan)->Apply (VoiceArguments);

    //==============================================================================
    template <typename Voice>
    void NoteOn (benchmark::State& state, juce::SynthesiserSound::Ptr sound)
    {
        juce::Synthesiser synth;
        synth.addVoice (new Voice());
        synth.addSound (sound);
        synth.setCurrentPlaybackSampleRate (sampleRate);

        for (auto _ : state)
        {
            synth.noteOn (1, 64, 0.8f);
            synth.allNotesOff (0, false);
        }
    }

    void NoteOnLog (benchmark::State& state)  { NoteOn<juce::SamplerVoiceLog> (state, OurSound (0)); }
    void NoteOnJuce (benchmark::State& state) { NoteOn<juce::SamplerVoice> (state, JuceSound()); }
    BENCHMARK (NoteOnJuce)->Apply (FastestOfRepetitions);
    BENCHMARK (NoteOnLog)->Apply (FastestOfRepetitions);

    /** A note-on while all 128 voices sound, so that it steals one. */
    void NoteOnStealing (benchmark::State& state)
    {
        juce::Synthesiser synth;
        for (int i = 0; i < 128; ++i)
            synth.addVoice (new juce::SamplerVoiceLog());
        synth.addSound (OurSound (0));
        synth.setCurrentPlaybackSampleRate (sampleRate);

        for (int note = 0; note < 128; ++note)
            synth.noteOn (1, note, 0.8f);

        int note = 0;
        for (auto _ : state)
        {
            synth.noteOn (1, note, 0.8f);
            note = (note + 37) % 128;
        }
    }

    BENCHMARK (NoteOnStealing)->Apply (FastestOfRepetitions);

    //==============================================================================
    /** The texts a host asks for as it draws a lane or a list of parameters, along the
        knob: the volume's (a plain formatted number, the baseline) and the decay's in
        each curve (argument 0 "Log", 1 "1/x", 2 "Atan"), which the envelope works out. */
    void ParameterTexts (benchmark::State& state, const juce::AudioProcessorParameter& parameter)
    {
        auto value = 0.0f;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (parameter.getText (value, 100));
            value = value >= 1.0f ? 0.0f : value + 0.001f;
        }
    }

    void VolumeText (benchmark::State& state)
    {
        KorvaleZizozeVizuzuAudioProcessor processor;
        ParameterTexts (state, *processor.volumeParam);
    }

    void DecayText (benchmark::State& state)
    {
        KorvaleZizozeVizuzuAudioProcessor processor;
        processor.curveParam->setValueNotifyingHost ((float) state.range (0) / 9.0f);
        ParameterTexts (state, *processor.decayParam);
    }

    /** A decay time typed into the host, read in each curve. */
    void TypedDecay (benchmark::State& state)
    {
        KorvaleZizozeVizuzuAudioProcessor processor;
        processor.curveParam->setValueNotifyingHost ((float) state.range (0) / 9.0f);
        const juce::AudioProcessorParameter& decay = *processor.decayParam;

        for (auto _ : state)
            benchmark::DoNotOptimize (decay.getValueForText ("250 ms"));
    }

    BENCHMARK (VolumeText)->Apply (FastestOfRepetitions);
    BENCHMARK (DecayText)->DenseRange (0, 2)->Apply (FastestOfRepetitions);
    BENCHMARK (TypedDecay)->DenseRange (0, 2)->Apply (FastestOfRepetitions);

    //==============================================================================
    /** Files for the loading cases, written once per run into the temp folder. */
    juce::StringArray LoadingFiles (int count)
    {
        static const juce::File folder = []
        {
            auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvale-benchmarks");
            dir.createDirectory();

            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            auto reader = WavReader();
            juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

            for (const auto* name : { "tone.wav", "tone.flac" })
            {
                const auto file = dir.getChildFile (name);
                file.deleteFile();
                auto* format = formats.findFormatForFileExtension (file.getFileExtension());
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    format->createWriterFor (file.createOutputStream().release(), sampleRate, 2, 24, {}, 0));
                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            }

            return dir;
        }();

        juce::StringArray paths;
        for (int i = 0; i < count; ++i)
            paths.add (folder.getChildFile (i % 2 == 0 ? "tone.wav" : "tone.flac").getFullPathName());
        return paths;
    }

    void ReloadFiles (benchmark::State& state)
    {
        KorvaleZizozeVizuzuAudioProcessor processor;
        const auto paths = LoadingFiles ((int) state.range (0));
        processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, paths.joinIntoString ("\n"));

        for (auto _ : state)
            processor.ReloadFiles (true);

        size_t bytes = 0;
        for (int i = 0; i < processor.synth.getNumSounds(); ++i)
            if (auto* sound = dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (i).get()))
                bytes += (size_t) sound->sampleData->getNumChannels() * (size_t) sound->sampleData->getNumSamples() * sizeof (float);

        state.counters["bytes_per_sound"] = (double) bytes / (double) processor.synth.getNumSounds();
    }

    void DecodeWithJuceReader (benchmark::State& state)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto paths = LoadingFiles ((int) state.range (0));
        juce::AudioBuffer<float> audio;

        for (auto _ : state)
        {
            for (const auto& path : paths)
            {
                std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
                audio.setSize (2, (int) reader->lengthInSamples + 4, false, false, true);
                reader->read (&audio, 0, (int) reader->lengthInSamples + 4, 0, true, true);
            }
        }
    }

    // Wall time: a reload decodes on two threads.
    BENCHMARK (DecodeWithJuceReader)->Arg (1)->Arg (8)->UseRealTime()->Unit (benchmark::kMillisecond);
    BENCHMARK (ReloadFiles)->Arg (1)->Arg (8)->UseRealTime()->Unit (benchmark::kMillisecond);

    //==============================================================================
    void ProcessBlockWith128Voices (benchmark::State& state)
    {
        const auto blockSize = (int) state.range (0);
        KorvaleZizozeVizuzuAudioProcessor processor;
        processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, LoadingFiles (1)[0]);
        processor.sustainParam->setValueNotifyingHost (0.8f);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        for (int note = 0; note < 128; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        processor.processBlock (audio, midi);
        midi.clear();

        for (auto _ : state)
            processor.processBlock (audio, midi);

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    BENCHMARK (ProcessBlockWith128Voices)->Arg (64)->Arg (512);

    //==============================================================================
    /** A drum roll with the default settings: 8 notes a second on one key for 10 s
        (each held for 0.05 s) of the 10 s tone, in blocks of 512 samples. Case 1 is
        the processor as it ships, whose voices end once their envelope stays below
        -120 dB; case 0 gives it voices that ring on until the sample's end. Counts
        the voices sounding at each block's end, on average and at most. */
    void DrumRoll (benchmark::State& state)
    {
        constexpr int blockSize = 512;
        constexpr int notesPerSecond = 8;
        constexpr int heldSamples = (int) sampleRate / 20;
        constexpr int rollSamples = (int) sampleRate * 10;

        KorvaleZizozeVizuzuAudioProcessor processor;
        processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, LoadingFiles (1)[0]);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        if (state.range (0) == 0)
        {
            const auto voices = processor.synth.getNumVoices();
            processor.synth.clearVoices();

            for (int i = 0; i < voices; ++i)
                processor.synth.addVoice (new juce::SamplerVoiceLog (RandomDraws::Unseeded(), 0.0f));
        }

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        double voiceBlocks = 0.0;
        int mostVoices = 0;

        for (auto _ : state)
        {
            for (int start = 0; start < rollSamples; start += blockSize)
            {
                midi.clear();

                for (int i = start; i < start + blockSize; ++i)
                {
                    const auto sinceNote = i % ((int) sampleRate / notesPerSecond);

                    if (sinceNote == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), i - start);
                    else if (sinceNote == heldSamples)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 60), i - start);
                }

                processor.processBlock (audio, midi);

                int sounding = 0;
                for (int v = 0; v < processor.synth.getNumVoices(); ++v)
                    sounding += processor.synth.getVoice (v)->isVoiceActive() ? 1 : 0;

                voiceBlocks += sounding;
                mostVoices = std::max (mostVoices, sounding);
            }

            state.PauseTiming();
            processor.synth.allNotesOff (0, false);
            state.ResumeTiming();
        }

        const auto blocksPerRoll = (rollSamples + blockSize - 1) / blockSize;
        state.counters["voices"] = voiceBlocks / ((double) blocksPerRoll * (double) state.iterations());
        state.counters["most_voices"] = mostVoices;
    }

    BENCHMARK (DrumRoll)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Apply (FastestOfRepetitions);

    //==============================================================================
    constexpr int reloadedFiles = 8;

    /** A processor in real-time use playing 16 notes of 8 FLAC files (10 s, stereo). */
    struct PlayingProcessor
    {
        PlayingProcessor()
        {
            juce::StringArray paths;
            for (int i = 0; i < reloadedFiles; ++i)
                paths.add (LoadingFiles (2)[1]);

            processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, paths.joinIntoString ("\n"));
            processor.sustainParam->setValueNotifyingHost (0.8f);
            processor.setRateAndBufferSizeDetails (sampleRate, 512);
            processor.prepareToPlay (sampleRate, 512);

            for (int note = 40; note < 56; ++note)
                notes.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

            ServeReload();
        }

        /** One block; the notes start again every 4 s, before their samples end. */
        void Process()
        {
            processor.processBlock (audio, blocks++ % 400 == 0 ? notes : noMidi);
        }

        void WaitForTheSet() const
        {
            while (! processor.loader.HasSetReady())
                juce::Thread::sleep (1);
        }

        /** Blocks as a host plays them, until the requested set plays. */
        void ServeReload()
        {
            while (processor.IsReloadPending())
            {
                Process();
                juce::Thread::sleep (1);
            }
        }

        KorvaleZizozeVizuzuAudioProcessor processor;
        juce::AudioBuffer<float> audio { 2, 512 };
        juce::MidiBuffer notes, noMidi;
        int64_t blocks = 0;
    };

    /** The audio thread's time for one block: an ordinary one (0), the one that
        takes a reload request (1), and the one that swaps the new set in (2).
        Every case first goes through a whole reload, untimed, so that all three
        meet the caches as the decoding left them. */
    void BlockOfAReload (benchmark::State& state)
    {
        const auto kind = state.range (0);
        PlayingProcessor playing;

        for (auto _ : state)
        {
            state.PauseTiming();
            playing.processor.reloadRequested = true;
            playing.Process();
            playing.WaitForTheSet();

            if (kind != 2)
            {
                playing.ServeReload();
                playing.processor.reloadRequested = kind == 1;
            }
            state.ResumeTiming();

            playing.Process();
        }
    }

    // A fixed count: every iteration waits for a whole reload, untimed.
    BENCHMARK (BlockOfAReload)->DenseRange (0, 2)->Iterations (40)->Unit (benchmark::kMicrosecond)->Apply (FastestOfRepetitions);

    /** Wall time from a reload request until the new set plays, blocks running. */
    void RequestUntilPlaying (benchmark::State& state)
    {
        PlayingProcessor playing;

        for (auto _ : state)
        {
            playing.processor.reloadRequested = true;
            playing.ServeReload();
        }
    }

    /** The same files decoded one after another on one thread. */
    void DecodeOnOneThread (benchmark::State& state)
    {
        PlayingProcessor playing;
        const auto paths = juce::StringArray::fromLines (playing.processor.properties.Get (KorvaleZizozeVizuzuAudioProcessor::fileListKey));

        for (auto _ : state)
            for (int i = 0; i < paths.size(); ++i)
                benchmark::DoNotOptimize (playing.processor.LoadFile (paths[i], i, paths.size()));
    }

    /** The same files shared out between two plain threads, as the loader's two
        threads share them, with nothing else running: the floor of a load on this
        machine, where two cores decoding at once slow each other down. */
    void DecodeOnTwoThreads (benchmark::State& state)
    {
        PlayingProcessor playing;
        const auto paths = juce::StringArray::fromLines (playing.processor.properties.Get (KorvaleZizozeVizuzuAudioProcessor::fileListKey));
        std::vector<juce::SynthesiserSound::Ptr> sounds ((size_t) paths.size());

        for (auto _ : state)
        {
            std::atomic<int> next { 0 };
            const auto decode = [&]
            {
                for (auto i = next++; i < paths.size(); i = next++)
                    sounds[(size_t) i] = playing.processor.LoadFile (paths[i], i, paths.size());
            };

            std::thread helper (decode);
            decode();
            helper.join();

            // Freed outside the timing: their memory serves the next round, as a load's does.
            state.PauseTiming();
            std::fill (sounds.begin(), sounds.end(), nullptr);
            state.ResumeTiming();
        }
    }

    // The CPU time is the whole process's, every decoding thread's: beside the wall time it
    // shows how long a load waits for anything other than the decoding (fresh pages, say).
    BENCHMARK (DecodeOnOneThread)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond)->Apply (FastestOfRepetitions);
    BENCHMARK (DecodeOnTwoThreads)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond)->Apply (FastestOfRepetitions);
    BENCHMARK (RequestUntilPlaying)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond)->Apply (FastestOfRepetitions);

    //==============================================================================
    /** A saved state whose file list makes it the given number of mebibytes. */
    juce::MemoryBlock StateOfSize (int mebibytes)
    {
        juce::StringArray lines;
        for (size_t bytes = 0; bytes < ((size_t) mebibytes << 20);)
        {
            lines.add ("/home/user/samples/library/folder " + juce::String (lines.size() % 100) + "/take "
                       + juce::String (lines.size()) + " of the long session.wav");
            bytes += (size_t) lines[lines.size() - 1].length() + 5; // and the line feed's "&#10;"
        }

        KorvaleZizozeVizuzuAudioProcessor processor;
        processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, lines.joinIntoString ("\n"));
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void RestoreState (benchmark::State& state)
    {
        const auto block = StateOfSize ((int) state.range (0));
        KorvaleZizozeVizuzuAudioProcessor processor;

        for (auto _ : state)
            processor.setStateInformation (block.getData(), (int) block.getSize());

        state.SetBytesProcessed (state.iterations() * (int64_t) block.getSize());
    }

    BENCHMARK (RestoreState)->Arg (1)->Arg (4)->Arg (16)->Unit (benchmark::kMillisecond);

    //==============================================================================
    /** Distinct sample files of 10 s stereo at 48 kHz, 24-bit FLAC of a tone over noise
        (which compresses about as music does), written once per run. */
    juce::StringArray DistinctFiles (int count)
    {
        const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvale-benchmarks");
        dir.createDirectory();
        juce::FlacAudioFormat flac;
        juce::StringArray paths;

        for (int i = 0; i < count; ++i)
        {
            const auto file = dir.getChildFile ("kept-" + juce::String (i) + ".flac");
            paths.add (file.getFullPathName());

            if (file.existsAsFile())
                continue;

            juce::Random random (i);
            juce::AudioBuffer<float> audio (2, (int) sampleRate * 10);
            for (int channel = 0; channel < 2; ++channel)
                for (int n = 0; n < audio.getNumSamples(); ++n)
                    audio.setSample (channel, n, 0.4f * (float) std::sin (0.01 * (i + 1) * n) + 0.05f * (random.nextFloat() - 0.5f));

            std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        return paths;
    }

    /** A processor in real-time use that keeps the samples of a set of distinct files. */
    struct KeepingProcessor : PlayingProcessor
    {
        explicit KeepingProcessor (int count)
        {
            processor.SetKeepingSamples (true);
            processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, DistinctFiles (count).joinIntoString ("\n"));
            ServeReload();
            processor.getStateInformation (state);
        }

        juce::MemoryBlock state;
    };

    /** A host saving a state that keeps this many files: the audio is only copied. */
    void SaveKeptState (benchmark::State& state)
    {
        KeepingProcessor keeping ((int) state.range (0));

        for (auto _ : state)
        {
            juce::MemoryBlock saved;
            keeping.processor.getStateInformation (saved);
            benchmark::DoNotOptimize (saved.getData());
        }

        state.SetBytesProcessed (state.iterations() * (int64_t) keeping.state.getSize());
        state.counters["state_bytes"] = (double) keeping.state.getSize();
    }

    /** The baseline: a new block of the same size, and the same bytes copied into it. */
    void CopyKeptState (benchmark::State& state)
    {
        KeepingProcessor keeping ((int) state.range (0));

        for (auto _ : state)
        {
            juce::MemoryBlock copy (keeping.state.getData(), keeping.state.getSize());
            benchmark::DoNotOptimize (copy.getData());
        }

        state.SetBytesProcessed (state.iterations() * (int64_t) keeping.state.getSize());
    }

    /** Wall time from the restore of a state that keeps this many files into a running
        instance (playing a set without them) until its sounds play. */
    void RestoreKeptUntilPlaying (benchmark::State& state)
    {
        KeepingProcessor keeping ((int) state.range (0));
        juce::MemoryBlock other;
        {
            KorvaleZizozeVizuzuAudioProcessor elsewhere;
            elsewhere.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, LoadingFiles (1)[0]);
            elsewhere.getStateInformation (other);
        }

        for (auto _ : state)
        {
            state.PauseTiming();
            keeping.processor.setStateInformation (other.getData(), (int) other.getSize());
            keeping.ServeReload();
            state.ResumeTiming();

            keeping.processor.setStateInformation (keeping.state.getData(), (int) keeping.state.getSize());
            keeping.ServeReload();
        }
    }

    /** The same files decoded from disk one after another on one thread. */
    void DecodeKeptFilesOnOneThread (benchmark::State& state)
    {
        KorvaleZizozeVizuzuAudioProcessor processor;
        const auto paths = DistinctFiles ((int) state.range (0));

        for (auto _ : state)
            for (int i = 0; i < paths.size(); ++i)
                benchmark::DoNotOptimize (processor.LoadFile (paths[i], i, paths.size()));
    }

    BENCHMARK (SaveKeptState)->Arg (8)->Arg (32)->Unit (benchmark::kMillisecond)->Apply (FastestOfRepetitions);
    BENCHMARK (CopyKeptState)->Arg (8)->Arg (32)->Unit (benchmark::kMillisecond)->Apply (FastestOfRepetitions);
    BENCHMARK (RestoreKeptUntilPlaying)->Arg (8)->Arg (32)->UseRealTime()->Iterations (5)->Unit (benchmark::kMillisecond)->Apply (FastestOfRepetitions);
    BENCHMARK (DecodeKeptFilesOnOneThread)->Arg (8)->UseRealTime()->Unit (benchmark::kMillisecond)->Apply (FastestOfRepetitions);


    //==============================================================================
    /** A dense piece: a chord of 16 notes every quarter second for 2 s, each held 2 s,
        so that 128 voices sound at its peak, then one more second of the same. */
    MidiScore DensePiece()
    {
        constexpr int chords = 12;
        constexpr int notesPerChord = 16;
        const auto framesBetweenChords = (juce::int64) (0.25 * sampleRate);
        const auto heldFrames = (juce::int64) (2.0 * sampleRate);
        std::vector<MidiScore::Event> events;

        for (int chord = 0; chord < chords; ++chord)
        {
            for (int i = 0; i < notesPerChord; ++i)
            {
                const auto note = 36 + (chord * 5 + i * 3) % 60;
                events.push_back ({ chord * framesBetweenChords, juce::MidiMessage::noteOn (1, note, (juce::uint8) (40 + 5 * i)) });
                events.push_back ({ chord * framesBetweenChords + heldFrames, juce::MidiMessage::noteOff (1, note) });
            }
        }

        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.frame < b.frame; });
        return { events };
    }

    constexpr int denseBlockSize = 512;

    /** A processor ready to render the dense piece offline, its sample loaded. */
    std::unique_ptr<KorvaleZizozeVizuzuAudioProcessor> DensePlayer()
    {
        auto processor = std::make_unique<KorvaleZizozeVizuzuAudioProcessor>();
        processor->properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, LoadingFiles (1)[0]);
        processor->sustainParam->setValueNotifyingHost (0.8f);
        processor->rndDecayParam->setValueNotifyingHost (0.0f); // the same length every time
        OfflineRender::Prepare (*processor, { sampleRate, denseBlockSize });
        return processor;
    }

    void DensePieceThroughRenderer (benchmark::State& state)
    {
        const auto score = DensePiece();
        juce::int64 frames = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            auto processor = DensePlayer();
            state.ResumeTiming();

            const auto result = OfflineRender::Play (*processor, score, { sampleRate, denseBlockSize },
                                                     [] (const juce::AudioBuffer<float>& audio, int) { benchmark::DoNotOptimize (audio.getReadPointer (0)); return true; });
            frames = result->frames;
        }

        state.counters["audio_seconds"] = (double) frames / sampleRate;
    }

    /** The plug-in's own offline rendering of the same piece, as a host's bounce drives it. */
    void DensePieceThroughProcessor (benchmark::State& state)
    {
        const auto score = DensePiece();
        juce::MidiBuffer allEvents;
        for (const auto& event : score.events)
            allEvents.addEvent (event.message, (int) event.frame);

        // As long as the renderer plays it.
        const auto length = [&score]
        {
            auto processor = DensePlayer();
            return (int) OfflineRender::Play (*processor, score, { sampleRate, denseBlockSize }, [] (const auto&, int) { return true; })->frames;
        }();

        for (auto _ : state)
        {
            state.PauseTiming();
            auto processor = DensePlayer();
            juce::AudioBuffer<float> block (2, denseBlockSize);
            juce::MidiBuffer midi;
            state.ResumeTiming();

            for (int start = 0; start < length; start += denseBlockSize)
            {
                midi.clear();
                midi.addEvents (allEvents, start, denseBlockSize, -start);
                processor->processBlock (block, midi);
                benchmark::DoNotOptimize (block.getReadPointer (0));
            }
        }

        state.counters["audio_seconds"] = (double) length / sampleRate;
    }

    BENCHMARK (DensePieceThroughRenderer)->Unit (benchmark::kMillisecond)->Apply (FastestOfRepetitions);
    BENCHMARK (DensePieceThroughProcessor)->Unit (benchmark::kMillisecond)->Apply (FastestOfRepetitions);

    //==============================================================================
    /** Prints the console output, then the ratios of each of our voice cases to JUCE's. */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            // CPU time: the ratios then hold on a machine busy with other work too.
            // A repeated case counts with its fastest repetition, under its plain name.
            for (const auto& run : runs)
            {
                if (run.run_type == Run::RT_Iteration || run.aggregate_name == "fastest")
                {
                    // A case that asks for real time (waiting for other threads) counts with it.
                    const auto& name = run.run_name;
                    const auto realTime = ! name.time_type.empty();
                    timePerIteration.emplace (name.function_name + (name.args.empty() ? "" : "/" + name.args)
                                                  + (realTime ? "/" + name.time_type : ""),
                                              realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime());

                    if (realTime)
                        wallPerCpuTime.emplace (name.function_name, run.GetAdjustedRealTime() / run.GetAdjustedCPUTime());
                    if (name.function_name == "DensePieceThroughRenderer" && run.counters.count ("audio_seconds") > 0)
                        denseSeconds = run.counters.at ("audio_seconds");
                }
            }
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            auto& out = GetOutputStream();
            out << "\nRatios against JUCE's SamplerVoice (time per voice-sample, ours / JUCE; below 1 is faster),"
                << " our kernels running on " << juce::sampler_kernels::InstructionSetName() << ":\n";

            for (const auto* mode : { "VoiceLog", "VoiceReciprocal", "VoiceAtan" })
            {
                for (const auto& [name, time] : timePerIteration)
                {
                    if (name.rfind (std::string (mode) + "/", 0) != 0)
                        continue;

                    const auto arguments = name.substr (std::string (mode).size());
                    const auto baseline = timePerIteration.find ("VoiceJuce" + arguments);

                    // The arguments are "/voices/block"; each iteration renders every voice through renderedSamples.
                    const auto voiceSamples = std::stod (arguments.substr (1)) * renderedSamples;

                    if (baseline != timePerIteration.end())
                        out << "  " << mode << arguments << " (voices/block): " << time / baseline->second
                            << " (" << time / voiceSamples << " ns per voice-sample, JUCE " << baseline->second / voiceSamples << ")\n";
                }
            }

            const auto printRatio = [this, &out] (const char* label, const std::string& ours, const std::string& theirs)
            {
                if (timePerIteration.count (ours) > 0 && timePerIteration.count (theirs) > 0)
                    out << "  " << label << ": " << timePerIteration.at (ours) / timePerIteration.at (theirs) << "\n";
            };

            printRatio ("Note-on", "NoteOnLog", "NoteOnJuce");
            printRatio ("Drum roll, voices ending when silent against voices ringing on (CPU)", "DrumRoll/1", "DrumRoll/0");
            printRatio ("Note-on stealing one of 128 sounding voices against a note-on to a free voice", "NoteOnStealing", "NoteOnLog");
            printRatio ("Reload of 1 file against JUCE's reader alone (wall time)", "ReloadFiles/1/real_time", "DecodeWithJuceReader/1/real_time");
            printRatio ("Reload of 8 files against JUCE's reader alone (wall time)", "ReloadFiles/8/real_time", "DecodeWithJuceReader/8/real_time");
            printRatio ("Block taking a reload request against an ordinary block (audio thread)", "BlockOfAReload/1", "BlockOfAReload/0");
            printRatio ("Block swapping the new set in against an ordinary block (audio thread)", "BlockOfAReload/2", "BlockOfAReload/0");
            printRatio ("Request until the new set plays against decoding on one thread (wall time)",
                        "RequestUntilPlaying/process_time/real_time", "DecodeOnOneThread/process_time/real_time");

            printRatio ("Two plain threads decoding the same files against one thread (wall time, the floor of the above)",
                        "DecodeOnTwoThreads/process_time/real_time", "DecodeOnOneThread/process_time/real_time");

            for (const auto* name : { "DecodeOnOneThread", "DecodeOnTwoThreads", "RequestUntilPlaying" })
                if (wallPerCpuTime.count (name) > 0)
                    out << "  " << name << ", wall time against the process's CPU time: " << wallPerCpuTime.at (name) << "\n";
            printRatio ("Dense piece (128 voices at its peak) through the renderer against the plug-in's own offline rendering",
                        "DensePieceThroughRenderer", "DensePieceThroughProcessor");

            if (timePerIteration.count ("DensePieceThroughRenderer") > 0)
                out << "  Dense piece through the renderer, speed against real time: "
                    << denseSeconds / (timePerIteration.at ("DensePieceThroughRenderer") / 1000.0) << "x\n";

            printRatio ("Save of a state keeping 8 files against copying its bytes", "SaveKeptState/8", "CopyKeptState/8");
            printRatio ("Save of a state keeping 32 files against copying its bytes", "SaveKeptState/32", "CopyKeptState/32");
            printRatio ("Save of 32 kept files against 8 (linear: 4)", "SaveKeptState/32", "SaveKeptState/8");
            printRatio ("Restore keeping 8 files until playing against decoding them from disk on one thread (wall time)",
                        "RestoreKeptUntilPlaying/8/real_time", "DecodeKeptFilesOnOneThread/8/real_time");
            printRatio ("Restore of 32 kept files until playing against 8 (linear: 4)",
                        "RestoreKeptUntilPlaying/32/real_time", "RestoreKeptUntilPlaying/8/real_time");

            // Linear restore: the time per MiB stays the same from 1 to 16 MiB.
            out << "\nRestore time per MiB of state (ms), against the 1 MiB state's:\n";
            for (const auto mebibytes : { 1, 4, 16 })
            {
                const auto name = "RestoreState/" + std::to_string (mebibytes);
                if (timePerIteration.count (name) > 0 && timePerIteration.count ("RestoreState/1") > 0)
                    out << "  " << mebibytes << " MiB: " << timePerIteration.at (name) / mebibytes << " ms per MiB, ratio "
                        << timePerIteration.at (name) / mebibytes / timePerIteration.at ("RestoreState/1") << "\n";
            }
        }

    private:
        std::map<std::string, double> timePerIteration, wallPerCpuTime;
        double denseSeconds = 0.0; // the length of the dense piece's render
    };
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
