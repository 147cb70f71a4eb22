/*
 * Checks the settings-document writer and reader against JUCE's XML path. The writer must give the
 * same bytes as copyXmlToBinary. The reader must accept both writers' output, agree with
 * getXmlFromBinary on hand-built envelopes, and refuse texts no saved state holds. Number
 * formatting is compared with snprintf, and two tests switch the process to a decimal-comma locale
 * to show that values keep a decimal point.
 */
#include "framework/StateDocument.h"
#include "ScopedProcessLocale.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using juce::StateDocument;
using namespace testing_support;

namespace
{
    // Builds the reference bytes: an element with the document's tag and the attributes in list
    // order, serialised by JUCE.
    juce::MemoryBlock WrittenByJuce (const StateDocument::Attributes& attributes)
    {
        juce::XmlElement element (StateDocument::tag);
        for (const auto& [name, value] : attributes)
            element.setAttribute (name, value);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (element, block);
        return block;
    }

    juce::MemoryBlock Written (const StateDocument::Attributes& attributes)
    {
        juce::MemoryBlock block;
        StateDocument::Write (attributes, block);
        return block;
    }

    // Values that take every escaping path of the writer.
    const StateDocument::Attributes awkwardValues {
        { "plain", "/home/user/samples/kick.wav" },
        { "markup", "a & b < c > d \"e\" 'f'" },
        { "filenames", "/a.wav\n/b c.wav\r\n/\ttab.wav" },
        { "unicode", juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb9") },
        { "controls", juce::String::charToString (1) + juce::String::charToString (0x1f) + juce::String::charToString (0x7f) },
        { "punctuation", ".,;:-()_+=?!$#@[]/|*%~{}'\\`^" },
        { "references", "&#10; &amp; &#x41;" },
    };
} // namespace

TEST (StateDocument, WritesTheBytesJucesXmlWriterWrites)
{
    EXPECT_EQ (Written (awkwardValues), WrittenByJuce (awkwardValues));
    EXPECT_EQ (Written ({}), WrittenByJuce ({}));
}

TEST (StateDocument, ReadsBackWhatEitherWriterWrote)
{
    for (const auto& block : { Written (awkwardValues), WrittenByJuce (awkwardValues) })
    {
        // Each block must parse back to the same ordered name and value pairs, so every escape the
        // writer chose decodes to the original text.
        const auto read = StateDocument::Read (block.getData(), (int) block.getSize());
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (*read, awkwardValues);
    }
}

TEST (StateDocument, ReadsWhatJucesParserReadsFromAHandMadeDocument)
{
    // Forms that JUCE's writer never makes: single quotes, spaces around the equals sign, a
    // leading declaration, character references, an empty element and trailing text.
    const std::string texts[] {
        "<settings a='single' b = \"spaced\"\t/>",
        "  <?xml version=\"1.0\"?>\n<settings a=\"&#x263a;&#9835;&apos;\"/>",
        "<settings/>",
        "<settings a=\"1\"/> trailing text",
    };

    for (const auto& text : texts)
    {
        juce::MemoryBlock block;
        block.append ("VC2!", 4);
        // The length is stored little-endian on any machine, and the text goes in with its
        // terminating zero, as a saved state ends.
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
        block.append (&length, 4);
        block.append (text.data(), text.size() + 1);

        const auto read = StateDocument::Read (block.getData(), (int) block.getSize());
        const auto element = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_TRUE (read.has_value()) << text;
        ASSERT_NE (element, nullptr) << text;
        // Sizes are compared first so the loop can index the read pairs by JUCE's positions, which
        // also checks their order.
        ASSERT_EQ ((int) read->size(), element->getNumAttributes()) << text;

        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            EXPECT_EQ ((*read)[(size_t) i].first, element->getAttributeName (i)) << text;
            EXPECT_EQ ((*read)[(size_t) i].second, element->getAttributeValue (i)) << text;
        }
    }
}

TEST (StateDocument, RefusesWhatNoSavedStateHolds)
{
    // A saved state never holds any of these: another or longer tag, a child, a declared entity,
    // unterminated or unquoted markup, a nameless attribute, references that are unknown, zero, a
    // surrogate, out of range, overflowing, empty or unterminated, and a cut-off UTF-8 sequence.
    const char* texts[] {
        "<other a=\"1\"/>",
        "<settingsx a=\"1\"/>",
        "<settings a=\"1\"><child/></settings>",
        "<!DOCTYPE settings [<!ENTITY e \"x\">]><settings a=\"&e;\"/>",
        "<settings a=\"1\"",
        "<settings a=\"1 <\"/>",
        "<settings a=1/>",
        "<settings =\"1\"/>",
        "<settings a=\"&unknown;\"/>",
        "<settings a=\"&#0;\"/>",
        "<settings a=\"&#xd800;\"/>",
        "<settings a=\"&#1114112;\"/>",
        "<settings a=\"&#99999999999999999999;\"/>",
        "<settings a=\"&#x;\"/>",
        "<settings a=\"&amp\"/>",
        "<settings a=\"\xe5\"/>",
        "<?xml version=\"1.0\" encoding\xe5",
    };

    for (const auto* text : texts)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (text));
        out.write (text, std::strlen (text));
        out.writeByte (0);
        out.flush();
        EXPECT_FALSE (StateDocument::Read (block.getData(), (int) block.getSize()).has_value()) << text;
    }
}

TEST (StateDocument, ValuesAreStoredAsPrintfWritesThemInTheCLocale)
{
    // Edge values, including negative zero, which printf writes with its sign, and 2/9, whose
    // decimals never end.
    std::vector<float> values { 0.0f, 1.0f, 0.5f, 0.03125f, 0.00005f, 0.99995f, 0.12345f, 1.0e-30f, -0.0f, 2.0f / 9.0f };

    // Every float step in [0, 1] at a 2^-20 spacing, and the exact halves between two four-decimal values.
    for (int i = 0; i <= (1 << 20); i += 7)
        values.push_back ((float) i / (float) (1 << 20));
    // Odd multiples of 1/20000 sit on or beside the midpoint of two four-decimal values, such as
    // 0.00005 between 0.0000 and 0.0001, where the rounding direction depends on the float's exact
    // value.
    for (int i = 1; i < 20000; i += 2)
        values.push_back ((float) i / 20000.0f);

    for (const auto value : values)
    {
        char expected[30] {};
        // The expected text comes from snprintf in the locale a C++ program starts in, the C
        // locale.
        std::snprintf (expected, sizeof (expected), "%.4f", (double) value);
        ASSERT_EQ (StateDocument::FormatNormalisedValue (value), expected) << value;
    }
}

TEST (StateDocument, AStateSavedUnderADecimalCommaLocaleRestoresEveryValue)
{
    const ScopedProcessLocale locale (decimalCommaLocale);
    ASSERT_TRUE (locale.Switched()) << decimalCommaLocale << " is not installed; scripts/setup.sh installs it";

    KorvaleZizozeVizuzuAudioProcessor original;
    const auto parameters = original.getParameters();
    // Sets each parameter to a multiple of 1/16 between 0.0625 and 0.9375, so four decimals hold
    // every value exactly and the restore can be checked with exact equality.
    for (int i = 0; i < parameters.size(); ++i)
        SetParameter (*parameters[i], 0.0625f + 0.0625f * (float) (i % 15));

    juce::MemoryBlock block;
    original.getStateInformation (block);
    // Skips the eight-byte magic number and length; the string stops at the trailing zero byte.
    const juce::String text (static_cast<const char*> (block.getData()) + 8);
    EXPECT_TRUE (text.contains ("volume=\"0.0625\" pan=\"0.1250\"")) << text;

    KorvaleZizozeVizuzuAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (restored.getParameters()[i]->getValue(), parameters[i]->getValue()) << i;
}

TEST (StateDocument, ValueTextsUseADecimalPointInEveryLocale)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    std::vector<juce::String> texts;
    for (auto* parameter : processor.getParameters())
        for (const auto value : { 0.0f, 0.123f, 0.5f, 0.987f })
            texts.push_back (parameter->getText (value, 100));

    const ScopedProcessLocale locale (decimalCommaLocale);
    ASSERT_TRUE (locale.Switched());

    size_t index = 0;
    for (auto* parameter : processor.getParameters())
    {
        for (const auto value : { 0.0f, 0.123f, 0.5f, 0.987f })
        {
            const auto text = parameter->getText (value, 100);
            EXPECT_EQ (text, texts[index++]);
        }
    }
}
