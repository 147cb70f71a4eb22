/*
 * Builds a per-sample amplitude envelope with three curve modes and plays a loaded sample through
 * it as a synthesiser voice. CurveEnvelope holds a level and a stage (attack, decay, sustain,
 * release, idle). setParameters turns the times into per-sample rates. The curve mode picks either
 * multiplicative steps (mode 0) or subtractive steps followed by a reciprocal or arctangent
 * shaping. SamplerSoundLog reads a capped number of frames, plus four of padding, into a buffer
 * when it is built. SamplerVoiceLog draws probability, pitch, start and pan from that sound's
 * settings in startNote, sets up and starts the envelope, and then mixes interpolated frames
 * scaled by the envelope until its read position passes the sample's end.
 */
#include "SamplerLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace juce
{

namespace
{
    float CubeOf (float x)
    {
        return x * x * x;
    }

    // The subtractive step per sample of the reciprocal mode falls with the cube of (time + 0.1
    // s). For example, time 0.9 s at 48000 Hz gives 0.004 / (1.0 × 48000) ≈ 8.3e-8. A zero or
    // negative time gives -1, which the "rate > 0" tests in noteOn and at the end of attack read
    // as "skip this stage".
    float ReciprocalRate (float time, double rate)
    {
        if (time <= 0.0f)
            return -1.0f;

        return (float) ((double) 0.004f / ((double) CubeOf (time + 0.1f) * rate));
    }

    float ArctangentRate (float time, double rate)
    {
        // This mode's step is 0.04 × 0.3 / …, three times the reciprocal mode's step for the same
        // time.
        if (time <= 0.0f)
            return -0.3f;

        return (float) ((double) 0.04f / ((double) CubeOf (time + 0.1f) * rate)) * 0.3f;
    }

    float ExponentialRate (float time, double rate)
    {
        if (time <= 0.0f)
            return -1.0f;

        // After time × rate samples, the multiplier (1 − 1/N)^N leaves about 1/e of the starting
        // level. For example, 0.5 s at 48000 Hz gives N = 24000 and a multiplier ≈ 0.9999583.
        return (float) (1.0 - 1.0 / ((double) time * rate));
    }
    // A damaged header can describe frames that some readers cannot walk: no
    // channel, samples too small to take a byte (a division by zero), or frames
    // larger than their read buffer (a loop that never ends).
    bool HasPlausibleFrames (const AudioFormatReader& source)
    {
        return source.numChannels > 0 && source.numChannels <= 256
               && source.bitsPerSample >= 8 && source.bitsPerSample <= 64;
    }

    constexpr double arctangentSlope = 15.707963268;
    constexpr double arctangentScale = -0.66347;

    double ExactArctangentCurve (double level)
    {
        // At level 1 the atan term is 0, so the curve is exactly 1. At level 0 it is only close to
        // 0, so the callers clamp both ends.
        return 1.0 + arctangentScale * std::atan (arctangentSlope * (1.0 - level));
    }

    /** The "Atan" curve as one cubic per stretch of levels, each matching the curve
        and its slope at both ends (Hermite): the error stays below 1e-8, far under
        a float step, and a lookup costs three multiplications. */
    class ArctangentTable
    {
    public:
        // A level maps to position level × 512; the whole part picks the cubic and the fraction is
        // its t in 0..1.
        static constexpr int intervals = 512;

        ArctangentTable()
        {
            // This is the derivative of ExactArctangentCurve with respect to the level, divided by
            // intervals so that it is a slope per unit of t within one interval.
            const auto slope = [] (double level)
            {
                const auto x = arctangentSlope * (1.0 - level);
                return -arctangentScale * arctangentSlope / (1.0 + x * x) / intervals;
            };

            for (int i = 0; i < intervals; ++i)
            {
                const auto from = (double) i / intervals;
                const auto to = (double) (i + 1) / intervals;
                const auto y0 = ExactArctangentCurve (from), y1 = ExactArctangentCurve (to);
                const auto m0 = slope (from), m1 = slope (to);
                // With c0 = y0 and c1 = m0, these c2 and c3 make the cubic equal y1 with slope m1
                // at t = 1.
                cubics[(size_t) i] = { y0, m0, 3.0 * (y1 - y0) - 2.0 * m0 - m1, 2.0 * (y0 - y1) + m0 + m1 };
            }
        }

        /** For levels in 0..1. */
        double operator() (float level) const noexcept
        {
            const auto position = (double) level * intervals;
            // The min keeps level 1.0 (position 512) in the last cubic with t = 1, which gives
            // that cubic's end value.
            const auto index = std::min ((int) position, intervals - 1);
            const auto t = position - index;
            const auto& c = cubics[(size_t) index];
            // Horner form evaluates c0 + c1·t + c2·t² + c3·t³ with three multiplications.
            return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
        }

    private:
        std::array<std::array<double, 4>, intervals> cubics {};
    };

    // Built once at static initialisation, so the render loops only read from it.
    const ArctangentTable arctangentTable;

    // Internal helpers, so that the stage loops can inline them (a PIC build may
    // not inline the class's exported functions).
    float ReciprocalShape (float level) noexcept
    {
        // Branch-free, so that loops over many levels vectorise: the division is by a
        // positive value in every case, and a mask makes the result 0 where the
        // denominator is not positive (levels above 1.01, which the envelope never reaches).
        const auto denominator = (1.0f - level) * 99.0f + 1.0f;
        // Worked values: level 0 gives a denominator of 100, so 0.01 − 0.01 = 0. Level 0.5 gives
        // 50.5, so ≈ 0.0098. Level 1 gives 1, so 0.99: this curve tops out at 0.99, not 1.
        const auto reciprocal = 1.0f / std::max (denominator, std::numeric_limits<float>::min()) - 0.01f;
        // The comparison is 0 or 1, so the multiply replaces a branch.
        return reciprocal * (float) (denominator > 0.0f);
    }

    float ArctangentShapeFromTable (float level) noexcept
    {
        // The table's end values are only close to 0 and 1, so both ends are pinned here exactly
        // as in arctangentCurve.
        if (level >= 1.0f)
            return 1.0f;

        if (level <= 0.0f)
            return 0.0f;

        return (float) arctangentTable (level);
    }

    /** How each curve mode steps its level and shapes its output, for the stage loops. */
    struct LogCurve
    {
        // Mode 0 multiplies the level by its rate and leaves the levels unshaped; the stage loops
        // see only Step and Shape.
        static float Step (float level, float rate) noexcept { return level * rate; }
        static void Shape (float*, int) noexcept {}
    };

    struct ReciprocalCurve
    {
        // The rate is subtracted, and Shape afterwards maps the linear level through the
        // reciprocal curve.
        static float Step (float level, float rate) noexcept { return level - rate; }

        static void Shape (float* levels, int numSamples) noexcept
        {
            for (int i = 0; i < numSamples; ++i)
                levels[i] = ReciprocalShape (levels[i]);
        }
    };

    struct ArctangentCurve
    {
        // The same subtractive step, shaped through the table rather than the exact atan.
        static float Step (float level, float rate) noexcept { return level - rate; }

        static void Shape (float* levels, int numSamples) noexcept
        {
            for (int i = 0; i < numSamples; ++i)
                levels[i] = ArctangentShapeFromTable (levels[i]);
        }
    };
} // namespace

//==============================================================================
CurveEnvelope::CurveEnvelope()
{
    // Gives the rates valid values before any voice calls setParameters.
    setParameters (96000.0, envelopeParameters, 0);
}

void CurveEnvelope::setParameters (double rate, const ADSR::Parameters& parameters, int mode)
{
    envelopeRate = rate;
    envelopeParameters = parameters;
    curveMode = mode;
    sustainLevel = parameters.sustain;

    // The attack adds 3 / (attack³ × rate) per sample, so 0 to 1 takes attack³ / 3 seconds in
    // every mode. For example, attack 0.5 s takes 0.125 / 3 ≈ 0.042 s. A zero attack gives -1,
    // which skips the attack.
    attackRate = parameters.attack <= 0.0f ? -1.0f
                                           : (float) (3.0 / ((double) CubeOf (parameters.attack) * envelopeRate));

    // Mode 0 uses multipliers, mode 1 uses reciprocal steps, and any other mode uses the
    // arctangent steps, although getNextSample and render freeze the level for modes outside 0..2.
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
    // A retrigger during a release that has no usable rate starts from 0. Otherwise the attack
    // climbs on from the current level.
    if (envelopeState == release && releaseRate <= 0.0f)
        envelopeLevel = 0.0f;

    if (attackRate > 0.0f)
    {
        envelopeState = attack;
    }
    else if (decayRate > 0.0f)
    {
        // Skipping the attack jumps straight to full level so that the decay has something to fall
        // from.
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

    // This tests the release time rather than the rate; a zero time silences the envelope at once.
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
    // These static versions let callers shape a single level outside the render loops.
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

float CurveEnvelope::arctangentCurveFromTable (float level)
{
    return ArctangentShapeFromTable (level);
}

// Per-sample shaping for getNextSample uses the exact arctangent; render uses the table instead.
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

    // An unknown mode holds the level without stepping or shaping it.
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
                // The attack hands over to decay only if there is a positive decay rate, so a zero
                // decay goes straight to sustain.
                envelopeState = decayRate > 0.0f ? decay : sustain;
            }

            return shape (envelopeLevel);

        case decay:
            envelopeLevel = multiplicative ? envelopeLevel * decayRate : envelopeLevel - decayRate;

            // Overshooting the sustain level is clamped, so the decay ends exactly on it.
            if (envelopeLevel <= sustainLevel)
            {
                envelopeLevel = sustainLevel;
                envelopeState = sustain;
            }

            return shape (envelopeLevel);

        case sustain:
            // Sustain reads sustainLevel on every sample, so a level changed by setParameters is
            // taken up at once.
            envelopeLevel = sustainLevel;
            return shape (envelopeLevel);

        case release:
            envelopeLevel = multiplicative ? envelopeLevel * releaseRate : envelopeLevel - releaseRate;

            if (envelopeLevel <= 0.0f)
            {
                envelopeLevel = 0.0f;
                envelopeState = idle;
                // A finished release returns 0 directly, without shaping, and goes idle.
                return 0.0f;
            }

            return shape (envelopeLevel);

        default:
            return 0.0f;
    }
}

void CurveEnvelope::render (float* output, int numSamples)
{
    switch (curveMode)
    {
        case 0:  renderStages<LogCurve> (output, numSamples); return;
        case 1:  renderStages<ReciprocalCurve> (output, numSamples); return;
        case 2:  renderStages<ArctangentCurve> (output, numSamples); return;
        // An unknown mode fills the block with the held level, or with 0 when idle, unshaped as in
        // getNextSample.
        default: std::fill (output, output + numSamples, envelopeState == idle ? 0.0f : envelopeLevel); return;
    }
}

// The state is tested once per stretch of one stage, not once per sample. The
// stage loops write levels; the curve then shapes them all in one pass (every
// curve maps the level 0 of an ended release, and of idle, to 0).
template <typename Curve>
void CurveEnvelope::renderStages (float* output, int numSamples)
{
    int i = 0;

    while (i < numSamples)
    {
        switch (envelopeState)
        {
            case attack:
                while (i < numSamples)
                {
                    envelopeLevel += attackRate;

                    if (envelopeLevel >= 1.0f)
                    {
                        envelopeLevel = 1.0f;
                        envelopeState = decayRate > 0.0f ? decay : sustain;
                        // After writing full level, the break returns to the outer switch, so the
                        // next stage runs in the same block.
                        output[i++] = 1.0f;
                        break;
                    }

                    output[i++] = envelopeLevel;
                }
                break;

            case decay:
                while (i < numSamples)
                {
                    envelopeLevel = Curve::Step (envelopeLevel, decayRate);

                    if (envelopeLevel <= sustainLevel)
                    {
                        envelopeLevel = sustainLevel;
                        envelopeState = sustain;
                        output[i++] = envelopeLevel;
                        break;
                    }

                    output[i++] = envelopeLevel;
                }
                break;

            case sustain:
                envelopeLevel = sustainLevel;
                // Sustain lasts until noteOff, so it fills the rest of the block in one go.
                std::fill (output + i, output + numSamples, sustainLevel);
                i = numSamples;
                break;

            case release:
                while (i < numSamples)
                {
                    envelopeLevel = Curve::Step (envelopeLevel, releaseRate);

                    if (envelopeLevel <= 0.0f)
                    {
                        envelopeLevel = 0.0f;
                        envelopeState = idle;
                        output[i++] = 0.0f;
                        break;
                    }

                    output[i++] = envelopeLevel;
                }
                break;

            case idle:
            default:
                std::fill (output + i, output + numSamples, 0.0f);
                i = numSamples;
                break;
        }
    }

    // The shaping runs once over the whole block, after every stage has written its linear levels.
    Curve::Shape (output, numSamples);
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
    // A reader with no rate, no frames or implausible frames leaves length at its initial value
    // and loads no data.
    if (sourceSampleRate > 0 && source.lengthInSamples > 0 && HasPlausibleFrames (source))
    {
        // For example, a 44100 Hz source capped at 10 s allows 441000 frames.
        const auto cap = (int64) (sourceSampleRate * maxSampleLengthSeconds);
        // The bound of max − 4 keeps length + 4, the buffer size, within int.
        length = (int) jlimit ((int64) 0, (int64) std::numeric_limits<int>::max() - 4, jmin (source.lengthInSamples, cap));
    }

    if (length > 0)
    {
        // At most two channels are kept. The four extra frames let the interpolation read index +
        // 1 while readPosition is at most length. JUCE's reader zero-fills frames past the
        // source's end.
        sampleData = std::make_unique<AudioBuffer<float>> (jmin (2, (int) source.numChannels), length + 4);
        source.read (sampleData.get(), 0, length + 4, 0, true, true);

        // The envelope times are stored only for a sound that has data.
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
    // A voice takes only sounds of this class, which renderNextBlock's static_cast relies on.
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

    // Blends a random draw with how soft the note is, weighted by velocityToProbability. At weight
    // 1 and velocity 0.8 the chance is 0.2, so the note plays if probability is at least 0.2; at
    // weight 0 only the draw counts.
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

    // This is the number of source frames read per output sample. For example, 12 semitones up
    // with a 44100 Hz source at 48000 Hz gives 2 × 0.91875 = 1.8375.
    pitchRatio = std::pow (2.0, (double) semitones / 12.0) * sound->sourceSampleRate / getSampleRate();

    const auto spread = sound->randomOther;
    // randomOther widens velocity around itself by (1 − spread/2 + draw × spread) and is reused as
    // the pan spread.
    const auto randomisedVelocity = velocity * (1.0f - 0.5f * spread + RandomDraw() * spread);
    const auto startCurve = jlimit (0.0f, 1.0f, 1.05f * randomisedVelocity);

    readPosition = 0.0;

    if (sound->velocityToStart >= 0.0001f)
    {
        const auto numFrames = sound->sampleData->getNumSamples();
        const auto range = sound->startRangeOneSecond ? (float) sound->sourceSampleRate : (float) numFrames;
        // Harder notes start earlier. With velocityToStart 1 the exponent is 3: startCurve 1
        // starts at 0, and startCurve 0.5 starts at 0.875 of the range.
        const auto start = (1.0f - std::pow (startCurve, 3.0f * sound->velocityToStart * sound->velocityToStart)) * range;

        // The interpolation reads one frame ahead, so the latest start is the
        // second-to-last frame; such a note ends after its first sample anyway.
        readPosition = jlimit (0.0, (double) (numFrames - 2), (double) start);
    }

    // At velocityToVolume 0 the level is a fixed 0.5; at 1 it is the randomised velocity. The gain
    // then follows its cube.
    const auto level = (1.0f - sound->velocityToVolume) * 0.5f + sound->velocityToVolume * randomisedVelocity;
    const auto gain = CubeOf (level) * sound->volumeGain;

    const auto effectivePan = sound->pan + (2.0f * RandomDraw() - 1.0f) * spread * spread;
    const auto halfPan = -0.5f * effectivePan;
    // This is a constant-power pan. Pan 0 gives each side √0.5 ≈ 0.707 × gain, and pan 1 gives
    // left 0 and right gain. The ≤ 0 guards catch a randomised pan beyond ±1 before the square
    // root.
    leftGain = halfPan + 0.5f <= 0.0f ? 0.0f : gain * std::sqrt (halfPan + 0.5f);
    rightGain = 0.5f - halfPan <= 0.0f ? 0.0f : gain * std::sqrt (0.5f - halfPan);

    // noteOn chooses the first stage from the rates, so setParameters must come first.
    envelope.setParameters ((double) sound->envelopeRate, sound->envelopeParameters, sound->curveMode);
    envelope.noteOn();
}

void SamplerVoiceLog::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // Tail-off lets the release run; the voice stays active and renders the fall.
        envelope.noteOff();
        return;
    }

    clearCurrentNote();
    // A hard stop frees the voice and silences the envelope, so a reused voice starts idle.
    envelope.reset();
}

void SamplerVoiceLog::pitchWheelMoved (int) {}
void SamplerVoiceLog::controllerMoved (int, int) {}

void SamplerVoiceLog::renderNextBlock (AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    // The synthesiser only starts this voice with sounds that canPlaySound() accepted.
    const auto* sound = static_cast<const SamplerSoundLog*> (getCurrentlyPlayingSound().get());

    // A sound without data, or an output with no channels, adds nothing to the block.
    if (sound == nullptr || ! sound->hasData() || outputBuffer.getNumChannels() == 0)
        return;

    const auto& data = *sound->sampleData;
    const auto stereoIn = data.getNumChannels() > 1;
    const auto stereoOut = outputBuffer.getNumChannels() > 1;

    // The channel layout is chosen once per block, so the sample loop has no such branch.
    if (stereoIn)
        stereoOut ? renderSamples<true, true> (*sound, outputBuffer, startSample, numSamples)
                  : renderSamples<true, false> (*sound, outputBuffer, startSample, numSamples);
    else
        stereoOut ? renderSamples<false, true> (*sound, outputBuffer, startSample, numSamples)
                  : renderSamples<false, false> (*sound, outputBuffer, startSample, numSamples);
}

template <bool stereoIn, bool stereoOut>
void SamplerVoiceLog::renderSamples (const SamplerSoundLog& sound, AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    const auto& data = *sound.sampleData;
    const auto* inLeft = data.getReadPointer (0);
    const auto* inRight = stereoIn ? data.getReadPointer (1) : nullptr;
    auto* outLeft = outputBuffer.getWritePointer (0, startSample);
    auto* outRight = stereoOut ? outputBuffer.getWritePointer (1, startSample) : nullptr;
    // Interpolation reads index + 1, which stays within the length + 4 frames for any readPosition
    // up to length.
    const auto endPosition = (double) sound.length;

    // The envelope is computed a stretch ahead; a note that ends mid-stretch resets it anyway.
    constexpr int stretch = 64;
    float envelopeValues[stretch];

    for (int done = 0; done < numSamples; done += stretch)
    {
        const auto count = std::min (stretch, numSamples - done);
        // The envelope is computed up to 64 values at a time, which lets its stage loops run over
        // a stretch of samples.
        envelope.render (envelopeValues, count);

        for (int i = 0; i < count; ++i)
        {
            const auto index = (int) readPosition;
            // For example, readPosition 10.25 mixes 0.75 × frame 10 with 0.25 × frame 11.
            const auto alpha = (float) (readPosition - index);
            const auto inverseAlpha = 1.0f - alpha;

            auto left = inLeft[index] * inverseAlpha + inLeft[index + 1] * alpha;
            // A mono source feeds both sides, so the pan gains still apply.
            auto right = stereoIn ? inRight[index] * inverseAlpha + inRight[index + 1] * alpha : left;

            left *= leftGain * envelopeValues[i];
            right *= rightGain * envelopeValues[i];

            if constexpr (stereoOut)
            {
                outLeft[done + i] += left;
                outRight[done + i] += right;
            }
            else
            {
                // A mono output averages the two panned sides.
                outLeft[done + i] += (left + right) * 0.5f;
            }

            readPosition += pitchRatio;

            // Passing the end stops the voice hard and returns; the rest of the block is left as
            // it was, since voices only add into it.
            if (readPosition > endPosition)
            {
                stopNote (0.0f, false);
                return;
            }
        }
    }
}

} // namespace juce
