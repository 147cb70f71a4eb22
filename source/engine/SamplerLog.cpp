#include "SamplerLog.h"

#include <cmath>

namespace juce
{

namespace
{
    // Every random draw of a note comes from its own freshly seeded generator.
    float RandomDraw()
    {
        return Random().nextFloat();
    }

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
}

void CurveEnvelope::noteOn()
{
    if (envelopeState == release && releaseRate <= 0.0f)
        envelopeLevel = 0.0f;

    if (attackRate > 0.0f)
    {
        envelopeState = attack;
    }
    else if (decayRate > 0.0f)
    {
        envelopeLevel = 1.0f;
        envelopeState = decay;
    }
    else
    {
        envelopeState = sustain;
    }
}

void CurveEnvelope::noteOff()
{
    if (envelopeState == idle)
        return;

    if (envelopeParameters.release > 0.0f)
    {
        envelopeState = release;
    }
    else
    {
        envelopeLevel = 0.0f;
        envelopeState = idle;
    }
}

void CurveEnvelope::reset()
{
    envelopeLevel = 0.0f;
    envelopeState = idle;
}

float CurveEnvelope::reciprocalCurve (float level)
{
    const auto denominator = (1.0f - level) * 99.0f + 1.0f;
    return denominator <= 0.0f ? 0.0f : 1.0f / denominator - 0.01f;
}

float CurveEnvelope::arctangentCurve (float level)
{
    if (level >= 1.0f)
        return 1.0f;

    if (level <= 0.0f)
        return 0.0f;

    return (float) (1.0 + (-0.66347) * std::atan (15.707963268 * (1.0 - (double) level)));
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
    if (envelopeState == idle)
        return 0.0f;

    if (curveMode < 0 || curveMode > 2)
        return envelopeLevel;

    const auto multiplicative = curveMode == 0;

    switch (envelopeState)
    {
        case attack:
            envelopeLevel += attackRate;

            if (envelopeLevel >= 1.0f)
            {
                envelopeLevel = 1.0f;
                envelopeState = decayRate > 0.0f ? decay : sustain;
            }

            return shape (envelopeLevel);

        case decay:
            envelopeLevel = multiplicative ? envelopeLevel * decayRate : envelopeLevel - decayRate;

            if (envelopeLevel <= sustainLevel)
            {
                envelopeLevel = sustainLevel;
                envelopeState = sustain;
            }

            return shape (envelopeLevel);

        case sustain:
            envelopeLevel = sustainLevel;
            return shape (envelopeLevel);

        case release:
            envelopeLevel = multiplicative ? envelopeLevel * releaseRate : envelopeLevel - releaseRate;

            if (envelopeLevel <= 0.0f)
            {
                envelopeLevel = 0.0f;
                envelopeState = idle;
                return 0.0f;
            }

            return shape (envelopeLevel);

        default:
            return 0.0f;
    }
}

//==============================================================================
SamplerSoundLog::SamplerSoundLog (const String& name,
                                  AudioFormatReader& source,
                                  const BigInteger& notes,
                                  int midiNoteForNormalPitch,
                                  double attackTimeSecs,
                                  double releaseTimeSecs,
                                  double maxSampleLengthSeconds)
    : sampleName (name),
      sourceSampleRate (source.sampleRate),
      midiNotes (notes),
      midiRootNote (midiNoteForNormalPitch)
{
    // A damaged header can claim frames without any channel to hold them.
    if (sourceSampleRate > 0 && source.lengthInSamples > 0 && source.numChannels > 0)
    {
        const auto cap = (int64) (sourceSampleRate * maxSampleLengthSeconds);
        length = (int) jlimit ((int64) 0, (int64) std::numeric_limits<int>::max() - 4, jmin (source.lengthInSamples, cap));
    }

    if (length > 0)
    {
        sampleData = std::make_unique<AudioBuffer<float>> (jmin (2, (int) source.numChannels), length + 4);
        source.read (sampleData.get(), 0, length + 4, 0, true, true);

        envelopeParameters.attack = (float) attackTimeSecs;
        envelopeParameters.release = (float) releaseTimeSecs;
    }
}

SamplerSoundLog::~SamplerSoundLog() = default;

bool SamplerSoundLog::appliesToNote (int midiNoteNumber)
{
    return midiNotes[midiNoteNumber];
}

bool SamplerSoundLog::appliesToChannel (int)
{
    return true;
}

//==============================================================================
SamplerVoiceLog::SamplerVoiceLog() = default;
SamplerVoiceLog::~SamplerVoiceLog() = default;

bool SamplerVoiceLog::canPlaySound (SynthesiserSound* sound)
{
    return dynamic_cast<const SamplerSoundLog*> (sound) != nullptr;
}

void SamplerVoiceLog::startNote (int midiNoteNumber, float velocity, SynthesiserSound* synthSound, int)
{
    const auto* sound = dynamic_cast<const SamplerSoundLog*> (synthSound);

    if (sound == nullptr)
        return;

    // A file without audio, or a voice not yet given a playback rate, has nothing to play.
    if (! sound->hasData() || getSampleRate() <= 0.0)
    {
        clearCurrentNote();
        return;
    }

    const auto chance = RandomDraw() * (1.0f - sound->velocityToProbability)
                        + (1.0f - velocity) * sound->velocityToProbability;

    if (chance > sound->probability)
    {
        clearCurrentNote();
        return;
    }

    auto semitones = (float) midiNoteNumber - (float) sound->midiRootNote;

    if (sound->randomPitch > 0.0f)
        semitones += (RandomDraw() - 0.5f) * sound->randomPitch * sound->randomPitch * 6.0f;

    pitchRatio = std::pow (2.0, (double) semitones / 12.0) * sound->sourceSampleRate / getSampleRate();

    const auto spread = sound->randomOther;
    const auto randomisedVelocity = velocity * (1.0f - 0.5f * spread + RandomDraw() * spread);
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

    const auto effectivePan = sound->pan + (2.0f * RandomDraw() - 1.0f) * spread * spread;
    const auto halfPan = -0.5f * effectivePan;
    leftGain = halfPan + 0.5f <= 0.0f ? 0.0f : gain * std::sqrt (halfPan + 0.5f);
    rightGain = 0.5f - halfPan <= 0.0f ? 0.0f : gain * std::sqrt (0.5f - halfPan);

    envelope.setParameters ((double) sound->envelopeRate, sound->envelopeParameters, sound->curveMode);
    envelope.noteOn();
}

void SamplerVoiceLog::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        envelope.noteOff();
        return;
    }

    clearCurrentNote();
    envelope.reset();
}

void SamplerVoiceLog::pitchWheelMoved (int) {}
void SamplerVoiceLog::controllerMoved (int, int) {}

void SamplerVoiceLog::renderNextBlock (AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    const auto* sound = dynamic_cast<const SamplerSoundLog*> (getCurrentlyPlayingSound().get());

    if (sound == nullptr || ! sound->hasData() || outputBuffer.getNumChannels() == 0)
        return;

    const auto& data = *sound->sampleData;
    const auto* inLeft = data.getReadPointer (0);
    const auto* inRight = data.getNumChannels() > 1 ? data.getReadPointer (1) : nullptr;
    auto* outLeft = outputBuffer.getWritePointer (0, startSample);
    auto* outRight = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;
    const auto endPosition = (double) sound->length;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = (int) readPosition;
        const auto alpha = (float) (readPosition - index);
        const auto inverseAlpha = 1.0f - alpha;

        auto left = inLeft[index] * inverseAlpha + inLeft[index + 1] * alpha;
        auto right = inRight != nullptr ? inRight[index] * inverseAlpha + inRight[index + 1] * alpha : left;

        const auto envelopeValue = envelope.getNextSample();
        left *= leftGain * envelopeValue;
        right *= rightGain * envelopeValue;

        if (outRight != nullptr)
        {
            outLeft[i] += left;
            outRight[i] += right;
        }
        else
        {
            outLeft[i] += (left + right) * 0.5f;
        }

        readPosition += pitchRatio;

        if (readPosition > endPosition)
        {
            stopNote (0.0f, false);
            break;
        }
    }
}

} // namespace juce
