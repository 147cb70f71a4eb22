#include "SamplerLog.h"
#include "ExactSteps.h"
#include "SamplerKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace juce
{

using namespace sampler_kernels;

namespace
{
    float CubeOf (float x)
    {
        return x * x * x;
    }

    float ReciprocalRate (float time, double rate)
    {
        if (time <= 0.0f)
            return -1.0f;

        return (float) ((double) 0.004f / ((double) CubeOf (time + 0.1f) * rate));
    }

    float ArctangentRate (float time, double rate)
    {
        if (time <= 0.0f)
            return -0.3f;

        return (float) ((double) 0.04f / ((double) CubeOf (time + 0.1f) * rate)) * 0.3f;
    }

    float ExponentialRate (float time, double rate)
    {
        if (time <= 0.0f)
            return -1.0f;

        return (float) (1.0 - 1.0 / ((double) time * rate));
    }

    // The outputs of a stretch that ends below the threshold only rise (an attack)
    // and then fall: the silent ones are those after the last one that is heard.
    int FirstSilentOutput (const float* outputs, int count, float threshold)
    {
        while (count > 0 && outputs[count - 1] < threshold)
            --count;

        return count;
    }

    // The level at which a curve's output is 1/e of its output at full level (the
    // curves rise with the level), to the float.
    float LevelAtOneOverE (float (*curve) (float))
    {
        const auto target = (double) curve (1.0f) / MathConstants<double>::euler;
        auto below = 0.0f;
        auto above = 1.0f;

        for (int i = 0; i < 40; ++i)
        {
            const auto middle = 0.5f * (below + above);
            ((double) curve (middle) < target ? below : above) = middle;
        }

        return above;
    }

    // A damaged header can describe frames that some readers cannot walk: no
    // channel, samples too small to take a byte (a division by zero), or frames
    // larger than their read buffer (a loop that never ends).
    bool HasPlausibleFrames (const AudioFormatReader& source)
    {
        return source.numChannels > 0 && source.numChannels <= 256
               && source.bitsPerSample >= 8 && source.bitsPerSample <= 64;
    }
} // namespace

//==============================================================================
CurveEnvelope::CurveEnvelope()
{
    setParameters (96000.0, envelopeParameters, 0);
}

void CurveEnvelope::setParameters (double rate, const ADSR::Parameters& parameters, int mode)
{
    envelopeRate = rate;
    envelopeParameters = parameters;
    curveMode = mode;
    sustainLevel = parameters.sustain;

    attackRate = parameters.attack <= 0.0f ? -1.0f
                                           : (float) (3.0 / ((double) CubeOf (parameters.attack) * envelopeRate));

    switch (curveMode)
    {
        case 0:
            decayRate = ExponentialRate (parameters.decay, envelopeRate);
            releaseRate = ExponentialRate (parameters.release, envelopeRate);
            break;

        case 1:
            decayRate = ReciprocalRate (parameters.decay, envelopeRate);
            releaseRate = ReciprocalRate (parameters.release, envelopeRate);
            break;

        default:
            decayRate = ArctangentRate (parameters.decay, envelopeRate);
            releaseRate = ArctangentRate (parameters.release, envelopeRate);
            break;
    }

    // A running stage goes on at the new rate from the level it reached.
    beginStage (envelopeState);
}

void CurveEnvelope::beginStage (int state)
{
    envelopeState = state;
    stageStart = envelopeLevel;
    stageSamples = 0;

    if (curveMode != 0 || (state != decay && state != release))
        return;

    // Each power is the product of two lower ones, so that they are few multiplications
    // deep; the same products every time, whatever the instruction set.
    fallPowers[0] = 1.0;
    fallPowers[1] = (double) (state == decay ? decayRate : releaseRate);

    for (int k = 2; k <= fallGroup; ++k)
        fallPowers[k] = fallPowers[k / 2] * fallPowers[k - k / 2];

    fallAnchor = (double) stageStart;
}

void CurveEnvelope::noteOn()
{
    if (envelopeState == release && releaseRate <= 0.0f)
        envelopeLevel = 0.0f;

    if (attackRate > 0.0f)
    {
        beginStage (attack);
    }
    else if (decayRate > 0.0f)
    {
        envelopeLevel = 1.0f;
        beginStage (decay);
    }
    else
    {
        beginStage (sustain);
    }
}

void CurveEnvelope::noteOff()
{
    if (envelopeState == idle)
        return;

    if (envelopeParameters.release > 0.0f)
    {
        beginStage (release);
    }
    else
    {
        envelopeLevel = 0.0f;
        beginStage (idle);
    }
}

void CurveEnvelope::reset()
{
    envelopeLevel = 0.0f;
    beginStage (idle);
}

float CurveEnvelope::reciprocalCurve (float level)
{
    return ReciprocalShape (level);
}

float CurveEnvelope::arctangentCurve (float level)
{
    if (level >= 1.0f)
        return 1.0f;

    if (level <= 0.0f)
        return 0.0f;

    return (float) ExactArctangentCurve ((double) level);
}

double CurveEnvelope::secondsToFullLevel (float attackSeconds)
{
    return (double) CubeOf (attackSeconds) / 3.0;
}

double CurveEnvelope::secondsToOneOverE (int mode, float fallSeconds, double rate)
{
    if (mode != 1 && mode != 2)
        return fallSeconds;

    // The level falls by the rate every sample, from full level to the level at which the
    // curve's output is 1/e of its output there.
    CurveEnvelope envelope;
    envelope.setParameters (rate, { 0.0f, fallSeconds, 0.0f, fallSeconds }, mode);
    const auto step = envelope.getDecayRate() > 0.0f ? (double) envelope.getDecayRate() : 1.0;

    static const float levelsAtOneOverE[] { LevelAtOneOverE (reciprocalCurve), LevelAtOneOverE (arctangentCurve) };
    return std::ceil ((1.0 - (double) levelsAtOneOverE[mode - 1]) / step) / rate;
}

float CurveEnvelope::shape (float level) const
{
    switch (curveMode)
    {
        case 0:  return level;
        case 1:  return reciprocalCurve (level);
        default: return arctangentCurve (level);
    }
}

float CurveEnvelope::getNextSample()
{
    float output;
    render (&output, 1);
    return output;
}

bool CurveEnvelope::staysBelow (float threshold) const noexcept
{
    if (curveMode < 0 || curveMode > 2)
        return (envelopeState == idle ? 0.0f : envelopeLevel) < threshold;

    // Every curve rises from level 0 at least as steeply as "1/x" does there (0.0099)
    // and bends upwards, so a level 102 times the threshold is heard: no
    // need to shape it (the arctangent would cost more than the stretch it checks).
    if (envelopeState != idle && envelopeLevel >= 102.0f * threshold)
        return false;

    switch (envelopeState)
    {
        case idle:    return 0.0f < threshold;
        case attack:  return false;
        case sustain: return shape (sustainLevel) < threshold;
        default:      return shape (envelopeLevel) < threshold;
    }
}

void CurveEnvelope::render (float* output, int numSamples)
{
    switch (curveMode)
    {
        case 0:  renderStages<LogCurve> (output, numSamples); return;
        case 1:  renderStages<ReciprocalCurve> (output, numSamples); return;
        case 2:  renderStages<ArctangentCurve> (output, numSamples); return;
        default: std::fill (output, output + numSamples, envelopeState == idle ? 0.0f : envelopeLevel); return;
    }
}

// The state is tested once per run of one stage, not once per sample, and each run is
// shaped as a whole once its levels are written.
template <typename Curve>
void CurveEnvelope::renderStages (float* output, int numSamples)
{
    int i = 0;

    while (i < numSamples)
    {
        const auto runStart = i;

        switch (envelopeState)
        {
            case attack:
            case decay:
            case release:
                renderRun<Curve> (output, i, numSamples);
                break;

            case sustain:
                envelopeLevel = sustainLevel;
                output[i] = envelopeLevel;
                Curve::Shape (output + i, 1);
                std::fill (output + i + 1, output + numSamples, output[i]);
                i = numSamples;
                continue;

            case idle:
            default:
                std::fill (output + i, output + numSamples, 0.0f);
                i = numSamples;
                continue;
        }

        Curve::Shape (output + runStart, i - runStart);
    }
}

template <typename Curve>
void CurveEnvelope::renderRun (float* output, int& done, int numSamples)
{
    const auto rising = envelopeState == attack;
    const auto endLevel = rising ? 1.0f : envelopeState == decay ? sustainLevel : 0.0f;
    const auto rate = rising ? attackRate : envelopeState == decay ? decayRate : releaseRate;
    auto* const run = output + done;
    const auto count = numSamples - done;

    if (Curve::multipliesByItsRate && ! rising)
        fallAnchor = FillFall (fallAnchor, fallPowers, (int) ((stageSamples + 1) % fallGroup), run, count);
    else
        FillLine ((double) stageStart, rising ? (double) rate : -(double) rate, (double) (stageSamples + 1), run, count);

    // The levels only rise or only fall: mostly the stage goes on past the run, which
    // its last level tells.
    const auto reachedEnd = [rising, endLevel] (float level) { return rising ? level >= endLevel : level <= endLevel; };

    if (! reachedEnd (run[count - 1]))
    {
        envelopeLevel = run[count - 1];
        stageSamples += count;
        done = numSamples;
        return;
    }

    // The level that reached the end is held there as the next stage begins.
    auto* const end = std::partition_point (run, run + count, [&] (float level) { return ! reachedEnd (level); });
    *end = envelopeLevel = endLevel;
    done = (int) (end - output) + 1;

    if (rising)
        beginStage (decayRate > 0.0f ? decay : sustain);
    else
        beginStage (envelopeState == decay ? sustain : idle);
}

//==============================================================================
SamplerSoundLog::SamplerSoundLog (const String& name,
                                  AudioFormatReader& source,
                                  const BigInteger& notes,
                                  int midiNoteForNormalPitch,
                                  double attackTimeSecs,
                                  double releaseTimeSecs,
                                  double maxSampleLengthSeconds,
                                  SampleMemory* memoryToReuse)
    : sampleName (name),
      sourceSampleRate (source.sampleRate),
      midiNotes (notes),
      midiRootNote (midiNoteForNormalPitch),
      memory (memoryToReuse)
{
    if (sourceSampleRate > 0 && source.lengthInSamples > 0 && HasPlausibleFrames (source))
    {
        const auto cap = (int64) (sourceSampleRate * maxSampleLengthSeconds);
        length = (int) jlimit ((int64) 0, (int64) std::numeric_limits<int>::max() - 4, jmin (source.lengthInSamples, cap));
    }

    if (length > 0)
    {
        const auto numChannels = jmin (2, (int) source.numChannels);
        sampleData = memory != nullptr ? memory->Take (numChannels, length + 4)
                                       : std::make_unique<AudioBuffer<float>> (numChannels, length + 4);
        source.read (sampleData.get(), 0, length + 4, 0, true, true);
        waveform = WaveSummary (*sampleData, length);

        envelopeParameters.attack = (float) attackTimeSecs;
        envelopeParameters.release = (float) releaseTimeSecs;
    }
}

SamplerSoundLog::~SamplerSoundLog()
{
    if (memory != nullptr)
        memory->Give (std::move (sampleData));
}

bool SamplerSoundLog::appliesToNote (int midiNoteNumber)
{
    return midiNotes[midiNoteNumber];
}

bool SamplerSoundLog::appliesToChannel (int)
{
    return true;
}

//==============================================================================
SamplerVoiceLog::SamplerVoiceLog (RandomDraws& randomDraws, float silentBelow)
    : silenceLevel (silentBelow),
      draws (randomDraws)
{
}

SamplerVoiceLog::~SamplerVoiceLog() = default;

bool SamplerVoiceLog::canPlaySound (SynthesiserSound* sound)
{
    return dynamic_cast<const SamplerSoundLog*> (sound) != nullptr;
}

void SamplerVoiceLog::startNote (int midiNoteNumber, float velocity, SynthesiserSound* synthSound, int)
{
    const auto* sound = dynamic_cast<const SamplerSoundLog*> (synthSound);
    playingSound = nullptr;

    if (sound == nullptr)
        return;

    // A file without audio, or a voice not yet given a playback rate, has nothing to play.
    if (! sound->hasData() || getSampleRate() <= 0.0)
    {
        clearCurrentNote();
        return;
    }

    const auto chance = draws.Next() * (1.0f - sound->velocityToProbability)
                        + (1.0f - velocity) * sound->velocityToProbability;

    if (chance > sound->probability)
    {
        ++notesSkipped;
        clearCurrentNote();
        return;
    }

    auto semitones = (float) midiNoteNumber - (float) sound->midiRootNote;

    if (sound->randomPitch > 0.0f)
        semitones += (draws.Next() - 0.5f) * sound->randomPitch * sound->randomPitch * 6.0f;

    pitchRatio = std::pow (2.0, (double) semitones / 12.0) * sound->sourceSampleRate / getSampleRate();

    const auto spread = sound->randomOther;
    const auto randomisedVelocity = velocity * (1.0f - 0.5f * spread + draws.Next() * spread);
    const auto startCurve = jlimit (0.0f, 1.0f, 1.05f * randomisedVelocity);

    readPosition = 0.0;

    if (sound->velocityToStart >= 0.0001f)
    {
        const auto numFrames = sound->sampleData->getNumSamples();
        const auto range = sound->startRangeOneSecond ? (float) sound->sourceSampleRate : (float) numFrames;
        const auto start = (1.0f - std::pow (startCurve, 3.0f * sound->velocityToStart * sound->velocityToStart)) * range;

        // The interpolation reads one frame ahead, so the latest start is the
        // second-to-last frame; such a note ends after its first sample anyway.
        readPosition = jlimit (0.0, (double) (numFrames - 2), (double) start);
    }

    const auto level = (1.0f - sound->velocityToVolume) * 0.5f + sound->velocityToVolume * randomisedVelocity;
    const auto gain = CubeOf (level) * sound->volumeGain;

    const auto effectivePan = sound->pan + (2.0f * draws.Next() - 1.0f) * spread * spread;
    const auto halfPan = -0.5f * effectivePan;
    leftGain = halfPan + 0.5f <= 0.0f ? 0.0f : gain * std::sqrt (halfPan + 0.5f);
    rightGain = 0.5f - halfPan <= 0.0f ? 0.0f : gain * std::sqrt (0.5f - halfPan);

    envelope.setParameters ((double) sound->envelopeRate, sound->envelopeParameters, sound->curveMode);
    envelope.noteOn();
    playingSound = sound;
}

void SamplerVoiceLog::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        envelope.noteOff();
        return;
    }

    clearCurrentNote();
    playingSound = nullptr;
    envelope.reset();
}

void SamplerVoiceLog::pitchWheelMoved (int) {}
void SamplerVoiceLog::controllerMoved (int, int) {}

void SamplerVoiceLog::renderNextBlock (AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    const auto* sound = playingSound;

    if (sound == nullptr || outputBuffer.getNumChannels() == 0)
        return;

    // The envelope is computed a stretch ahead; a note that ends mid-stretch
    // resets it anyway.
    float envelopeValues[stretchLength];
    double positions[stretchLength + 1];

    const auto& data = *sound->sampleData;
    auto* const outLeft = outputBuffer.getWritePointer (0, startSample);
    auto* const outRight = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;
    // Each field is set before the mixing reads it: a braced initialiser with its
    // zeros would have the compiler clear the whole struct first, every block.
    VoiceStretch stretch;
    stretch.inLeft = data.getReadPointer (0);
    stretch.inRight = data.getNumChannels() > 1 ? data.getReadPointer (1) : nullptr;
    stretch.frameCount = data.getNumSamples();
    stretch.gainLeft = leftGain;
    stretch.gainRight = rightGain;
    stretch.envelope = envelopeValues;

    for (int done = 0; done < numSamples; done += stretchLength)
    {
        stretch.count = std::min (stretchLength, numSamples - done);
        envelope.render (envelopeValues, stretch.count);

        // The note ends at its first silent sample, wherever the blocks begin, so
        // the output does not depend on the block size.
        const auto fallsSilent = envelope.staysBelow (silenceLevel);

        if (fallsSilent)
            stretch.count = FirstSilentOutput (envelopeValues, stretch.count, silenceLevel);

        const auto endsHere = StepReadPosition (stretch, positions, (double) sound->length);
        stretch.outLeft = outLeft + done;
        stretch.outRight = outRight != nullptr ? outRight + done : nullptr;
        MixStretch (stretch);

        if (endsHere || fallsSilent)
        {
            stopNote (0.0f, false);
            return;
        }
    }
}

bool SamplerVoiceLog::StepReadPosition (VoiceStretch& stretch, double* positions, double endPosition)
{
    // The positions are those of adding the pitch ratio in turn. Where the additions
    // move by an even step, the stretch forms exactly those positions itself, and its
    // end is known at once; elsewhere they are added up here.
    stretch.firstPosition = readPosition;
    stretch.positionStep = pitchRatio;
    stretch.positions = nullptr;
    double increment = 0.0;

    if (HasEvenSteps (readPosition, pitchRatio, stretch.count, increment))
    {
        const auto next = readPosition + (double) stretch.count * increment;

        if (next <= endPosition)
        {
            stretch.positionStep = increment;
            readPosition = next;
            return false;
        }
    }

    stretch.positions = positions;
    positions[0] = readPosition;
    FillSteps (readPosition, pitchRatio, positions + 1, stretch.count);

    // A sample plays when the position it was read at had not passed the end;
    // the note ends after the first sample whose next position has.
    const auto endsHere = positions[stretch.count] > endPosition;

    if (endsHere)
        stretch.count = (int) (std::upper_bound (positions + 1, positions + stretch.count + 1, endPosition) - positions);

    readPosition = positions[stretch.count];
    return endsHere;
}

} // namespace juce
