#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    /** A synthesiser of the given class with voices of the processor's kind, playing one sound
        and drawing its random numbers from its own seeded source. */
    template <typename Synthesiser>
    struct SynthesiserWithVoices
    {
        SynthesiserWithVoices (int numVoices, juce::SynthesiserSound::Ptr sound)
        {
            draws.Seed (11);
            for (int i = 0; i < numVoices; ++i)
                synth.addVoice (new juce::SamplerVoiceLog (draws));
            synth.addSound (sound);
            synth.setCurrentPlaybackSampleRate (48000.0);
        }

        RandomDraws draws;
        Synthesiser synth;
    };

    /** Notes held and let go, on two channels, under the sustain and sostenuto pedals: far
        more notes than voices, so that most note-ons steal one. */
    std::vector<juce::MidiBuffer> CrowdedBlocks (int numBlocks, int blockSize, int seed)
    {
        juce::Random random (seed);
        std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

        for (auto& block : blocks)
        {
            for (int event = 0; event < 6; ++event)
            {
                const auto time = random.nextInt (blockSize);
                const auto channel = 1 + random.nextInt (2);
                const auto note = 36 + random.nextInt (48);
                const auto kind = random.nextInt (20);

                if (kind < 11)
                    block.addEvent (juce::MidiMessage::noteOn (channel, note, 0.2f + 0.8f * random.nextFloat()), time);
                else if (kind < 18)
                    block.addEvent (juce::MidiMessage::noteOff (channel, note), time);
                else
                    block.addEvent (juce::MidiMessage::controllerEvent (channel, kind == 18 ? 64 : 66, random.nextBool() ? 127 : 0), time);
            }
        }

        return blocks;
    }
} // namespace

// The product's synthesiser chooses the voice a note steals in its own way, for speed: it must
// steal the very voice JUCE's synthesiser steals, so that a steal sounds as it always did (the
// stolen note cut, the new one in its voice), whether released, held or pedalled notes sound.
TEST (VoiceStealing, StealsTheVoiceJucesSynthesiserSteals)
{
    TemporaryFolder folder;
    const auto file = WriteTone (folder.file ("tone.wav"), { 48000.0, 2, 3.0, 220.0, 0.5f });
    KorvaleZizozeVizuzuAudioProcessor processor;
    SetParameter (*processor.sustainParam, 0.6f);
    SetParameter (*processor.releaseParam, 0.5f);
    PrepareWithFiles (processor, { file.getFullPathName() });
    processor.updateADSR();
    const auto sound = processor.synth.getSound (0);

    struct Case
    {
        int voices;
        int blockSize;
        int seed;
    };

    for (const auto c : { Case { 1, 64, 1 }, Case { 2, 64, 2 }, Case { 8, 64, 3 }, Case { 8, 256, 4 }, Case { 32, 128, 5 }, Case { 128, 32, 6 } })
    {
        SynthesiserWithVoices<SampleSynthesiser> ours (c.voices, sound);
        SynthesiserWithVoices<juce::Synthesiser> juces (c.voices, sound);
        const auto blocks = CrowdedBlocks (c.voices == 128 ? 400 : 150, c.blockSize, c.seed);
        juce::AudioBuffer<float> ourOutput (2, c.blockSize), theirOutput (2, c.blockSize);
        int mostSounding = 0;

        for (size_t b = 0; b < blocks.size(); ++b)
        {
            ourOutput.clear();
            theirOutput.clear();
            ours.synth.renderNextBlock (ourOutput, blocks[b], 0, c.blockSize);
            juces.synth.renderNextBlock (theirOutput, blocks[b], 0, c.blockSize);

            int sounding = 0;
            for (int v = 0; v < c.voices; ++v)
            {
                const auto* ourVoice = ours.synth.getVoice (v);
                const auto* theirVoice = juces.synth.getVoice (v);
                ASSERT_EQ (ourVoice->getCurrentlyPlayingNote(), theirVoice->getCurrentlyPlayingNote())
                    << c.voices << " voices, block " << b << ", voice " << v;
                ASSERT_EQ (ourVoice->isKeyDown(), theirVoice->isKeyDown()) << c.voices << " voices, block " << b << ", voice " << v;
                sounding += ourVoice->isVoiceActive() ? 1 : 0;
            }

            mostSounding = std::max (mostSounding, sounding);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < c.blockSize; ++i)
                    ASSERT_EQ (ourOutput.getSample (channel, i), theirOutput.getSample (channel, i))
                        << c.voices << " voices, block " << b << ", channel " << channel << ", sample " << i;
        }

        // Every voice sounded at once: the later notes stole.
        EXPECT_EQ (mostSounding, c.voices);
    }
}
