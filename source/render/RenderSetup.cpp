#include "RenderSetup.h"

#include "framework/StateDocument.h"

#include <cmath>

namespace render_setup
{

namespace
{
    constexpr juce::uint32 stateMagic = 0x21324356;

    // A state is a few kilobytes, or a few megabytes with kept audio; anything
    // far larger is not one, and is not read into memory whole.
    constexpr juce::int64 largestStateBytes = 1024 * 1024 * 1024;

    bool StartsWithMagic (const juce::MemoryBlock& block)
    {
        return block.getSize() >= 4 && juce::ByteOrder::littleEndianInt (block.getData()) == stateMagic;
    }

    /** A document's text in the binary envelope a saved state has. */
    juce::MemoryBlock Enveloped (const juce::MemoryBlock& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) stateMagic);
        out.writeInt ((int) text.getSize());
        out.write (text.getData(), text.getSize());
        out.writeByte (0);
        return block;
    }

    /** The whole text is one number. */
    std::optional<double> BareNumber (const juce::String& text)
    {
        auto position = text.getCharPointer();
        const auto number = juce::CharacterFunctions::readDoubleValue (position);

        if (position == text.getCharPointer() || ! position.findEndOfWhitespace().isEmpty())
            return {};

        return number;
    }

    /** A text that the parameter reads: a number in its terms, or one of its own value texts. */
    bool IsReadable (const juce::AudioProcessorParameter& parameter, const juce::String& text, float value)
    {
        const auto body = text.trimCharactersAtStart ("+- ");
        const auto startsWithNumber = juce::CharacterFunctions::isDigit (body[0]) || (body[0] == '.' && juce::CharacterFunctions::isDigit (body[1]));
        return startsWithNumber || parameter.getText (value, 100).trim().equalsIgnoreCase (text.trim());
    }
} // namespace

std::optional<juce::String> RestoreStateFile (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::String (file.exists() ? "not a file" : "no such file");

    if (file.getSize() > largestStateBytes)
        return juce::String ("too large for a state");

    juce::MemoryBlock contents;

    if (! file.loadFileAsData (contents))
        return juce::String ("cannot be read");

    const auto block = StartsWithMagic (contents) ? contents : Enveloped (contents);

    if (! juce::StateDocument::Read (block.getData(), (int) block.getSize()))
        return juce::String ("not a Korvale ZizozeVizuzu state (neither a saved state nor a \"settings\" document)");

    processor.setStateInformation (block.getData(), (int) block.getSize());
    return {};
}

void ListSampleFiles (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::StringArray& paths)
{
    juce::StringArray fullPaths;

    for (const auto& path : paths)
        fullPaths.add (juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName());

    // A new instance's preparation loads its list, and its first block finds it in place.
    processor.properties.Set (KorvaleZizozeVizuzuAudioProcessor::fileListKey, fullPaths.joinIntoString ("\n"));
}

std::optional<juce::String> SetParameter (KorvaleZizozeVizuzuAudioProcessor& processor, const juce::String& id, const juce::String& value)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);

        if (withId == nullptr || withId->getParameterID() != id)
            continue;

        if (const auto number = BareNumber (value))
        {
            if (! (*number >= 0.0 && *number <= 1.0))
                return "a bare number for " + id + " is its normalised value, from 0 to 1, not " + value;

            parameter->setValue ((float) *number);
            return {};
        }

        const auto normalised = parameter->getValueForText (value);

        if (! std::isfinite (normalised) || ! IsReadable (*parameter, value, normalised))
            return "cannot read \"" + value + "\" as a value of " + id + " (for example \"" + parameter->getCurrentValueAsText() + "\")";

        parameter->setValue (juce::jlimit (0.0f, 1.0f, normalised));
        return {};
    }

    return "no parameter has the ID " + id;
}

} // namespace render_setup
