#include "TestSupport.h"

#include "engine/samples/SampleList.h"
#include "editor/StripSounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace testing_support;

namespace
{
    /** Runs a body repeatedly on its own thread until told to stop. */
    class Worker
    {
    public:
        template <typename Body>
        explicit Worker (Body body)
            : thread ([this, body]() mutable {
                  for (int round = 0; ! stopRequested; ++round)
                      body (round);
              })
        {
        }

        ~Worker() { Stop(); }

        void Stop()
        {
            stopRequested = true;

            if (thread.joinable())
                thread.join();
        }

    private:
        std::atomic<bool> stopRequested { false };
        std::thread thread;
    };

    juce::MidiBuffer DenseMidi (int round)
    {
        juce::MidiBuffer midi;

        // Chords, fast repeats and note-offs; over a few blocks far more than 128 notes sound.
        for (int i = 0; i < 12; ++i)
        {
            const auto note = (round * 5 + i * 11) % 128;
            midi.addEvent (juce::MidiMessage::noteOn (1 + i % 4, note, 0.1f + 0.07f * (float) i), i * 40);

            if (i % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOff (1 + i % 4, (note + 7) % 128), i * 40 + 3);
        }

        return midi;
    }
} // namespace

TEST (ConcurrencyStress, EveryThreadAtOnceAndTheLastDropPlays)
{
    TemporaryFolder folder;
    juce::StringArray files;
    for (int i = 0; i < 4; ++i)
        files.add (WriteTone (folder.file ("tone" + juce::String (i) + ".wav"), { 48000.0, 1 + i % 2, 0.2, 220.0 * (i + 1), 0.5f })
                       .getFullPathName());

    const juce::StringArray lists[] {
        { files[0] },
        { files[1], files[2] },
        { files[3], files[0], files[2] },
    };

    KorvaleZizozeVizuzuAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    std::mutex listWriters; // orders the drops and restores, so the test knows the last list
    juce::String lastList;

    const auto drop = [&] (const juce::StringArray& list)
    {
        const std::lock_guard<std::mutex> guard (listWriters);
        lastList = list.joinIntoString ("\n");
        processor.properties.Set ("filenames", lastList);
        processor.reloadRequested = true;
    };

    std::atomic<int64_t> blocks { 0 };
    Worker audio ([&] (int round)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        auto midi = DenseMidi (round);
        processor.processBlock (buffer, midi);
        ++blocks;
    });

    Worker drops ([&] (int round)
    {
        drop (lists[round % 3]);
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    });

    Worker knobs ([&] (int round)
    {
        auto* parameter = processor.getParameters()[round % 14];
        parameter->setValueNotifyingHost ((float) (round % 100) / 99.0f);
        processor.updateADSR();
    });

    Worker states ([&] (int)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        const std::lock_guard<std::mutex> guard (listWriters);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        lastList = processor.properties.Get ("filenames");
    });

    Worker programs ([&] (int round)
    {
        processor.setCurrentProgram (round);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    });

    // The way the files meet the keys, changed from the window while notes play.
    Worker ways ([&] (int round)
    {
        processor.SetKeyMode ((KeyMode) (round % 4));
        std::this_thread::sleep_for (std::chrono::milliseconds (4));
    });

    Worker preparation ([&] (int round)
    {
        const double rates[] { 44100.0, 48000.0, 96000.0 };
        processor.prepareToPlay (rates[round % 3], 512);
        std::this_thread::sleep_for (std::chrono::milliseconds (7));
    });

    // A window that follows the set and the sounding notes, as the strip does 30 times a second.
    processor.soundingNotes.Watch (true);
    StripSounds shownSounds;
    std::atomic<int64_t> changesRead { 0 };
    Worker window ([&] (int)
    {
        SoundingNotes::Change changes[64];
        changesRead += processor.soundingNotes.Read (changes, 64);
        shownSounds.Follow (processor.synth, processor.properties.Get ("filenames"));
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    });

    std::this_thread::sleep_for (std::chrono::seconds (3));

    window.Stop();
    states.Stop();
    programs.Stop();
    ways.Stop();
    preparation.Stop();
    knobs.Stop();
    drops.Stop();
    drop (lists[1]);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    audio.Stop();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (changesRead.load(), 0);

    // Whatever was still pending is served by the next blocks.
    ASSERT_TRUE (FinishReload (processor));

    EXPECT_EQ (lastList, lists[1].joinIntoString ("\n"));
    ASSERT_EQ (processor.synth.getNumSounds(), 2);

    // The sounds in place meet the keys in the way they were loaded in, the last one chosen.
    EXPECT_EQ (processor.synth.GetKeyMode(), processor.GetKeyMode());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (i).get())->midiRootNote,
                   sample_list::RootNoteOfLine (i, 2, processor.GetKeyMode()));

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (i).get())->sampleName, lists[1][i]);

    // The knobs were left anywhere (volume or probability may be 0): play it at the defaults.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 0, 1.0f), 0);
    EXPECT_GT (PeakLevel (Render (processor, note, 2048), 0), 0.0f);
}

TEST (ConcurrencyStress, LoadsSurviveDestructionPreparationRestoresAndDropsWhileTheyRun)
{
    TemporaryFolder folder;
    juce::StringArray files;
    for (int i = 0; i < 4; ++i)
        files.add (WriteTone (folder.file ("long" + juce::String (i) + ".flac"), { 48000.0, 2, 2.0, 110.0 * (i + 1), 0.5f })
                       .getFullPathName());

    const juce::StringArray lists[] {
        files,
        { files[1] },
        { files[3], files[2] },
    };

    const auto drop = [] (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::StringArray& list)
    {
        processor.properties.Set ("filenames", list.joinIntoString ("\n"));
        processor.reloadRequested = true;
    };

    // Destroyed before the loader takes the request, while it decodes, or with a
    // finished set waiting for the audio thread.
    for (int round = 0; round < 12; ++round)
    {
        KorvaleZizozeVizuzuAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        drop (processor, lists[0]);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (round * 4));
    }

    // Saved states of each list and of none, for the host to restore.
    std::vector<juce::MemoryBlock> states;
    for (const auto& list : { lists[0], lists[1], lists[2], juce::StringArray() })
    {
        KorvaleZizozeVizuzuAudioProcessor saving;
        saving.properties.Set ("filenames", list.joinIntoString ("\n"));
        saving.getStateInformation (states.emplace_back());
    }

    // The host prepares and releases, restores states (presets, undo), and the user
    // drops, while loads run.
    KorvaleZizozeVizuzuAudioProcessor processor;
    PrepareWithFiles (processor, lists[1]);

    {
        // Now and then an offline render, whose blocks load the list themselves while the
        // loader may be decoding in the background.
        Worker audio ([&] (int round)
        {
            processor.setNonRealtime (round / 40 % 3 == 2);
            juce::AudioBuffer<float> buffer (2, 512);
            auto midi = DenseMidi (round);
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });

        Worker host ([&] (int round)
        {
            const double rates[] { 44100.0, 48000.0, 96000.0 };
            processor.releaseResources();
            processor.prepareToPlay (rates[round % 3], 512);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        });

        Worker drops ([&] (int round)
        {
            drop (processor, lists[round % 3]);
            std::this_thread::sleep_for (std::chrono::milliseconds (round % 2 == 0 ? 2 : 40));
        });

        Worker restores ([&] (int round)
        {
            const auto& state = states[(size_t) round % states.size()];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (round % 3 == 0 ? 1 : 25));
        });

        std::this_thread::sleep_for (std::chrono::seconds (2));
        restores.Stop();
        drops.Stop();
        drop (processor, lists[2]);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    processor.setNonRealtime (false);
    ASSERT_TRUE (FinishReload (processor));
    ASSERT_EQ (processor.synth.getNumSounds(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (dynamic_cast<juce::SamplerSoundLog*> (processor.synth.getSound (i).get())->sampleName, lists[2][i]);
}
