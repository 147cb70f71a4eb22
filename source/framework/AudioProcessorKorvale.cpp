#include "AudioProcessorKorvale.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace juce
{

namespace
{
    constexpr const char* stateTag = "settings";
    constexpr const char* stateFormatVersion = "285";

    // Far more than any project holds; a damaged or hostile state with more
    // attributes would otherwise make every later save take minutes.
    constexpr int maxRestoredProperties = 4096;

    // The XML parser slows down with the square of a value's length when it is
    // full of character references; no playable project comes near this size.
    constexpr int maxStateBytes = 1 << 20;

    String CurrentUtcTimestamp()
    {
        const auto now = std::time (nullptr);
        std::tm utc {};
        gmtime_r (&now, &utc);

        char text[32] {};
        std::strftime (text, sizeof (text), "%FT%TZ", &utc);
        return text;
    }

    /** True when the text is well-formed UTF-8: every sequence complete, with
        continuation bytes, shortest form, no surrogate. */
    bool IsWellFormedUtf8 (const uint8* text, size_t length)
    {
        constexpr uint32 smallestCodePoint[] { 0, 0x80, 0x800, 0x10000 };

        for (size_t i = 0; i < length;)
        {
            const auto lead = text[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            const auto extraBytes = (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : 0;

            if (extraBytes == 0 || i + (size_t) extraBytes >= length)
                return false;

            auto codePoint = (uint32) (lead & (0x3f >> extraBytes));

            for (int k = 1; k <= extraBytes; ++k)
            {
                const auto continuation = text[i + (size_t) k];

                if ((continuation & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (uint32) (continuation & 0x3f);
            }

            if (codePoint < smallestCodePoint[extraBytes] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += (size_t) extraBytes + 1;
        }

        return true;
    }

    /** True when the text is at most a leading XML declaration and one element:
        no other processing instruction, comment, declaration or nested markup. */
    bool HasOnlyDeclarationAndOneElement (const uint8* text, const uint8* end)
    {
        const auto startsSpecialMarkup = [end] (const uint8* tag) { return tag + 1 < end && (tag[1] == '?' || tag[1] == '!'); };

        const auto* first = std::find (text, end, (uint8) '<');
        const auto* second = first == end ? end : std::find (first + 1, end, (uint8) '<');

        if (second == end)
            return first == end || ! startsSpecialMarkup (first);

        const auto onlySpaceBefore = std::all_of (text, first, [] (uint8 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
        return onlySpaceBefore && first[1] == '?' && ! startsSpecialMarkup (second)
               && std::find (second + 1, end, (uint8) '<') == end;
    }

    // JUCE's XML parser can read past the end of text with a broken multi-byte
    // sequence, and loop without end on some markup inside an element. A saved
    // state is a declaration and one empty element with attributes, whose values
    // never hold a '<', so a block with other markup is damaged and is refused
    // before it is parsed.
    bool IsParsableStateBlock (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes > maxStateBytes)
            return false;

        if (sizeInBytes <= 8)
            return true; // too short to hold a document: the parser returns nothing

        const auto* bytes = static_cast<const uint8*> (data);
        const auto textLength = (size_t) jmin ((uint32) (sizeInBytes - 8), ByteOrder::littleEndianInt (bytes + 4));
        const auto* text = bytes + 8;
        const auto* end = std::find (text, text + textLength, (uint8) 0);

        return HasOnlyDeclarationAndOneElement (text, end) && IsWellFormedUtf8 (text, (size_t) (end - text));
    }

    /** A stored value as a number, read the way JUCE's XmlElement reads one (leading
        blanks and a plus sign allowed, text that does not start with a number is 0),
        but without JUCE's parser, whose exponent overflows on long digit runs, and
        independent of the host's locale. */
    double ReadStoredNumber (const String& text)
    {
        const auto utf8 = text.trimStart().toStdString();
        const auto* begin = utf8.data();
        const auto* end = begin + utf8.size();

        if (begin != end && *begin == '+')
            ++begin;

        auto value = 0.0;
        const auto [stop, error] = std::from_chars (begin, end, value);
        return error == std::errc() && stop != begin ? value : 0.0;
    }

    String FormatNormalisedValue (float value)
    {
        char text[30] {};
        std::snprintf (text, sizeof (text), "%.4f", (double) value);
        return text;
    }
} // namespace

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
    maxBlockSize = (size_t) jmax (1, maximumExpectedSamplesPerBlock);
    ResetPacing();
}

void AudioProcessorKorvale::releaseResources() {}

void AudioProcessorKorvale::ProcessPerBuffer (AudioBuffer<float>&, int) {}

void AudioProcessorKorvale::ResetPacing()
{
    preCalcPending = true;
    samplesProcessed = 0;
}

void AudioProcessorKorvale::UpdateOversampler (int numChannels)
{
    if ((int) appliedOversamplingFactor == oversamplingFactor && (oversampler == nullptr || oversamplerChannels == numChannels))
        return;

    appliedOversamplingFactor = (float) oversamplingFactor;
    oversampler.reset();

    size_t stages = 0;
    for (auto factor = (float) oversamplingFactor; factor > 1.0f; factor *= 0.5f)
        ++stages;

    oversamplerChannels = numChannels;
    oversampler = std::make_unique<dsp::Oversampling<float>> ((size_t) numChannels,
                                                              stages,
                                                              dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                              true,
                                                              false);
    oversampler->reset();
    oversampler->initProcessing (maxBlockSize);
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

    for (auto channel = getTotalNumInputChannels(); channel < jmin (getTotalNumOutputChannels(), numChannels); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Blocks longer than the frame can process at once (after oversampling, or
    // longer than the oversampler was prepared for) are processed in pieces.
    const auto factor = jmax (1, oversamplingFactor);
    auto longestStretch = scratchCapacity / factor;

    if (factor > 1)
        longestStretch = jmin (longestStretch, (int) jmin (maxBlockSize, (size_t) std::numeric_limits<int>::max()));

    int start = 0;

    do
    {
        const auto length = jmin (longestStretch, numSamples - start);
        AudioBuffer<float> stretch (buffer.getArrayOfWritePointers(), numChannels, start, length);
        ProcessStretch (stretch);
        start += length;
    } while (start < numSamples);
}

void AudioProcessorKorvale::ProcessStretch (AudioBuffer<float>& stretch)
{
    const auto numSamples = stretch.getNumSamples();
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
    auto upsampled = oversampler->processSamplesUp (block);
    RunPerSampleStep (upsampled.getChannelPointer (0),
                      upsampled.getNumChannels() > 1 ? upsampled.getChannelPointer (1) : nullptr,
                      upsampled.getNumSamples());
    oversampler->processSamplesDown (block);
}

void AudioProcessorKorvale::RunPerSampleStep (float* left, float* right, size_t numSamples)
{
    const auto stereo = getTotalNumOutputChannels() > 1 && right != nullptr;

    for (size_t i = 0; i < numSamples; ++i)
    {
        StereoSample input;
        input.left = jlimit (-30.0f, 20.0f, left[i]);
        input.right = stereo ? jlimit (-20.0f, 20.0f, right[i]) : input.left;

        samplesProcessed.store (samplesProcessed.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        preCalcCounter = (preCalcCounter + 1) % preCalcPeriod;

        if (preCalcCounter == 0 || preCalcPending.load (std::memory_order_relaxed))
        {
            preCalcPending = false;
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

    if (preCalcPending || numPrograms <= 1 || currentProgram == lastLoadedProgram)
        return;

    lastLoadedProgram = currentProgram;

    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings " + presets[(size_t) index].settings + " />";

    if (const auto element = XmlDocument (text).getDocumentElement())
    {
        copyXmlToBinary (*element, programScratch);
        setStateInformation (programScratch.getData(), (int) programScratch.getSize());
    }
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

    if (hostPath.isEmpty() || hostPath.endsWithChar ('/') || hostPath.endsWithChar ('\\'))
        parts.remove (parts.size() - 1);

    const auto count = parts.size();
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

    XmlElement element (stateTag);

    properties.Access ([&] (SharedProperties::Map& map)
    {
        map["plugin"] = getName();
        map["pluginversion"] = stateFormatVersion;
        map["date_modified"] = timestamp;
        map["daw"] = hostTail;
        map["samplerate"] = String ((int64) getSampleRate());
        map["username"] = userName;

        for (auto* parameter : getParameters())
        {
            if (auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            {
                element.setAttribute (withID->getParameterID(), FormatNormalisedValue (withID->getValue()));
                map.erase (withID->getParameterID());
            }
        }

        for (const auto& [key, value] : map)
            element.setAttribute (key, value);
    });

    copyXmlToBinary (element, destData);
}

void AudioProcessorKorvale::setStateInformation (const void* data, int sizeInBytes)
{
    const auto element = IsParsableStateBlock (data, sizeInBytes) ? getXmlFromBinary (data, sizeInBytes) : nullptr;

    if (element != nullptr && element->hasTagName (stateTag))
    {
        for (auto* parameter : getParameters())
        {
            if (auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            {
                const auto& id = withID->getParameterID();
                const auto stored = element->hasAttribute (id) ? (float) ReadStoredNumber (element->getStringAttribute (id))
                                                               : withID->getValue();
                withID->setValue (std::isnan (stored) ? 0.0f : jlimit (0.0f, 1.0f, stored));
            }
        }

        SharedProperties::Map restored;

        const auto numAttributes = jmin (element->getNumAttributes(), maxRestoredProperties);

        for (int i = 0; i < numAttributes; ++i)
        {
            const auto& name = element->getAttributeName (i);
            const auto& value = element->getAttributeValue (i);

            if (name.isNotEmpty() && value.isNotEmpty())
                restored[name] = value;
        }

        properties.Access ([&restored] (SharedProperties::Map& map) { map.swap (restored); });
    }

    ResetPacing();
}

} // namespace juce
