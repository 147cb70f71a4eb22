/*
 * Runs a stereo per-sample effect inside the host's block callback, and saves and restores its
 * state. processBlock clears output-only channels and cuts the block into stretches.
 * ProcessStretch runs each stretch in place, or through an oversampler that is rebuilt when
 * needed, and RunPerSampleStep limits the inputs, paces PreCalculate and calls ProcessPerSample.
 * The saved state is one StateDocument element holding every parameter's normalised value and the
 * shared properties, followed by bytes the subclass appends. Restoring reverses this, then calls
 * RestoreAppendedState and StateRestored, and preparation or any restore calls ResetPacing.
 */
#include "AudioProcessorKorvale.h"

#include "StateDocument.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace juce
{

namespace
{
    constexpr const char* stateFormatVersion = "285";

    // Formats the current time in UTC as an ISO 8601 date and time with a trailing Z; gmtime_r is
    // the POSIX thread-safe form of gmtime.
    String CurrentUtcTimestamp()
    {
        const auto now = std::time (nullptr);
        std::tm utc {};
        gmtime_r (&now, &utc);

        char text[32] {};
        std::strftime (text, sizeof (text), "%FT%TZ", &utc);
        return text;
    }
} // namespace

// Both scratch arrays are value-initialised, so each starts as scratchCapacity zeros.
AudioProcessorKorvale::AudioProcessorKorvale (const BusesProperties& buses)
    : AudioProcessor (buses),
      scratchLeft (new float[scratchCapacity] {}),
      scratchRight (new float[scratchCapacity] {})
{
}

AudioProcessorKorvale::~AudioProcessorKorvale() = default;

//==============================================================================
void AudioProcessorKorvale::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    // The oversampler is built for this size and oversampled stretches are capped to it; a host
    // reporting zero or less still gets 1.
    maxBlockSize = (size_t) jmax (1, maximumExpectedSamplesPerBlock);
    ResetPacing();
}

void AudioProcessorKorvale::releaseResources() {}

void AudioProcessorKorvale::ProcessPerBuffer (AudioBuffer<float>&, int) {}

void AudioProcessorKorvale::StateRestored() {}

void AudioProcessorKorvale::AppendToState (MemoryBlock&) {}

void AudioProcessorKorvale::RestoreAppendedState (const void*, size_t) {}

void AudioProcessorKorvale::ResetPacing()
{
    // A pending flag makes the next processed sample call PreCalculate first, and it stops
    // setCurrentProgram from loading presets until that sample has run.
    preCalcPending = true;
    samplesProcessed = 0;
}

void AudioProcessorKorvale::UpdateOversampler (int numChannels)
{
    // An oversampler only takes blocks up to the size it was built for: a host
    // that prepares again with longer blocks needs a new one.
    if ((int) appliedOversamplingFactor == oversamplingFactor
        && (oversampler == nullptr || (oversamplerChannels == numChannels && oversamplerBlockSize == maxBlockSize)))
        return;

    // The factor is recorded before the rebuild so the early return above matches on the next
    // block.
    appliedOversamplingFactor = (float) oversamplingFactor;
    oversampler.reset();

    // Each halving counts one 2x stage: factor 4 goes 4, 2, 1 for two stages, 8 gives three, and 1
    // gives none.
    size_t stages = 0;
    for (auto factor = (float) oversamplingFactor; factor > 1.0f; factor *= 0.5f)
        ++stages;

    oversamplerChannels = numChannels;
    oversamplerBlockSize = maxBlockSize;
    oversampler = std::make_unique<dsp::Oversampling<float>> ((size_t) numChannels,
                                                              stages,
                                                              dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                              true,
                                                              false);
    oversampler->reset();
    oversampler->initProcessing (maxBlockSize);
    // The host is told the new filter latency each time the oversampler is rebuilt.
    setLatencySamples ((int) oversampler->getLatencyInSamples());
}

void AudioProcessorKorvale::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    const ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0)
        return;

    UpdateOversampler (numChannels);

    // Output channels with no matching input hold leftover data, so they are zeroed before
    // processing.
    for (auto channel = getTotalNumInputChannels(); channel < jmin (getTotalNumOutputChannels(), numChannels); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Blocks longer than the frame can process at once (after oversampling, or
    // longer than the oversampler was prepared for) are processed in pieces.
    const auto factor = jmax (1, oversamplingFactor);
    // Example: factor 4 gives 524288 / 4 = 131072, and with maxBlockSize 512 the cap becomes 512,
    // so a 1200-sample block runs as 512, 512 and 176.
    auto longestStretch = scratchCapacity / factor;

    if (factor > 1)
        longestStretch = jmin (longestStretch, (int) jmin (maxBlockSize, (size_t) std::numeric_limits<int>::max()));

    int start = 0;

    // The do-while runs at least once, so an empty block passes one zero-length stretch through.
    do
    {
        const auto length = jmin (longestStretch, numSamples - start);
        // The stretch refers to the host buffer's memory from start onward, so processing writes
        // straight into the host block.
        AudioBuffer<float> stretch (buffer.getArrayOfWritePointers(), numChannels, start, length);
        ProcessStretch (stretch);
        start += length;
    } while (start < numSamples);
}

void AudioProcessorKorvale::ProcessStretch (AudioBuffer<float>& stretch)
{
    const auto numSamples = stretch.getNumSamples();
    // Example: 512 samples at factor 4 give 2048; at factor 1 the length equals the stretch length
    // and the in-place path below is taken.
    const auto processingLength = jmin (scratchCapacity, (int) ((float) numSamples * (float) oversamplingFactor));

    ProcessPerBuffer (stretch, processingLength);

    if (processingLength == numSamples)
    {
        RunPerSampleStep (stretch.getWritePointer (0),
                          stretch.getNumChannels() > 1 ? stretch.getWritePointer (1) : nullptr,
                          (size_t) numSamples);
        return;
    }

    dsp::AudioBlock<float> block (stretch);
    // The upsampled block lives in the oversampler's own buffer; processSamplesDown then writes
    // the filtered, decimated result back into the stretch.
    auto upsampled = oversampler->processSamplesUp (block);
    RunPerSampleStep (upsampled.getChannelPointer (0),
                      upsampled.getNumChannels() > 1 ? upsampled.getChannelPointer (1) : nullptr,
                      upsampled.getNumSamples());
    oversampler->processSamplesDown (block);
}

void AudioProcessorKorvale::RunPerSampleStep (float* left, float* right, size_t numSamples)
{
    // With one output channel or no second pointer, the right input copies the left and only the
    // left channel is written back.
    const auto stereo = getTotalNumOutputChannels() > 1 && right != nullptr;

    for (size_t i = 0; i < numSamples; ++i)
    {
        StereoSample input;
        input.left = jlimit (-30.0f, 20.0f, left[i]);
        input.right = stereo ? jlimit (-20.0f, 20.0f, right[i]) : input.left;

        samplesProcessed.store (samplesProcessed.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        preCalcCounter = (preCalcCounter + 1) % preCalcPeriod;

        // A pending flag from ResetPacing forces the call on this sample whatever the counter
        // says.
        if (preCalcCounter == 0 || preCalcPending.load (std::memory_order_relaxed))
        {
            preCalcPending = false;
            // Setting the counter to 1 puts the next periodic call preCalcPeriod - 1 samples
            // later: with 262144, the counter wraps to 0 after 262143 further samples.
            preCalcCounter = 1;
            PreCalculate();
        }

        const auto output = ProcessPerSample (input);
        left[i] = output.left;

        if (stereo)
            right[i] = output.right;
    }
}

//==============================================================================
void AudioProcessorKorvale::EnsureDefaultProgram()
{
    // Hosts always see at least one program, named Default, with empty settings text.
    if (presets.empty())
        presets.push_back ({ "Default", {} });
}

int AudioProcessorKorvale::getNumPrograms()
{
    EnsureDefaultProgram();
    return (int) presets.size();
}

int AudioProcessorKorvale::getCurrentProgram()
{
    return currentProgram;
}

void AudioProcessorKorvale::setCurrentProgram (int index)
{
    const auto numPrograms = getNumPrograms();

    if (! isPositiveAndBelow (index, numPrograms) || ! isPositiveAndBelow ((size_t) index, presets.size()))
        return;

    currentProgram = index;

    // The index is recorded, but nothing is loaded before the first sample after a reset, with a
    // single program, or when this program was the last one loaded.
    if (preCalcPending || numPrograms <= 1 || currentProgram == lastLoadedProgram)
        return;

    lastLoadedProgram = currentProgram;

    // The preset's attribute text is wrapped into a full envelope and read once as a check before
    // setStateInformation reads and applies it.
    const auto block = StateDocument::WrapAttributeText (presets[(size_t) index].settings);

    if (StateDocument::Read (block.getData(), (int) block.getSize()))
        setStateInformation (block.getData(), (int) block.getSize());
}

const String AudioProcessorKorvale::getProgramName (int index)
{
    EnsureDefaultProgram();
    return isPositiveAndBelow ((size_t) index, presets.size()) && index >= 0 ? presets[(size_t) index].name : String();
}

void AudioProcessorKorvale::changeProgramName (int, const String&)
{
    EnsureDefaultProgram();
}

//==============================================================================
String AudioProcessorKorvale::HostPathTail (const String& hostPath)
{
    // Split the way a stream read up to each "/" does: a trailing "/" adds no part.
    StringArray parts;
    parts.addTokens (hostPath.replaceCharacter ('\\', '/'), "/", "");

    // A trailing separator leaves an empty last token, which is dropped here.
    if (hostPath.isEmpty() || hostPath.endsWithChar ('/') || hostPath.endsWithChar ('\\'))
        parts.remove (parts.size() - 1);

    const auto count = parts.size();
    // The tail keeps the later half of the parts and always drops the first: C:/Program
    // Files/Host/host.exe has 4 parts, first is 2, giving Host/host.exe; 2 parts give the last one
    // and 1 part gives an empty string.
    const auto first = jmax (1, jmin (count / 2, count - 1));

    if (first >= count)
        return {};

    return parts.joinIntoString ("/", first, count - first);
}

void AudioProcessorKorvale::getStateInformation (MemoryBlock& destData)
{
    const auto hostTail = HostPathTail (File::getSpecialLocation (File::hostApplicationPath).getFullPathName());
    const auto userName = SystemStats::getFullUserName();
    const auto timestamp = CurrentUtcTimestamp();

    StateDocument::Attributes attributes;

    // Parameters come first, each as its ID and its normalised value with four decimals.
    for (auto* parameter : getParameters())
        if (auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            attributes.emplace_back (withID->getParameterID(), StateDocument::FormatNormalisedValue (withID->getValue()));

    // The strings are shared, not copied: the lock is held only for the entries,
    // never while a long file list is escaped.
    properties.Access ([&] (SharedProperties::Map& map)
    {
        // These informational entries are written into the shared map itself, so they stay in
        // properties after the save.
        map["plugin"] = getName();
        map["pluginversion"] = stateFormatVersion;
        map["date_modified"] = timestamp;
        map["daw"] = hostTail;
        map["samplerate"] = String ((int64) getSampleRate());
        map["username"] = userName;

        // A restore puts parameter entries into the map as properties; erasing them keeps each
        // parameter ID to one attribute in the document.
        for (auto* parameter : getParameters())
            if (auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
                map.erase (withID->getParameterID());

        attributes.insert (attributes.end(), map.begin(), map.end());
    });

    // Write replaces destData with the envelope, so the subclass's bytes follow the document's
    // terminating zero byte.
    StateDocument::Write (attributes, destData);
    AppendToState (destData);
}

void AudioProcessorKorvale::setStateInformation (const void* data, int sizeInBytes)
{
    // A state that fails to read leaves parameters and properties as they were, but pacing is
    // still reset below.
    if (const auto attributes = StateDocument::Read (data, sizeInBytes))
    {
        const auto findStored = [&attributes] (const String& name)
        {
            return std::find_if (attributes->begin(), attributes->end(), [&name] (const auto& attribute) { return attribute.first == name; });
        };

        for (auto* parameter : getParameters())
        {
            if (auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            {
                const auto stored = findStored (withID->getParameterID());
                // Parameters missing from the state keep their current value; text with no number
                // reads as 0.
                const auto value = stored != attributes->end() ? (float) StateDocument::ReadStoredNumber (stored->second)
                                                               : withID->getValue();
                // NaN becomes 0 and anything else is clamped to 0..1, the range setValue takes.
                withID->setValue (std::isnan (value) ? 0.0f : jlimit (0.0f, 1.0f, value));
            }
        }

        // The new map is built outside the lock, and every non-empty attribute, parameter entries
        // included, becomes a property; for duplicate names the last one wins.
        SharedProperties::Map restored;

        for (const auto& [name, value] : *attributes)
            if (name.isNotEmpty() && value.isNotEmpty())
                restored[name] = value;

        // The swap makes the change in one step for other threads; the old entries end up in
        // restored and are freed after the lock is released.
        properties.Access ([&restored] (SharedProperties::Map& map) { map.swap (restored); });

        // Everything past the document's text and zero byte goes to the subclass, and a state with
        // nothing appended hands over zero bytes.
        const auto documentSize = StateDocument::EnvelopeSize (data, sizeInBytes);
        RestoreAppendedState (addBytesToPointer (data, documentSize), (size_t) sizeInBytes - documentSize);
        StateRestored();
    }

    ResetPacing();
}

} // namespace juce
