#include "SamplerLog.h"
#include "ExactSteps.h"
#include "SamplerKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>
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

double CurveEnvelope::secondsToOneOverE (int mode, float fallSeconds, double rate)
{
    if (mode != 1 && mode != 2)
        return fallSeconds;

    // Down to 1/e the level stays within one binade, where it falls by the same float
    // step every sample (the rate rounded to the level's precision, so that a slow fall
    // steps slower than its rate, or not at all). Two steps from full level tell it, as
    // a rate halfway between two steps alternates them.
    CurveEnvelope envelope;
    envelope.setParameters (rate, { 0.0f, fallSeconds, 0.0f, fallSeconds }, mode);
    envelope.noteOn();
    envelope.getNextSample();
    envelope.getNextSample();
    const auto step = (1.0 - (double) envelope.getLevel()) / 2.0;

    if (step <= 0.0)
        return std::numeric_limits<double>::infinity();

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

float CurveEnvelope::factorFallingThrough (int numSamples, float floor) const noexcept
{
    if (curveMode != 0 || (envelopeState != decay && envelopeState != release))
        return 0.0f;

    const auto factor = envelopeState == decay ? decayRate : releaseRate;
    const auto end = envelopeState == decay ? sustainLevel : 0.0f;

    // n steps keep the level above level * (1 - n (1 - factor)), less the rounding
    // of n multiplications: above the stage's end (and far from underflow), the
    // stage goes on through them.
    const auto n = (double) numSamples;
    const auto lowest = (double) envelopeLevel * (1.0 - n * (1.0 - (double) factor)) * (1.0 - n * 1.0e-7);
    return lowest > (double) end && lowest > 1.0e-30 && lowest >= (double) floor ? factor : 0.0f;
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

// The state is tested once per run of one stage, not once per sample, and each
// run is shaped as a whole once its levels are written. Steps that add a constant
// fill the run independently of one another (FillSteps), so only the decay and
// release of "Log" go from one sample to the next. The level and state live in
// locals while the loops run: the output could alias the members, which would
// force a store and a reload of the level on every sample.
template <typename Curve>
void CurveEnvelope::renderStages (float* output, int numSamples)
{
    auto level = envelopeLevel;
    auto state = envelopeState;
    int i = 0;

    // Ends the run at the first level that reached the stage's end, which is then
    // held at endLevel as the next stage begins; the levels only rise or only fall.
    const auto endRunWhere = [&] (auto reachedEnd, float endLevel, int nextState)
    {
        // Mostly the stage goes on past the stretch, which its last level tells.
        if (! reachedEnd (output[numSamples - 1]))
        {
            level = output[numSamples - 1];
            i = numSamples;
            return;
        }

        auto* const end = std::partition_point (output + i, output + numSamples,
                                                [&] (float value) { return ! reachedEnd (value); });

        *end = level = endLevel;
        state = nextState;
        i = (int) (end - output) + 1;
    };

    const auto runFalling = [&] (float rate, float endLevel, int nextState)
    {
        if constexpr (Curve::addsItsRate)
        {
            FillSteps (level, -rate, output + i, numSamples - i);
            endRunWhere ([endLevel] (float value) { return value <= endLevel; }, endLevel, nextState);
            return;
        }

        while (i < numSamples)
        {
            level = Curve::Step (level, rate);

            if (level <= endLevel)
            {
                output[i++] = level = endLevel;
                state = nextState;
                return;
            }

            output[i++] = level;
        }
    };

    while (i < numSamples)
    {
        const auto runStart = i;

        switch (state)
        {
            case attack:
                FillSteps (level, attackRate, output + i, numSamples - i);
                endRunWhere ([] (float value) { return value >= 1.0f; }, 1.0f, decayRate > 0.0f ? decay : sustain);
                break;

            case decay:
                runFalling (decayRate, sustainLevel, sustain);
                break;

            case sustain:
                level = sustainLevel;
                output[i] = level;
                Curve::Shape (output + i, 1);
                std::fill (output + i + 1, output + numSamples, output[i]);
                i = numSamples;
                continue;

            case release:
                runFalling (releaseRate, 0.0f, idle);
                break;

            case idle:
            default:
                std::fill (output + i, output + numSamples, 0.0f);
                i = numSamples;
                continue;
        }

        Curve::Shape (output + runStart, i - runStart);
    }

    envelopeLevel = level;
    envelopeState = state;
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

    // Values stepped ahead with other voices' falls serve the render they were stepped
    // for, and no later one.
    const auto* const stepped = std::exchange (fallenCount, 0) == numSamples ? fallenValues : nullptr;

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

    for (int done = 0; done < numSamples; done += stretchLength)
    {
        stretch.count = std::min (stretchLength, numSamples - done);

        // A "Log" fall is a chain of multiplications, one per sample: the mixing
        // steps it itself, so that the chain runs alongside the other work, unless
        // it may fall silent within the stretch.
        stretch.fallingFactor = stepped != nullptr ? 0.0f : envelope.factorFallingThrough (stretch.count, silenceLevel);
        stretch.fallingFrom = envelope.getLevel();
        stretch.envelope = stepped != nullptr ? stepped : stretch.fallingFactor > 0.0f ? nullptr : envelopeValues;
        auto fallsSilent = false;

        if (stretch.envelope == envelopeValues)
        {
            envelope.render (envelopeValues, stretch.count);

            // The note ends at its first silent sample, wherever the blocks begin, so
            // the output does not depend on the block size.
            fallsSilent = envelope.staysBelow (silenceLevel);

            if (fallsSilent)
                stretch.count = FirstSilentOutput (envelopeValues, stretch.count, silenceLevel);
        }

        const auto endsHere = StepReadPosition (stretch, positions, (double) sound->length);
        stretch.outLeft = outLeft + done;
        stretch.outRight = outRight != nullptr ? outRight + done : nullptr;
        const auto lastFallen = MixStretch (stretch);

        if (stretch.envelope == nullptr)
            envelope.fallenTo (lastFallen);
        else if (stretch.envelope == stepped)
            envelope.fallenTo (stepped[stretch.count - 1]);

        if (endsHere || fallsSilent)
        {
            stopNote (0.0f, false);
            return;
        }
    }
}

void SamplerVoiceLog::StepFallsTogether (SynthesiserVoice* const* voices, int numVoices, int numSamples) noexcept
{
    if (numSamples > stretchLength)
        return;

    constexpr int mostAtOnce = 32;
    float levels[mostAtOnce], factors[mostAtOnce];
    float* outputs[mostAtOnce];
    SamplerVoiceLog* falling[mostAtOnce];
    int gathered = 0;

    const auto stepGathered = [&]
    {
        sampler_kernels::StepFalls (levels, factors, outputs, gathered, numSamples);

        for (int c = 0; c < gathered; ++c)
            falling[c]->fallenCount = numSamples;

        gathered = 0;
    };

    for (int v = 0; v < numVoices; ++v)
    {
        // The class is final: comparing the types is the cast's check, for a fraction of its cost.
        if (! voices[v]->isVoiceActive() || typeid (*voices[v]) != typeid (SamplerVoiceLog))
            continue;

        auto& voice = *static_cast<SamplerVoiceLog*> (voices[v]);
        const auto factor = voice.playingSound != nullptr ? voice.envelope.factorFallingThrough (numSamples, voice.silenceLevel) : 0.0f;

        if (factor <= 0.0f)
            continue;

        levels[gathered] = voice.envelope.getLevel();
        factors[gathered] = factor;
        outputs[gathered] = voice.fallenValues;
        falling[gathered] = &voice;

        if (++gathered == mostAtOnce)
            stepGathered();
    }

    // A fall alone runs faster alongside its voice's mixing, as the voice steps it itself.
    if (gathered > 1)
        stepGathered();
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
