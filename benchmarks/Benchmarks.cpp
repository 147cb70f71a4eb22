// Speed of the sample engine against JUCE's own sampler, measured in one run.
//
// Every case renders the same decoded sample at 48 kHz. Times per voice-sample
// are reported as ratios against JUCE's SamplerVoice measured in the same run,
// so they stay comparable from one machine to the next. The loading cases are
// reported against an ordinary block, and against decoding on one thread.
#include "editor/WaveThumbnail.h"
#include "engine/processor/PluginProcessor.h"
#include "engine/samples/SampleList.h"
#include "engine/voice/SamplerKernels.h"
#include "engine/voice/SamplerLog.h"
#include "render/OfflineRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include <unistd.h>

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
    template <typename Synthesiser, typename Voice>
    void NoteOn (benchmark::State& state, juce::SynthesiserSound::Ptr sound)
    {
        Synthesiser synth;
        synth.addVoice (new Voice());
        synth.addSound (sound);
        synth.setCurrentPlaybackSampleRate (sampleRate);

        for (auto _ : state)
        {
            synth.noteOn (1, 64, 0.8f);
            synth.allNotesOff (0, false);
        }
    }

    void NoteOnLog (benchmark::State& state)  { NoteOn<SampleSynthesiser, juce::SamplerVoiceLog> (state, OurSound (0)); }
    void NoteOnJuce (benchmark::State& state) { NoteOn<juce::Synthesiser, juce::SamplerVoice> (state, JuceSound()); }
    BENCHMARK (NoteOnJuce)->Apply (FastestOfRepetitions);
    BENCHMARK (NoteOnLog)->Apply (FastestOfRepetitions);

    /** A synthesiser of 128 voices, as the processor's, playing the benchmark's sound. */
    void AddVoicesAndSound (SampleSynthesiser& synth)
    {
        for (int i = 0; i < 128; ++i)
            synth.addVoice (new juce::SamplerVoiceLog());
        synth.addSound (OurSound (0));
        synth.setCurrentPlaybackSampleRate (sampleRate);
    }

    /** A note-on to the one free voice of 128, the others holding their notes, and its note-off:
        the free voice is the last one a walk over the voices meets. The baseline of a steal in
        a synthesiser of 128 voices, which walks its voices at every note event. */
    void NoteOnFreeAmongSounding (benchmark::State& state)
    {
        SampleSynthesiser synth;
        AddVoicesAndSound (synth);

        for (int note = 0; note < 127; ++note)
            synth.noteOn (1, note, 0.8f);

        for (auto _ : state)
        {
            synth.noteOn (1, 127, 0.8f);
            synth.noteOff (1, 127, 0.0f, false);
        }
    }

    /** A note-on while all 128 voices hold a note each, so that it steals the voice of its own note. */
    void NoteOnStealing (benchmark::State& state)
    {
        SampleSynthesiser synth;
        AddVoicesAndSound (synth);

        for (int note = 0; note < 128; ++note)
            synth.noteOn (1, note, 0.8f);

        int note = 0;
        for (auto _ : state)
        {
            synth.noteOn (1, note, 0.8f);
            note = (note + 37) % 128;
        }
    }

    /** A note-on of a note that no voice plays while all 128 voices sound, 64 released notes
        on two channels: it steals the oldest. Each iteration times 64 such note-ons, after
        the voices are filled again untimed (with 128 voices and 128 notes, steals soon find
        their own note sounding). */
    void NoteOnStealingTheOldest (benchmark::State& state)
    {
        constexpr int noteOnsTimed = 64;
        SampleSynthesiser synth;
        AddVoicesAndSound (synth);

        for (auto _ : state)
        {
            state.PauseTiming();
            synth.allNotesOff (0, false);

            for (int i = 0; i < 128; ++i)
            {
                synth.noteOn (1 + i / 64, i % 64, 0.8f);
                synth.noteOff (1 + i / 64, i % 64, 0.0f, true);
            }

            state.ResumeTiming();

            for (int note = 64; note < 64 + noteOnsTimed; ++note)
                synth.noteOn (1, note, 0.8f);
        }

        state.counters["note_ons"] = noteOnsTimed;
    }

    BENCHMARK (NoteOnFreeAmongSounding)->Apply (FastestOfRepetitions);
    BENCHMARK (NoteOnStealing)->Apply (FastestOfRepetitions);
    BENCHMARK (NoteOnStealingTheOldest)->Apply (FastestOfRepetitions);

    /** A tenth of a second of stereo tone: sets of many files without hundreds of megabytes. */
    juce::SynthesiserSound::Ptr ShortSound (const juce::BigInteger& notes, int rootNote)
    {
        static const juce::MemoryBlock wav = []
        {
            juce::MemoryBlock block;
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate, 2, 24, {}, 0));
            juce::AudioBuffer<float> audio (2, (int) sampleRate / 10);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                for (int channel = 0; channel < 2; ++channel)
                    audio.setSample (channel, i, 0.5f * (float) std::sin (0.05 * i));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            return block;
        }();

        juce::WavAudioFormat format;
        const std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
        auto* sound = new juce::SamplerSoundLog ("tone", *reader, notes, rootNote, 0.1, 0.1, 10.0);
        sound->envelopeRate = (float) sampleRate;
        sound->envelopeParameters = envelopeTimes;
        sound->randomOther = 0.25f;
        return sound;
    }

    /** A note-on among 64 files, in each way they meet the keys (spread, turn, random,
        velocity): the choice of the file against a spread note-on. */
    void NoteOnAmong64Files (benchmark::State& state)
    {
        constexpr int numFiles = 64;
        const auto way = (KeyMode) state.range (0);

        SampleSynthesiser synth;
        synth.addVoice (new juce::SamplerVoiceLog());
        SoundSet sounds;
        for (int i = 0; i < numFiles; ++i)
            sounds.add (ShortSound (sample_list::NotesOfLine (i, numFiles, way), sample_list::RootNoteOfLine (i, numFiles, way)));
        synth.ReplaceSounds (sounds, way);
        synth.setCurrentPlaybackSampleRate (sampleRate);

        // A key the last of the spread files plays: spread searches the whole set too.
        for (auto _ : state)
        {
            synth.noteOn (1, numFiles - 1, 0.8f);
            synth.allNotesOff (0, false);
        }
    }

    BENCHMARK (NoteOnAmong64Files)->DenseRange (0, 3)->Apply (FastestOfRepetitions);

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
    /** The memory the process holds now, from the kernel's count of its resident pages. */
    double ResidentMebibytes()
    {
        long pages = 0, resident = 0;
        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose (statm);
        }

        return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
    }

    /** 400 different sample files, written once per run: every format the plug-in reads and
        can write, mono and stereo, four sample rates, from 100 frames to 2 s. */
    juce::StringArray VariedFiles()
    {
        static const juce::StringArray paths = []
        {
            const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvale-benchmarks-varied");
            dir.deleteRecursively();
            dir.createDirectory();

            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            const char* extensions[] { ".wav", ".aiff", ".flac", ".ogg" };
            const double rates[] { 22050.0, 44100.0, 48000.0, 96000.0 };
            juce::StringArray written;

            for (int i = 0; i < 400; ++i)
            {
                const auto rate = rates[(i / 4) % 4];
                const auto channels = 1 + (i / 16) % 2;
                const auto frames = 100 + (i * 7919) % (int) (2 * rate);
                juce::AudioBuffer<float> audio (channels, frames);

                for (int channel = 0; channel < channels; ++channel)
                    for (int f = 0; f < frames; ++f)
                        audio.setSample (channel, f, 0.3f * (float) std::sin (0.01 * (i + 1) * f));

                const auto file = dir.getChildFile ("take " + juce::String (i) + extensions[i % 4]);
                auto* format = formats.findFormatForFileExtension (file.getFileExtension());
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    format->createWriterFor (file.createOutputStream().release(), rate, (unsigned int) channels, 16, {}, 0));
                writer->writeFromAudioSampleBuffer (audio, 0, frames);
                written.add (file.getFullPathName());
            }

            return written;
        }();

        return paths;
    }

    /** A long session: the 400 files loaded one after another, 25 times over (10,000 loads),
        each played a few blocks, as the sample-file fuzzer does. The process's memory after
        the first passes and after the last: it must stay within 250 MiB and stop growing
        (the kept memory of replaced sounds fills up within the first two passes). */
    void LoadsOfVariedFiles (benchmark::State& state)
    {
        const auto paths = VariedFiles();
        KorvaleZizozeVizuzuAudioProcessor processor;
        processor.setNonRealtime (true);
        processor.prepareToPlay (sampleRate, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        double afterPass[2] {};

        for (auto _ : state)
        {
            for (int pass = 0; pass < 25; ++pass)
            {
                for (const auto& path : paths)
                {
                    processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, path);
                    processor.reloadRequested = true;

                    juce::MidiBuffer midi;
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 0.3f), 10);

                    for (int block = 0; block < 4; ++block)
                    {
                        processor.processBlock (buffer, midi);
                        midi.clear();
                    }

                    processor.synth.allNotesOff (0, false);
                }

                if (pass < 2)
                    afterPass[pass] = ResidentMebibytes();
            }
        }

        const auto atTheEnd = ResidentMebibytes();
        state.counters["loads"] = 25.0 * paths.size();
        state.counters["MiB_after_pass_1"] = afterPass[0];
        state.counters["MiB_after_pass_2"] = afterPass[1];
        state.counters["MiB_at_the_end"] = atTheEnd;
        state.counters["end_against_pass_1"] = atTheEnd / afterPass[0];
    }

    BENCHMARK (LoadsOfVariedFiles)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);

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
    /** Painting the strip on the message thread. Case 0, the baseline: the strip of an
        empty set (its invitation and an empty key map). Case 1: 64 files of one second,
        each line with its waveform, the key map and a held 16-note chord lit, as every
        paint draws them while the set stays. Case 2: the same at its worst moment, the
        paint after the set or the size changed, which draws the lines and waveforms
        again. Case 3: the envelope while a knob turns, its traces made again before
        every paint. */
    juce::StringArray SixtyFourShortFiles()
    {
        static const juce::StringArray paths = []
        {
            const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvale-benchmarks-strip");
            dir.createDirectory();
            juce::WavAudioFormat format;
            juce::AudioBuffer<float> audio (2, (int) sampleRate);
            juce::StringArray written;

            for (int file = 0; file < 64; ++file)
            {
                // Each file a decaying tone of its own pitch, so the waveforms differ.
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    for (int channel = 0; channel < 2; ++channel)
                        audio.setSample (channel, i, 0.8f * std::exp (-4.0f * (float) i / (float) sampleRate) * (float) std::sin ((0.01 + 0.002 * file) * i + channel));

                const auto path = dir.getChildFile ("hit-" + juce::String (file).paddedLeft ('0', 2) + ".wav");
                path.deleteFile();
                std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (path.createOutputStream().release(), sampleRate, 2, 16, {}, 0));
                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
                written.add (path.getFullPathName());
            }

            return written;
        }();

        return paths;
    }

    void PaintStrip (benchmark::State& state)
    {
        const auto scenario = (int) state.range (0);
        KorvaleZizozeVizuzuAudioProcessor processor;
        processor.sustainParam->setValueNotifyingHost (1.0f);

        if (scenario > 0)
            processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, SixtyFourShortFiles().joinIntoString ("\n"));

        processor.setRateAndBufferSizeDetails (sampleRate, 512);
        processor.prepareToPlay (sampleRate, 512);

        WaveThumbnail strip (processor);
        strip.setBounds (0, 0, 375, 100);
        strip.isEnvelopeControlTouched = [scenario] { return scenario == 3; };

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer chord;

        for (int note = 40; note < 56; ++note)
            chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

        processor.processBlock (audio, chord);
        strip.Update();

        juce::Image image (juce::Image::ARGB, 375, 100, true);
        auto turns = 0;

        for (auto _ : state)
        {
            // A width not met within the last 128 paints: JUCE keeps that many text layouts,
            // and a new set's text is laid out anew.
            if (scenario == 2)
                strip.setBounds (0, 0, 375 - (++turns % 160), 100);

            if (scenario == 3)
            {
                processor.releaseParam->setValueNotifyingHost (0.3f + 0.1f * (float) (++turns % 2));
                strip.Update();
            }

            image.clear (image.getBounds());
            juce::Graphics g (image);
            strip.paint (g);
        }

        state.counters["sounds"] = (double) strip.Sounds().getSounds().size();
        state.counters["lit_keys"] = [&strip]
        {
            auto lit = 0;
            for (int key = 0; key < 128; ++key)
                lit += strip.IsKeyLit (key) ? 1 : 0;
            return (double) lit;
        }();
    }

    BENCHMARK (PaintStrip)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond)->Apply (FastestOfRepetitions);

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
                    // A case that times several note-ons an iteration counts per note-on.
                    const auto perIteration = run.counters.count ("note_ons") > 0 ? (double) run.counters.at ("note_ons") : 1.0;
                    timePerIteration.emplace (name.function_name + (name.args.empty() ? "" : "/" + name.args)
                                                  + (realTime ? "/" + name.time_type : ""),
                                              (realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) / perIteration);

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
            printRatio ("Note-on to the last free voice of 128 against a note-on to a free voice", "NoteOnFreeAmongSounding", "NoteOnLog");
            printRatio ("Note-on stealing the voice of its own note, all 128 held, against a note-on to a free voice", "NoteOnStealing", "NoteOnLog");
            printRatio ("Note-on stealing the oldest of 128 sounding voices against a note-on to a free voice", "NoteOnStealingTheOldest", "NoteOnLog");
            printRatio ("Note-on stealing the voice of its own note against a note-on to the last free voice of 128", "NoteOnStealing", "NoteOnFreeAmongSounding");
            printRatio ("Note-on stealing the oldest of 128 against a note-on to the last free voice of 128", "NoteOnStealingTheOldest", "NoteOnFreeAmongSounding");
            printRatio ("Note-on among 64 files in turn against spread over the keys", "NoteOnAmong64Files/1", "NoteOnAmong64Files/0");
            printRatio ("Note-on among 64 files at random against spread over the keys", "NoteOnAmong64Files/2", "NoteOnAmong64Files/0");
            printRatio ("Note-on among 64 files by velocity against spread over the keys", "NoteOnAmong64Files/3", "NoteOnAmong64Files/0");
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

            printRatio ("Painting the strip: 64 files, waveforms, key map and a 16-note chord, against the empty strip", "PaintStrip/1", "PaintStrip/0");
            printRatio ("Painting the strip right after its set or size changed, against the empty strip", "PaintStrip/2", "PaintStrip/0");
            printRatio ("Painting the envelope while a knob turns, against the empty strip", "PaintStrip/3", "PaintStrip/0");

            for (const auto* name : { "PaintStrip/0", "PaintStrip/1", "PaintStrip/2", "PaintStrip/3" })
                if (timePerIteration.count (name) > 0)
                    out << "  " << name << ": " << timePerIteration.at (name) / 1000.0 << " ms per paint (goal for 1 to 3: at most 2 ms)\n";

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
