#include "TestSupport.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    // Waveforms are drawn in the files' colours; the texts are grey and their shadows black.
    bool IsColoured (juce::Colour pixel)
    {
        return pixel.getAlpha() > 0x40 && pixel.getSaturation() > 0.3f;
    }

    float Share (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
    {
        return (float) CountPixels (image, predicate) / (float) (image.getWidth() * image.getHeight());
    }

    /** Four listed files, the last of them missing, in a strip of the editor's size; notes
        hold until they are released, and end soon after. */
    class FourFiles : public ::testing::Test
    {
    protected:
        FourFiles()
        {
            SetParameter (*processor.sustainParam, 1.0f);
            SetParameter (*processor.releaseParam, 0.1f);
            PrepareWithFiles (processor, { WriteTone (folder.file ("Kick.wav"), { 48000.0, 2, 1.0, 60.0, 0.9f }).getFullPathName(),
                                           WriteTone (folder.file ("Hat.wav"), { 44100.0, 1, 0.3, 3000.0, 0.3f }).getFullPathName(),
                                           WriteTone (folder.file ("Snare.wav"), { 48000.0, 1, 0.5, 200.0, 0.7f }).getFullPathName(),
                                           folder.file ("Gone.wav").getFullPathName() });
            strip.setBounds (0, 0, 375, 100);
            strip.Update();
        }

        juce::Image Region (juce::Rectangle<int> area) { return Snapshot (strip).getClippedImage (area); }

        // The middle of a key: its neighbours' edges are drawn soft.
        juce::Image Key (int key) { return Region (strip.KeyArea (key).withSizeKeepingCentre (1, strip.KeyArea (key).getHeight())); }

        TemporaryFolder folder;
        KorvaleZizozeVizuzuAudioProcessor processor;
        WaveThumbnail strip { processor };
    };
} // namespace

TEST_F (FourFiles, TheKeyMapNamesEachKeysFileAndTransposition)
{
    // Four lines share the keys in turn from C-1; each plays at its pitch on its key nearest below middle C.
    EXPECT_EQ (strip.Sounds().DescribeKey (60), "C4" + dot + "Kick.wav" + dot + "0 st");
    EXPECT_EQ (strip.Sounds().DescribeKey (62), "D4" + dot + "Snare.wav" + dot + "+4 st");
    EXPECT_EQ (strip.Sounds().DescribeKey (57), "A3" + dot + "Hat.wav" + dot + "-2 st");
    EXPECT_EQ (strip.Sounds().DescribeKey (63), "D#4" + dot + "no sound");
    EXPECT_EQ (strip.Sounds().DescribeKey (127), "G9" + dot + "no sound");
}

TEST_F (FourFiles, AKeyPlayedBySeveralSoundsSaysHowMany)
{
    // Sounds that each answer every key: the files take turns on the same keys.
    const auto file = WriteTone (folder.file ("Tone.wav"), {});
    SoundSet set;

    for (int i = 0; i < 3; ++i)
    {
        const std::unique_ptr<juce::AudioFormatReader> reader (processor.formatManager.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        juce::BigInteger everyKey;
        everyKey.setRange (0, 128, true);
        set.add (new juce::SamplerSoundLog ("/s/" + juce::String (i) + ".wav", *reader, everyKey, 60, 0.1, 0.1, 10.0));
    }

    processor.synth.ReplaceSounds (set, KeyMode::turn);
    strip.Update();

    EXPECT_EQ (strip.Sounds().DescribeKey (60), "C4" + dot + "3 files");
    EXPECT_EQ (strip.Sounds().CountSoundsOnKey (0), 3);
}

TEST_F (FourFiles, EachListedFileShowsItsWaveformOnItsLine)
{
    for (int line = 0; line < 3; ++line)
    {
        const auto area = strip.LineArea (line);
        ASSERT_FALSE (area.isEmpty()) << line;
        EXPECT_GT (Share (Region (area), IsColoured), 0.05f) << line;
    }

    // The missing file has no waveform; the red note still names it.
    EXPECT_EQ (CountPixels (Region (strip.LineArea (3)), IsColoured), 0);
    EXPECT_TRUE (strip.CurrentStatus().note.contains ("Gone.wav"));

    // Keys of the three files are coloured, those of the missing one and above the shared range dark.
    EXPECT_GT (Share (Key (60), IsColoured), 0.5f);
    EXPECT_EQ (CountPixels (Key (63), IsColoured), 0);
    EXPECT_EQ (CountPixels (Key (126), IsColoured), 0);
}

TEST_F (FourFiles, ASoundingNoteLightsItsKeyAndLineUntilItsVoiceEnds)
{
    EXPECT_FALSE (strip.Update()); // nothing changed, nothing to repaint
    EXPECT_EQ (CountPixels (Key (62), IsNearWhite), 0);

    Play (processor, juce::MidiMessage::noteOn (1, 62, 0.8f));
    EXPECT_TRUE (strip.Update());
    EXPECT_TRUE (strip.IsKeyLit (62));
    EXPECT_TRUE (strip.IsLineLit (2));
    EXPECT_FALSE (strip.IsLineLit (0));
    EXPECT_GT (Share (Key (62), IsNearWhite), 0.8f);
    EXPECT_EQ (CountPixels (Key (60), IsNearWhite), 0);

    // The release still sounds after the note-off; the key goes dark when the voice ends.
    Play (processor, juce::MidiMessage::noteOff (1, 62));
    strip.Update();
    EXPECT_TRUE (strip.IsKeyLit (62));

    Play (processor, std::nullopt, 300);
    EXPECT_TRUE (strip.Update());
    EXPECT_FALSE (strip.IsKeyLit (62));
    EXPECT_FALSE (strip.IsLineLit (2));
    EXPECT_EQ (CountPixels (Key (62), IsNearWhite), 0);
}

TEST_F (FourFiles, AChordAfterAQueueThatRanFullLightsExactlyItsKeys)
{
    for (int round = 0; round < 40; ++round)
    {
        for (int note = 20; note < 40; ++note)
            Play (processor, juce::MidiMessage::noteOn (1, note, 0.8f));

        Play (processor, juce::MidiMessage::allNotesOff (1));
    }

    Play (processor, std::nullopt, 100);

    for (const auto note : { 48, 49, 50, 53 })
        Play (processor, juce::MidiMessage::noteOn (1, note, 0.8f));

    strip.Update(); // takes the queue as it ran full, which makes room
    Play (processor, std::nullopt, 1);
    strip.Update();

    for (int key = 0; key < 128; ++key)
        EXPECT_EQ (strip.IsKeyLit (key), key == 48 || key == 49 || key == 50 || key == 53) << key;
}

TEST (StripText, ALongListDrawsAsAllOfItsLinesWould)
{
    // Lines of paths as the strip lists them, in areas as small as the strip's and smaller,
    // drawn as the strip draws them: into a layer of the area's size.
    for (const auto numLines : { 1, 4, 9, 64, 65, 400 })
    {
        juce::StringArray lines;

        for (int line = 0; line < numLines; ++line)
            lines.add ("/home/musician/Samples/Kit " + juce::String (line % 7) + "/hit-" + juce::String (line) + ".wav");

        for (const auto height : { 12, 31, 70, 100 })
        {
            const juce::Rectangle<int> area { 3, 5, 370, height };
            juce::Image all (juce::Image::ARGB, 380, 110, true);
            juce::Image shown (juce::Image::ARGB, 380, 110, true);
            {
                juce::Graphics g (all);
                g.reduceClipRegion (area);
                g.drawFittedText (lines.joinIntoString ("\n"), area, juce::Justification::centred, 50);
            }
            {
                juce::Graphics g (shown);
                g.reduceClipRegion (area);
                WaveThumbnail::DrawLinesThatShow (g, lines.joinIntoString ("\n"), area, 50);
            }

            ASSERT_GT (CountPixels (all, [] (juce::Colour pixel) { return pixel.getAlpha() > 0; }), 0);
            auto differing = 0;

            for (int y = 0; y < all.getHeight(); ++y)
                for (int x = 0; x < all.getWidth(); ++x)
                    differing += all.getPixelAt (x, y) != shown.getPixelAt (x, y) ? 1 : 0;

            EXPECT_EQ (differing, 0) << numLines << " lines in " << height << " pixels";
        }
    }
}

TEST_F (FourFiles, PointingAtAKeyNamesIt)
{
    const auto at = strip.KeyArea (62).getCentre().toFloat();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    strip.mouseMove ({ source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &strip, &strip, now, at, now, 0, false });
    EXPECT_EQ (strip.PointedKeyText(), "D4" + dot + "Snare.wav" + dot + "+4 st");

    strip.mouseExit ({ source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &strip, &strip, now, {}, now, 0, false });
    EXPECT_TRUE (strip.PointedKeyText().isEmpty());
}

TEST_F (FourFiles, TheEnvelopeShowsWhileAnEnvelopeControlIsTouched)
{
    SetParameter (*processor.releaseParam, 0.6f);
    SetParameter (*processor.rndDecayParam, 0.6f);
    auto touched = false;
    strip.isEnvelopeControlTouched = [&touched] { return touched; };
    const auto listArea = strip.LineArea (0).getUnion (strip.LineArea (3));
    const auto list = Region (listArea);

    touched = true;
    EXPECT_TRUE (strip.Update());
    EXPECT_TRUE (strip.ShowsEnvelope());
    EXPECT_FALSE (strip.Update());
    const auto envelope = Region (listArea);
    EXPECT_GT (CountPixels (envelope, [] (juce::Colour p) { return p.getBlue() > p.getRed() + 0x30; }), 50);

    // Turning a control draws the new envelope at once.
    SetParameter (*processor.releaseParam, 0.7f);
    EXPECT_TRUE (strip.Update());

    touched = false;
    EXPECT_TRUE (strip.Update());
    EXPECT_FALSE (strip.ShowsEnvelope());
    EXPECT_EQ (Region (listArea).getPixelAt (5, 5), list.getPixelAt (5, 5));
    EXPECT_NE (envelope.getPixelAt (5, 5), list.getPixelAt (5, 5));
}

//==============================================================================
TEST (EnvelopePicture, FollowsTheVoicesEnvelopeThroughItsTimes)
{
    const auto rate = 48000.0;

    // "Log": the decay falls to 1/e in the decay time, the release from its level to
    // silence (-120 dB) in ln(level / 1e-6) release times.
    const auto decay = EnvelopePicture::Follow ({ 0.1f, 0.1f, 0.0f, 0.3f }, 0, 1.0);
    const auto at = [&] (double seconds) { return decay.values[(size_t) (seconds / decay.secondsPerValue)]; };
    EXPECT_EQ (decay.secondsPerValue, 1.0 / rate);
    EXPECT_NEAR (decay.attackEnds, 0.001 / 3.0, 2.0 / rate);
    EXPECT_NEAR (at (decay.attackEnds + 0.1), 1.0f / std::exp (1.0f), 0.005f);

    const auto release = EnvelopePicture::Follow ({ 0.1f, 0.2f, 0.5f, 0.3f }, 0, 1.0);
    EXPECT_NEAR (release.releaseStarts, 1.0, release.secondsPerValue);
    EXPECT_NEAR (release.ends - release.releaseStarts, 0.3 * std::log (0.5 / 1.0e-6), 0.01);

    // "1/x" never passes 0.99; a note that falls silent before its release has none.
    const auto reciprocal = EnvelopePicture::Follow ({ 0.1f, 0.2f, 0.5f, 0.3f }, 1, 1.0);
    EXPECT_FLOAT_EQ (*std::max_element (reciprocal.values.begin(), reciprocal.values.end()), 0.99f);

    const auto silentFirst = EnvelopePicture::Follow ({ 0.1f, 0.01f, 0.0f, 0.3f }, 0, 5.0);
    EXPECT_LT (silentFirst.releaseStarts, 0.0);
    EXPECT_LT (silentFirst.ends, 5.0);

    // A release of ten seconds in "Log" lasts minutes: it is stepped at a lower rate, whole.
    const auto longest = EnvelopePicture::Follow ({ 1.0f, 3.0f, 1.0f, 30.0f }, 0, 10.0);
    EXPECT_NEAR (longest.ends - longest.releaseStarts, 30.0 * std::log (1.0 / 1.0e-6), 3.0);
}

TEST (EnvelopePicture, TracesEveryValueAsTheEnvelopeGivesThemOneByOne)
{
    // Attacks that end inside the first run or across many, releases that start on and
    // off the runs' bounds, notes that fall silent before their release, in every curve.
    const juce::ADSR::Parameters cases[] { { 0.1f, 0.1f, 0.0f, 0.3f }, { 0.9f, 0.2f, 0.5f, 0.05f }, { 0.3f, 0.01f, 0.0f, 0.3f },
                                           { 0.0f, 0.5f, 1.0f, 0.2f }, { 0.5f, 1.0f, 0.2f, 1.0f } };

    for (const auto curveMode : { 0, 1, 2 })
    {
        for (const auto& times : cases)
        {
            for (const auto held : { 0.25, 256.0 / 48000.0, 0.3 })
            {
                // A long envelope is traced at a lower rate.
                const auto trace = EnvelopePicture::Follow (times, curveMode, held);
                const auto rate = 1.0 / trace.secondsPerValue;

                juce::CurveEnvelope envelope;
                envelope.setParameters (rate, times, curveMode);
                envelope.noteOn();
                const auto heldValues = (int) std::ceil (held * rate);
                auto attackEnds = 0;
                size_t i = 0;

                for (; i < trace.values.size(); ++i)
                {
                    if ((int) i == heldValues)
                        envelope.noteOff();

                    const auto wasAttacking = envelope.getState() == juce::CurveEnvelope::attack;
                    ASSERT_EQ (trace.values[i], envelope.getNextSample()) << "curve " << curveMode << ", decay " << times.decay << ", value " << i;

                    if (wasAttacking && envelope.getState() != juce::CurveEnvelope::attack)
                        attackEnds = (int) i + 1;
                }

                EXPECT_TRUE (envelope.getState() == juce::CurveEnvelope::idle || envelope.staysBelow (juce::SamplerVoiceLog::silentEnvelopeLevel));
                EXPECT_DOUBLE_EQ (trace.ends, (double) i / rate);
                EXPECT_DOUBLE_EQ (trace.attackEnds, attackEnds / rate);
                EXPECT_DOUBLE_EQ (trace.releaseStarts, heldValues < (int) i ? heldValues / rate : -1.0);
            }
        }
    }
}

TEST (EnvelopePicture, RandomOtherSpreadsTheDecayAndReleaseIntoABand)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    SetParameter (*processor.rndDecayParam, 0.5f);

    EnvelopePicture picture;
    EnvelopePicture::Settings settings { processor.NoteEnvelope (1.0f), processor.NoteEnvelope (2.0f), 2, "Atan" };
    EXPECT_TRUE (picture.Show (settings));
    EXPECT_FALSE (picture.Show (settings));
    EXPECT_GT (picture.getLongest().ends, picture.getShortest().ends * 1.5);
    EXPECT_DOUBLE_EQ (picture.getLongest().releaseStarts, picture.getShortest().releaseStarts);
}
