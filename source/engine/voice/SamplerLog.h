#pragma once

#include "SampleMemory.h"
#include "RandomDraws.h"
#include "WaveSummary.h"
#include "SamplerKernels.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace juce
{

/** The amplitude envelope of one sampler voice: attack, decay, sustain and release
    with per-sample rates computed once per note, in one of three curve shapes:
    0 "Log" (exponential decay and release), 1 "1/x" and 2 "Atan". Any other mode
    holds its starting level.

    Each stage's level is computed from its start: the k-th sample of a "Log" decay or
    release is the start times the factor to the power k, that of any other stage the
    start plus or minus k rates, in double and rounded to float. A fall slower than a
    float step of its level still falls, and none of the rounding carries over. A stage
    ends at its first level (as a float) that reaches its end.
*/
class CurveEnvelope
{
public:
    enum State
    {
        idle = 0,
        attack,
        decay,
        sustain,
        release
    };

    CurveEnvelope();

    /** Stores the settings of the note about to start and computes its rates; a running
        stage goes on at its new rate from the level it reached. */
    void setParameters (double rate, const ADSR::Parameters& parameters, int curveMode);

    /** Starts the envelope for a new note. */
    void noteOn();

    /** Moves a running envelope into its release. */
    void noteOff();

    /** Returns to idle at level 0. */
    void reset();

    /** Advances one sample and returns the envelope's output, 0 to 1. */
    float getNextSample();

    /** Writes the next numSamples outputs, the very values of that many getNextSample()
        calls, stage by stage on vectors. "Atan" computes its curve from polynomials
        within 2.5e-7 of the exact one. */
    void render (float* output, int numSamples);

    /** True when the output is below threshold and can only stay there until the next
        note: in decay, sustain or release the level only falls (and an unknown curve
        mode holds it), so once its shaped output is below threshold it stays below. */
    bool staysBelow (float threshold) const noexcept;

    int getState() const noexcept { return envelopeState; }
    float getLevel() const noexcept { return envelopeLevel; }

    /** The output at the current level, as the envelope's curve shapes it. */
    float getOutput() const { return shape (envelopeLevel); }
    float getAttackRate() const noexcept { return attackRate; }
    float getDecayRate() const noexcept { return decayRate; }
    float getReleaseRate() const noexcept { return releaseRate; }

    /** The "1/x" curve's output for an internal level. */
    static float reciprocalCurve (float level);

    /** The "Atan" curve's output for an internal level. */
    static float arctangentCurve (float level);

    /** The seconds in which an attack of the given time rises from silence to full level:
        its rate raises the level by 3 / (time³ × rate) every sample, so at any rate it
        takes time³ / 3, up to the sample that reaches full level. */
    static double secondsToFullLevel (float attackSeconds);

    /** The seconds in which a decay or release of the given time, stepped at this rate and
        falling from full level toward silence, takes the output to 1/e of the output it
        started from. A "Log" fall is exponential, its time is its time constant; "1/x" and
        "Atan" take the level down by their rate every sample and shape it. A mode that
        holds its level has no fall: its time stays as it is. */
    static double secondsToOneOverE (int curveMode, float fallSeconds, double rate);

private:
    float shape (float level) const;

    template <typename Curve>
    void renderStages (float* output, int numSamples);

    /** Writes the run of the current attack, decay or release from output[done] up to
        numSamples, through its end, which then begins the next stage. */
    template <typename Curve>
    void renderRun (float* output, int& done, int numSamples);

    /** Enters a stage from the current level. */
    void beginStage (int state);

    int curveMode = 0;
    int envelopeState = idle;
    ADSR::Parameters envelopeParameters { 0.1f, 0.1f, 1.0f, 0.1f };
    double envelopeRate = 96000.0;
    float envelopeLevel = 0.0f;
    float sustainLevel = 1.0f;
    float attackRate = 0.0f;
    float decayRate = 0.0f;
    float releaseRate = 0.0f;

    // The running stage: its first level, and how many of its samples were output.
    float stageStart = 0.0f;
    int64 stageSamples = 0;

    // A "Log" fall's factor to the powers 0 to fallGroup, and the anchor of the group
    // of its next sample.
    double fallPowers[sampler_kernels::fallGroup + 1] {};
    double fallAnchor = 0.0;
};

//==============================================================================
/** One loaded sample: the decoded audio of a file (at most two channels), the notes
    it answers, its root note, and the note settings that the processor refreshes
    every block and a voice copies when a note starts.
*/
class SamplerSoundLog : public SynthesiserSound
{
public:
    /** Decodes the source; with a SampleMemory, into memory taken from it, which
        goes back to it when the sound is freed. */
    SamplerSoundLog (const String& name,
                     AudioFormatReader& source,
                     const BigInteger& notes,
                     int midiNoteForNormalPitch,
                     double attackTimeSecs,
                     double releaseTimeSecs,
                     double maxSampleLengthSeconds,
                     SampleMemory* memoryToReuse = nullptr);

    ~SamplerSoundLog() override;

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

    /** True when the file gave audio to play; a sound without data is never played. */
    bool hasData() const noexcept { return sampleData != nullptr; }

    String sampleName;
    std::unique_ptr<AudioBuffer<float>> sampleData;
    double sourceSampleRate = 0.0;
    BigInteger midiNotes;
    int length = 0;
    int midiRootNote = 0;

    /** What the window draws of the sound, made with it on the thread that decodes it. */
    WaveSummary waveform;

    // Note settings, written by the processor under the synthesiser's lock and
    // read by voices at note start (also under that lock).
    float envelopeRate = 0.0f;
    float volumeGain = 1.0f;
    float pan = 0.0f;
    float randomPitch = 0.0f;
    float randomOther = 0.0f;
    float probability = 1.0f;
    float velocityToVolume = 0.0f;
    float velocityToStart = 0.0f;
    float velocityToProbability = 0.0f;
    bool startRangeOneSecond = false;
    int curveMode = 0;
    ADSR::Parameters envelopeParameters { 0.1f, 0.1f, 1.0f, 0.1f };

private:
    SampleMemory* const memory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerSoundLog)
};

//==============================================================================
/** Plays one note of a SamplerSoundLog: decides by probability whether it plays,
    detunes it at random, takes level, start position and pan from velocity and a
    random spread, and shapes it with a CurveEnvelope under a constant-power pan.
*/
class SamplerVoiceLog final : public SynthesiserVoice
{
public:
    /** Below this envelope output (-120 dB) a falling note is inaudible: the voice ends. */
    static constexpr float silentEnvelopeLevel = 1.0e-6f;

    /** A voice that takes its random draws from this source (by default one that is never
        seeded), and ends its note once the envelope stays below silentBelow; with 0 it
        plays on until the read position passes the sample's end. */
    explicit SamplerVoiceLog (RandomDraws& randomDraws = RandomDraws::Unseeded(), float silentBelow = silentEnvelopeLevel);
    ~SamplerVoiceLog() override;

    bool canPlaySound (SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newValue) override;
    void controllerMoved (int controllerNumber, int newValue) override;
    void renderNextBlock (AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using SynthesiserVoice::renderNextBlock;

    double getPitchRatio() const noexcept { return pitchRatio; }
    double getReadPosition() const noexcept { return readPosition; }
    float getLeftGain() const noexcept { return leftGain; }
    float getRightGain() const noexcept { return rightGain; }
    const CurveEnvelope& getEnvelope() const noexcept { return envelope; }

    /** How many notes this voice was given and skipped by probability. */
    int CountSkippedNotes() const noexcept { return notesSkipped; }

private:
    /** The most samples whose envelope values are computed at once. */
    static constexpr int stretchLength = 256;

    /** Moves the read position over a stretch and tells the stretch where it reads
        (in positions, with room for one more than the count, where it needs them);
        true when the sample ends within it (its count then ends there). */
    bool StepReadPosition (sampler_kernels::VoiceStretch& stretch, double* positions, double endPosition);

    const float silenceLevel;

    // The sound of the sounding note (held by the synthesiser until the note is
    // cleared), reached without copying its reference-counted pointer every block.
    const SamplerSoundLog* playingSound = nullptr;
    double pitchRatio = 0.0;
    double readPosition = 0.0;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    CurveEnvelope envelope;
    RandomDraws& draws;
    int notesSkipped = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerVoiceLog)
};

} // namespace juce
