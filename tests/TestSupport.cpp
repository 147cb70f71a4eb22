/*
 * Gives the tests their shared helpers. Replacing global new and delete counts heap allocations
 * and frees per thread, and interposing `pthread_mutex_lock` records which mutexes a thread locks
 * and how many it had to wait for. The counter and probe classes snapshot the thread-local totals
 * on construction and report differences, so they only ever see the calling thread. Under address
 * or thread sanitizer builds neither hook is compiled and both report unavailable. The remaining
 * helpers cover temporary folders, HOME overrides, tone files, rendering block by block, waiting
 * for reloads, pixel tests and synthetic mouse events.
 */
#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

//==============================================================================
// Heap allocations and mutex locks are counted per thread, so a test can watch
// the thread that plays the role of the host's audio thread. Sanitizers own
// operator new and the pthread functions (and allocate for their own
// bookkeeping), so under a sanitizer neither is probed.
namespace
{
    thread_local int64_t allocationsOnThisThread = 0;
    thread_local int64_t freesOnThisThread = 0;
    thread_local bool probingLocks = false;
    // Points at the vector of the live `LockProbe` on this thread, and is only used while
    // `probingLocks` is true.
    thread_local std::vector<const void*>* locksTaken = nullptr;
    thread_local int64_t lockWaitsOnThisThread = 0;

    // JUCE does not expose a parameter's listener list; an explicit template
    // instantiation may name a private member, which lets the tests count them.
    using ListenerArray = juce::Array<juce::AudioProcessorParameter::Listener*>;
    ListenerArray& ListenersOf (juce::AudioProcessorParameter& parameter);

    // Access checks are waived for the template argument of an explicit instantiation. The friend
    // defined inside this class therefore becomes the definition of `ListenersOf` declared above,
    // returning the private member that `member` points to.
    template <ListenerArray juce::AudioProcessorParameter::*member>
    struct ListenerListAccess
    {
        friend ListenerArray& ListenersOf (juce::AudioProcessorParameter& parameter) { return parameter.*member; }
    };

    template struct ListenerListAccess<&juce::AudioProcessorParameter::listeners>;

    // Always flags the left button and a click count of one. It marks the event as dragged
    // whenever the position differs from the down position.
    juce::MouseEvent MouseEventAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition, juce::ModifierKeys keys)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 position,
                 keys.withFlags (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &component,
                 &component,
                 now,
                 downPosition,
                 now,
                 1,
                 position != downPosition };
    }

    // The windowing code keeps the global key state in step with its events; here the test does.
    class HeldKeys
    {
    public:
        // Restores the previous modifiers when it goes out of scope, even if a mouse handler
        // throws.
        explicit HeldKeys (juce::ModifierKeys keys) : previous (juce::ModifierKeys::currentModifiers)
        {
            juce::ModifierKeys::currentModifiers = keys;
        }

        ~HeldKeys() { juce::ModifierKeys::currentModifiers = previous; }

    private:
        juce::ModifierKeys previous;
    };
} // namespace

// GCC names its sanitizers with macros, clang through __has_feature.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define KORVALE_SANITIZED_BUILD 1
 #endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined (KORVALE_SANITIZED_BUILD)

bool testing_support::LockProbe::Available() { return false; }
bool testing_support::AllocationCounter::Available() { return false; }

#else

namespace
{
    // The counter rises even when the allocation then fails. A zero size asks `malloc` for one
    // byte so `new` still returns a distinct non-null pointer.
    void* CountedAllocation (std::size_t size)
    {
        ++allocationsOnThisThread;

        if (auto* memory = std::malloc (size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }

    using MutexFunction = int (*) (pthread_mutex_t*);
    // `RTLD_NEXT` finds the next definition after this one, the C library's, so the interposed
    // `pthread_mutex_lock` below can pass the real work on.
    const auto realLock = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    const auto realTryLock = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
} // namespace

void* operator new (std::size_t size) { return CountedAllocation (size); }
void* operator new[] (std::size_t size) { return CountedAllocation (size); }
namespace
{
    // Deleting a null pointer is not counted as a free.
    void CountedFree (void* memory) noexcept
    {
        freesOnThisThread += memory != nullptr ? 1 : 0;
        std::free (memory);
    }
} // namespace

// All four delete forms share one counter, so frees are counted the same whatever form the
// compiler picks.
void operator delete (void* memory) noexcept { CountedFree (memory); }
void operator delete[] (void* memory) noexcept { CountedFree (memory); }
void operator delete (void* memory, std::size_t) noexcept { CountedFree (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { CountedFree (memory); }

// Every lock of the program's own code and JUCE's passes here: a lock that is
// not free at once is a wait.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Outside a probe every lock goes straight through, with no bookkeeping.
    if (! probingLocks)
        return realLock (mutex);

    probingLocks = false; // the bookkeeping below must not probe itself
    locksTaken->push_back (mutex);
    // A try-lock that succeeds at once means no wait. If it fails, the wait is counted and the
    // thread then blocks in the real lock, whose result is returned.
    auto result = realTryLock (mutex);

    if (result != 0)
    {
        ++lockWaitsOnThisThread;
        result = realLock (mutex);
    }

    probingLocks = true;
    return result;
}

bool testing_support::LockProbe::Available() { return true; }
bool testing_support::AllocationCounter::Available() { return true; }

#endif

namespace testing_support
{

// Starts from the thread's current totals. For example, three allocations after construction make
// `count()` return 3.
AllocationCounter::AllocationCounter() : start (allocationsOnThisThread), freesBefore (freesOnThisThread) {}
AllocationCounter::~AllocationCounter() = default;

int64_t AllocationCounter::count() const
{
    return allocationsOnThisThread - start;
}

int64_t AllocationCounter::frees() const
{
    return freesOnThisThread - freesBefore;
}

// A second probe on the same thread replaces the first one's vector. Destroying either probe stops
// probing for both.
LockProbe::LockProbe (std::vector<const void*>& locks)
    : waitsBefore (lockWaitsOnThisThread)
{
    locksTaken = &locks;
    probingLocks = true;
}

LockProbe::~LockProbe()
{
    probingLocks = false;
    locksTaken = nullptr;
}

int64_t LockProbe::Waits() const
{
    return lockWaitsOnThisThread - waitsBefore;
}

//==============================================================================
TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  // ctest runs tests in parallel processes: a name picked by looking
                  // for a free one could be picked by two of them at once.
                  .getChildFile ("korvale-test-" + juce::Uuid().toString()))
{
    // A Uuid in the name keeps parallel processes apart, and the destructor deletes everything the
    // test wrote inside.
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

juce::File WriteTone (const juce::File& file, const Tone& tone)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    jassert (format != nullptr);
    file.getParentDirectory().createDirectory();

    // The frame count is rounded. For example, 0.3 s at 44100 Hz gives 13230 frames, and every
    // channel gets the same sine value.
    const auto numFrames = (int) std::lround (tone.seconds * tone.sampleRate);
    juce::AudioBuffer<float> audio (tone.numChannels, numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto value = tone.level * (float) std::sin (juce::MathConstants<double>::twoPi * tone.frequency * i / tone.sampleRate);

        for (int channel = 0; channel < tone.numChannels; ++channel)
            audio.setSample (channel, i, value);
    }

    // Deleted first because a file output stream writes after any existing content.
    file.deleteFile();
    auto stream = file.createOutputStream();
    jassert (stream != nullptr);

    // Prefers 24 bits, otherwise the last depth the format lists. The quality is the last option
    // index, or 0 when the format offers none.
    const auto bits = format->getPossibleBitDepths().contains (24) ? 24 : format->getPossibleBitDepths().getLast();
    const auto quality = format->getQualityOptions().isEmpty() ? 0 : format->getQualityOptions().size() - 1;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), tone.sampleRate, (unsigned) tone.numChannels, bits, {}, quality));
    jassert (writer != nullptr);
    stream.release(); // the writer owns the stream now

    writer->writeFromAudioSampleBuffer (audio, 0, numFrames);
    return file;
}

juce::File Mp3Fixture()
{
    // The fixture directory comes from a build macro and is resolved beside the test program.
    return BesideThisProgram (KORVALE_FIXTURES_DIR).getChildFile ("tone440-mono-44k1.mp3");
}

float PeakLevel (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> Render (KorvaleZizozeVizuzuAudioProcessor& processor,
                                 const juce::MidiBuffer& firstBlockMidi,
                                 int numSamples,
                                 int blockSize,
                                 int numChannels)
{
    juce::AudioBuffer<float> output (numChannels, numSamples);
    output.clear();

    // Each block aliases the output's channels at `start`, so the processor writes straight into
    // the result. For example, 1000 samples in 512-sample blocks gives blocks of 512 and 488.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), numChannels, start, length);
        juce::MidiBuffer midi;

        // MIDI goes only into the first block, keeping its sample positions.
        if (start == 0)
            midi = firstBlockMidi;

        processor.processBlock (block, midi);
    }

    return output;
}

// Saves the previous HOME, or an empty string if it is unset, so the destructor can put it back.
ScopedHome::ScopedHome (const juce::File& home) : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
{
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

ScopedHome::~ScopedHome()
{
    setenv ("HOME", previous.toRawUTF8(), 1);
}

void Play (KorvaleZizozeVizuzuAudioProcessor& processor, std::optional<juce::MidiMessage> message, int blocks)
{
    // The message sits at sample 0. For example, `blocks` = 300 renders 153600 samples.
    juce::MidiBuffer midi;

    if (message.has_value())
        midi.addEvent (*message, 0);

    Render (processor, midi, blocks * 512);
}

void PrepareWithFiles (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::StringArray& paths, double sampleRate, int blockSize)
{
    // The paths are stored newline-joined and a reload is flagged. One block is then processed
    // before waiting for the reload to finish.
    processor.properties.Set ("filenames", paths.joinIntoString ("\n"));
    processor.reloadRequested = true;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    FinishReload (processor, blockSize);
}

bool FinishReload (KorvaleZizozeVizuzuAudioProcessor& processor, int blockSize)
{
    // Generous: sanitizer builds decode many times slower.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // Keeps processing silent blocks, sleeping 1 ms between them, until no reload is pending. It
    // returns false if 60 seconds pass first.
    while (processor.IsReloadPending())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        processor.processBlock (block, midi);
        juce::Thread::sleep (1);
    }

    return true;
}

float ParameterValue (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getValue();
}

int ListenerCount (juce::AudioProcessorParameter& parameter)
{
    // Reads the private listener array through `ListenersOf`.
    return ListenersOf (parameter).size();
}

juce::Image Snapshot (juce::Component& component)
{
    // Captures the component's whole local area at scale 1, including its children.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

int CountPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += predicate (image.getPixelAt (x, y)) ? 1 : 0;

    return count;
}

bool IsNearWhite (juce::Colour pixel)
{
    // Brightness above 0.95 with saturation below 0.1 counts as near-white.
    return pixel.getBrightness() > 0.95f && pixel.getSaturation() < 0.1f;
}

bool IsInkOf (juce::Colour pixel, juce::Colour ink)
{
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 6; };
    // The ink's own alpha is ignored. The pixel must be at least half opaque and each channel
    // within 6 of the ink, so (100,106,94) matches an ink of (100,100,100).
    return pixel.getAlpha() >= 128 && near (pixel.getRed(), ink.getRed()) && near (pixel.getGreen(), ink.getGreen()) && near (pixel.getBlue(), ink.getBlue());
}

void DragMouse (juce::Component& component, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys)
{
    // The modifiers stay set for the whole down, drag and up sequence. Because `from` and `to`
    // differ, the drag and up events are marked as dragged.
    const HeldKeys held (keys);
    component.mouseDown (MouseEventAt (component, from, from, keys));
    component.mouseDrag (MouseEventAt (component, to, from, keys));
    component.mouseUp (MouseEventAt (component, to, from, keys));
}

void ClickMouse (juce::Component& component, juce::Point<float> position, juce::ModifierKeys keys)
{
    const HeldKeys held (keys);
    // Down and up at the same point, so neither event is marked as dragged.
    component.mouseDown (MouseEventAt (component, position, position, keys));
    component.mouseUp (MouseEventAt (component, position, position, keys));
}

void SetParameter (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.setValueNotifyingHost (normalisedValue);
}

} // namespace testing_support
