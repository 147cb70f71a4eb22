#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace juce
{

/** The saved state of a processor: an XML declaration and one empty "settings"
    element whose attributes hold the parameter values and the string properties,
    inside JUCE's binary envelope (magic number, text length, text, zero byte).

    Writing gives the same bytes as JUCE's XmlElement and copyXmlToBinary, and
    reading accepts what they read from a saved state; both take time linear in
    the size of the block and neither depends on the process's locale, so any
    state that was saved restores whole.
*/
class StateDocument
{
public:
    /** One attribute: its name and its unescaped value. */
    using Attribute = std::pair<String, String>;
    using Attributes = std::vector<Attribute>;

    /** The tag of the one element a state holds. */
    static constexpr const char* tag = "settings";

    /** Replaces the destination's contents with the block holding these attributes, in this order. */
    static void Write (const Attributes& attributes, MemoryBlock& destination);

    /** Wraps a "settings" element's attribute text in a declaration and the binary envelope. */
    static MemoryBlock WrapAttributeText (const String& attributeText);

    /** The attributes of a block in document order, or nothing when the block holds no
        well-formed "settings" document (damaged, another tag, nested elements, a DTD). */
    static std::optional<Attributes> Read (const void* data, int sizeInBytes);

    /** The bytes a block's envelope takes (magic, length, text and its zero byte), at most
        the block's size: what follows belongs to the processor (see AppendToState). */
    static size_t EnvelopeSize (const void* data, int sizeInBytes);

    /** A normalised value as it is stored: four decimals, always with a decimal point. */
    static String FormatNormalisedValue (float value);

    /** A stored value as a number: leading blanks and a plus sign are allowed, text that
        does not start with a number is 0, and the locale plays no part. */
    static double ReadStoredNumber (const String& text);
};

} // namespace juce
