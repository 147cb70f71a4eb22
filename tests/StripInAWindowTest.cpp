/*
 * Tests the editor as a real desktop window rather than a bare component. The fixture writes three
 * synthetic stereo hits under a temporary home folder, lists them by "~" paths together with a
 * fourth file that is never written, then shows the editor with a title bar and pumps messages
 * until it is on screen and its strip holds three sounds. Each test drives the processor's audio
 * blocks directly and waits for the window's own timer to catch up. Results are read through the
 * strip's queries and by counting pixels in snapshots, and the second test saves PNG pictures
 * beside the test program.
 */
#include "TestSupport.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace
{
    /** A drum-like hit: a tone that falls in pitch and level, with some noise, in stereo. */
    void WriteHit (const juce::File& file, double seconds, double frequency, float decay, float noise)
    {
        // The instantaneous frequency starts at three times the given one and falls towards it
        // with a 1/30 s time constant. For the 55 Hz kick that is 165 Hz at the start and about
        // 60.5 Hz after 0.1 s.
        constexpr double rate = 48000.0;
        juce::AudioBuffer<float> audio (2, (int) (seconds * rate));
        // A fixed seed makes the noise, and so every written file, identical on each run.
        juce::Random random (7);
        auto phase = 0.0;

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto time = (float) i / (float) rate;
            const auto level = 0.9f * std::exp (-decay * time);
            // Phase is accumulated sample by sample, so the falling pitch stays continuous instead
            // of jumping as `sin(2πft)` would.
            phase += juce::MathConstants<double>::twoPi * frequency * (1.0 + 2.0 * std::exp (-30.0 * time)) / rate;

            // Adding the channel index to the phase offsets the right channel by one radian, so
            // the two channels differ. The noise share is mixed against the tone, so 0.9 gives a
            // mostly noisy hat.
            for (int channel = 0; channel < 2; ++channel)
                audio.setSample (channel, i, level * ((1.0f - noise) * (float) std::sin (phase + channel) + noise * (2.0f * random.nextFloat() - 1.0f)));
        }

        file.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        // The writer takes the released output stream and writes 16-bit stereo at 48 kHz.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    /** The editor on the screen, as a host shows it, playing a kit from a musician's home
        folder: four files, the last of them missing. */
    class StripWindow : public ::testing::Test
    {
    protected:
        StripWindow()
        {
            // `home` points HOME at this folder's "home", so these files are what the
            // "~/Samples/..." paths below resolve to.
            const auto kits = folder.file ("home/Samples/Kits/Dusty");
            WriteHit (kits.getChildFile ("Kick.wav"), 0.6, 55.0, 7.0f, 0.05f);
            WriteHit (kits.getChildFile ("Hat.wav"), 0.25, 3000.0, 25.0f, 0.9f);
            WriteHit (kits.getChildFile ("Snare.wav"), 0.4, 180.0, 10.0f, 0.6f);
            // Clap.wav is never written, so only three sounds can load, which is why construction
            // waits for exactly three.
            PrepareWithFiles (processor, { "~/Samples/Kits/Dusty/Kick.wav", "~/Samples/Kits/Dusty/Hat.wav",
                                           "~/Samples/Kits/Dusty/Snare.wav", "~/Samples/Kits/Dusty/Clap.wav" });

            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            // The key checks read pixels of the real window, so the editor must be showing before
            // any test begins.
            PumpMessagesUntil ([this] { return editor->isShowing(); }, 5000);
            PumpMessagesUntil ([this] { return Strip().Sounds().getSounds().size() == 3; }, 2000);
        }

        ~StripWindow() override
        {
            // The editor goes first and the messages it left queued are then pumped away while the
            // processor and the HOME override still exist. The condition is never true, so the
            // pump simply runs for its whole limit.
            editor.reset();
            PumpMessagesUntil ([] { return false; }, 100);
        }

        WaveThumbnail& Strip()
        {
            // Returns the first direct child that is a `WaveThumbnail`. Without one it throws,
            // which Google Test reports as a failure.
            for (auto* child : editor->getChildren())
                if (auto* strip = dynamic_cast<WaveThumbnail*> (child))
                    return *strip;

            throw std::runtime_error ("no strip");
        }

        juce::Image StripPicture() { return Snapshot (*editor).getClippedImage (Strip().getBoundsInParent()); }

        juce::Image KeyInTheWindow (int key)
        {
            const auto area = Strip().KeyArea (key);
            // `KeyArea` is in the strip's coordinates, so the strip's position is added to reach
            // the editor's. The one-pixel column down the key's middle is fully near-white when
            // the key is lit, so a lit key counts as many pixels as the column's height.
            return Snapshot (*editor).getClippedImage (area.withSizeKeepingCentre (1, area.getHeight()) + Strip().getPosition());
        }

        void Save (const juce::Image& picture, const char* name)
        {
            const auto file = BesideThisProgram (name);
            // The file is removed first because `juce::FileOutputStream` writes after any existing
            // content.
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat png;
            ASSERT_TRUE (png.writeImageToStream (picture, stream));
        }

        void PointAt (int key)
        {
            const auto at = Strip().KeyArea (key).getCentre().toFloat();
            const auto now = juce::Time::getCurrentTime();
            // Calls the handler directly with a synthetic event at the key's centre, so no real
            // pointer movement is needed.
            Strip().mouseMove ({ juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &Strip(), &Strip(), now, at, now, 0, false });
        }

        const TemporaryFolder folder;
        const ScopedHome home { folder.file ("home") };
        KorvaleZizozeVizuzuAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    };
} // namespace

TEST_F (StripWindow, ASoundingNoteLightsItsKeyOnTheScreenUntilItsVoiceEnds)
{
    // Full sustain holds the note at its level, and a short release lets the voice end soon after
    // note-off.
    SetParameter (*processor.sustainParam, 1.0f);
    SetParameter (*processor.releaseParam, 0.1f);
    EXPECT_EQ (CountPixels (KeyInTheWindow (62), IsNearWhite), 0);

    // The window's own timer takes the note up: nothing but the audio thread's block is driven here.
    Play (processor, juce::MidiMessage::noteOn (1, 62, 0.9f));
    ASSERT_TRUE (PumpMessagesUntil ([this] { return Strip().IsKeyLit (62); }, 2000));
    EXPECT_TRUE (Strip().IsLineLit (2));
    EXPECT_EQ (CountPixels (KeyInTheWindow (62), IsNearWhite), KeyInTheWindow (62).getHeight());

    Play (processor, juce::MidiMessage::noteOff (1, 62));
    // Three hundred silent blocks let the release run out and the voice end.
    Play (processor, std::nullopt, 300);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return ! Strip().IsKeyLit (62); }, 2000));
    EXPECT_EQ (CountPixels (KeyInTheWindow (62), IsNearWhite), 0);
}

TEST_F (StripWindow, PicturesOfTheStripForTheReadme)
{
    // The kit with its waveforms and key map, the pointer on D4.
    PointAt (62);
    EXPECT_EQ (Strip().PointedKeyText(), juce::String (juce::CharPointer_UTF8 ("D4 \xc2\xb7 Snare.wav \xc2\xb7 +4 st")));
    Save (StripPicture(), "strip-keys.png");

    // A chord held: its keys, and the lines of the files it plays, light up.
    Strip().mouseExit ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                         &Strip(), &Strip(), juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false });
    // Full sustain keeps the chord sounding until it is saved.
    SetParameter (*processor.sustainParam, 1.0f);

    for (const auto note : { 48, 56, 62 })
        Play (processor, juce::MidiMessage::noteOn (1, note, 0.9f));

    ASSERT_TRUE (PumpMessagesUntil ([this] { return Strip().IsKeyLit (48) && Strip().IsKeyLit (56) && Strip().IsKeyLit (62); }, 2000));
    Save (StripPicture(), "strip-lit.png");
    // Stops every voice so that no held notes are still sounding while the envelope pictures are
    // made.
    Play (processor, juce::MidiMessage::allSoundOff (1));

    // The envelope in each curve, with "Rnd. Other" at half.
    SetParameter (*processor.attackParam, 0.3f);
    SetParameter (*processor.decayParam, 0.6f);
    SetParameter (*processor.sustainParam, 0.25f);
    SetParameter (*processor.releaseParam, 0.55f);
    SetParameter (*processor.rndDecayParam, 0.5f);
    // The touch check is forced true so the strip shows the envelope without any real control
    // being held.
    Strip().isEnvelopeControlTouched = [] { return true; };

    const char* names[] { "envelope-log.png", "envelope-reciprocal.png", "envelope-atan.png" };

    for (int mode = 0; mode < 3; ++mode)
    {
        // Dividing the mode by 9 gives a normalised value that the assertion on the next line
        // confirms maps back to this mode.
        SetParameter (*processor.curveParam, (float) mode / 9.0f);
        ASSERT_EQ (processor.curveParam->GetMode(), mode);
        // The envelope is drawn through the window's timer, so this waits until the picture exists
        // for the current mode before forcing an update and saving.
        ASSERT_TRUE (PumpMessagesUntil ([this, mode] { return Strip().ShowsEnvelope() && Strip().Envelope().getShortest().values.size() > 0 && processor.curveParam->GetMode() == mode; }, 2000));
        Strip().Update();
        Save (StripPicture(), names[mode]);
    }
}
