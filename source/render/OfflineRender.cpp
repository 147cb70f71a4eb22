#include "OfflineRender.h"

#include "engine/voice/SamplerLog.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace
{
    constexpr int numChannels = 2;

    // Below the resolution of 24 bits (-144 dBFS): a "Log" release approaches zero
    // without reaching it for seconds, and that tail is no sound to keep.
    constexpr float silenceLevel = 1.0f / 16777216.0f;

    // More events on one frame than this wait for the next frame, as beyond a host's
    // block of events; JUCE's MIDI buffer takes time growing with the square of them.
    constexpr int mostEventsAtOnce = 2048;

    /** Tells whether any voice may still be heard, keeping the peak of each sample it has looked at. */
    class AudibleVoices
    {
    public:
        // Past its attack an envelope never rises again: voices whose loudest samples, at
        // their envelopes' levels and their gains, add up to less than the silence level
        // stay silent for good.
        bool AnyIn (juce::Synthesiser& synth)
        {
            float loudest = 0.0f;

            for (int i = 0; i < synth.getNumVoices(); ++i)
            {
                const auto* voice = dynamic_cast<const juce::SamplerVoiceLog*> (synth.getVoice (i));
                const auto* sound = voice != nullptr ? dynamic_cast<const juce::SamplerSoundLog*> (voice->getCurrentlyPlayingSound().get()) : nullptr;

                if (sound == nullptr || ! voice->isVoiceActive() || voice->getEnvelope().getState() == juce::CurveEnvelope::idle)
                    continue;

                if (voice->getEnvelope().getState() == juce::CurveEnvelope::attack)
                    return true;

                const auto gain = std::max (std::abs (voice->getLeftGain()), std::abs (voice->getRightGain()));
                loudest += std::abs (voice->getEnvelope().getOutput()) * gain * PeakOf (*sound);
            }

            return loudest >= silenceLevel;
        }

    private:
        float PeakOf (const juce::SamplerSoundLog& sound)
        {
            const auto known = peaks.find (&sound);

            if (known != peaks.end())
                return known->second;

            const auto peak = sound.hasData() ? sound.sampleData->getMagnitude (0, sound.sampleData->getNumSamples()) : 0.0f;
            peaks.emplace (&sound, peak);
            return peak;
        }

        std::map<const juce::SamplerSoundLog*, float> peaks;
    };

    double LongestSampleSeconds (const SampleSynthesiser& synth)
    {
        double longest = 0.0;
        const juce::ScopedLock lock (synth.getLock());

        for (int i = 0; i < synth.getNumSounds(); ++i)
            if (const auto* sound = dynamic_cast<const juce::SamplerSoundLog*> (synth.getSound (i).get()))
                if (sound->sourceSampleRate > 0.0)
                    longest = std::max (longest, sound->length / sound->sourceSampleRate);

        return longest;
    }

    int CountSkippedNotes (juce::Synthesiser& synth)
    {
        int skipped = 0;

        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (const auto* voice = dynamic_cast<const juce::SamplerVoiceLog*> (synth.getVoice (i)))
                skipped += voice->CountSkippedNotes();

        return skipped;
    }

    /** Hands blocks to the sink, holding back what is too quiet to be heard (below
        -144 dBFS) until sound follows it or the end asks for it: the render then stops
        at the last sound, whatever the blocks were. */
    class QuietHolder
    {
    public:
        QuietHolder (const OfflineRender::Sink& sinkToUse, double sampleRate)
            : sink (sinkToUse), longestHeld ((size_t) (longestHeldSeconds * sampleRate))
        {
        }

        bool Add (const juce::AudioBuffer<float>& audio, int numFrames)
        {
            const auto sounding = SoundingFrames (audio, numFrames);

            if (sounding > 0)
            {
                for (int channel = 0; channel < numChannels; ++channel)
                    peak = std::max (peak, audio.getMagnitude (channel, 0, sounding));

                if (! Release (held[0].size()) || ! sink (audio, sounding))
                    return false;

                written += sounding;
            }

            for (int channel = 0; channel < numChannels; ++channel)
                held[(size_t) channel].insert (held[(size_t) channel].end(), audio.getReadPointer (channel, sounding), audio.getReadPointer (channel, numFrames));

            // A quiet stretch this long is followed by more of the piece, never only by
            // its end: that comes at most the longest sample and release after the last event.
            return held[0].size() < longestHeld || Release (held[0].size());
        }

        /** Writes held-back frames up to this length. */
        bool Finish (juce::int64 shortestLength)
        {
            return Release ((size_t) std::clamp (shortestLength - written, (juce::int64) 0, (juce::int64) held[0].size()));
        }

        juce::int64 Written() const noexcept { return written; }
        float Peak() const noexcept { return peak; }

    private:
        static constexpr double longestHeldSeconds = 64.0;

        static int SoundingFrames (const juce::AudioBuffer<float>& audio, int numFrames)
        {
            for (auto frame = numFrames; frame > 0; --frame)
                for (int channel = 0; channel < numChannels; ++channel)
                    if (std::abs (audio.getSample (channel, frame - 1)) >= silenceLevel)
                        return frame;

            return 0;
        }

        /** Hands on the first frames held back. */
        bool Release (size_t numFrames)
        {
            if (numFrames == 0)
                return true;

            float* channels[numChannels] = { held[0].data(), held[1].data() };

            if (! sink (juce::AudioBuffer<float> (channels, numChannels, (int) numFrames), (int) numFrames))
                return false;

            for (auto& channel : held)
                channel.erase (channel.begin(), channel.begin() + (std::ptrdiff_t) numFrames);

            written += (juce::int64) numFrames;
            return true;
        }

        const OfflineRender::Sink& sink;
        const size_t longestHeld;
        std::array<std::vector<float>, numChannels> held;
        juce::int64 written = 0;
        float peak = 0.0f;
    };
} // namespace

void OfflineRender::Prepare (KorvaleZizozeVizuzuAudioProcessor& processor, const Settings& settings)
{
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    processor.prepareToPlay (settings.sampleRate, settings.blockSize);
}

std::optional<OfflineRender::Result> OfflineRender::Play (KorvaleZizozeVizuzuAudioProcessor& processor,
                                                          const MidiScore& score,
                                                          const Settings& settings,
                                                          const Sink& sink,
                                                          const Progress& progress)
{
    const auto& events = score.events;
    const auto lastEventFrame = score.LastFrame();
    const auto eventsEnd = events.empty() ? 0 : lastEventFrame + 1;

    juce::AudioBuffer<float> block (numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    QuietHolder output (sink, settings.sampleRate);
    size_t next = 0;
    juce::int64 frame = 0;
    float longestRelease = 0.0f;
    std::optional<juce::int64> limit;
    AudibleVoices audible;
    Result result;

    for (;;)
    {
        const auto allPlayed = next == events.size();

        if (allPlayed && frame >= eventsEnd && ! audible.AnyIn (processor.synth))
            break;

        if (limit && frame >= *limit)
        {
            result.cutAtLimit = true;
            break;
        }

        auto length = (juce::int64) settings.blockSize;
        midi.clear();

        for (int taken = 0; next < events.size() && events[next].frame <= frame && taken < mostEventsAtOnce; ++next, ++taken)
            midi.addEvent (events[next].message, 0);

        if (next < events.size())
            length = std::min (length, std::max ((juce::int64) 1, events[next].frame - frame));

        if (limit)
            length = std::min (length, *limit - frame);

        block.setSize (numChannels, (int) length, false, false, true);
        processor.processBlock (block, midi);

        if (! output.Add (block, (int) length))
            return {};

        frame += length;

        // The first block has loaded the sounds; no note outlasts its sample and its release
        // (the releases vary from block to block with their random spread).
        longestRelease = std::max (longestRelease, processor.adsrParams.release);
        limit = lastEventFrame + (juce::int64) std::ceil ((LongestSampleSeconds (processor.synth) + longestRelease) * settings.sampleRate);

        if (progress)
            progress (eventsEnd > 0 ? std::min (1.0, (double) frame / (double) eventsEnd) : 1.0);
    }

    if (! output.Finish (eventsEnd))
        return {};

    result.frames = output.Written();
    result.peak = output.Peak();
    result.notesSkipped = CountSkippedNotes (processor.synth);
    result.notesPlayed = score.CountNoteOns() - result.notesSkipped;
    return result;
}
