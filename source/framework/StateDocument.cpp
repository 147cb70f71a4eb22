/*
 * Stores a processor state as one self-closing XML element whose attributes are name and value
 * pairs. The element sits in a binary envelope: a 4-byte magic number, a 4-byte little-endian text
 * length, the UTF-8 text and one zero byte. Write escapes values the way JUCE's XmlElement does,
 * and WrapAttributeText builds a document from raw attribute text. Read checks the envelope, cuts
 * the text at its first zero byte, rejects malformed UTF-8 and hands the rest to SettingsReader, a
 * single-pass parser that accepts only an optional declaration followed by the one element.
 * EnvelopeSize tells callers where bytes appended after the document begin.
 */
#include "StateDocument.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace juce
{

namespace
{
    constexpr uint32 envelopeMagic = 0x21324356;
    constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    //==============================================================================
    // Writing

    bool IsWrittenAsItIs (uint32 c)
    {
        // Only ASCII letters, digits and these punctuation characters are copied as they are; the
        // c < 128 test keeps a wider code point from matching one of them after the cast to char.
        constexpr std::string_view punctuation = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || (c < 128 && punctuation.find ((char) c) != std::string_view::npos);
    }

    // The escaping of JUCE's XmlElement for attribute values: everything but
    // letters, digits and some punctuation becomes a reference, line breaks too.
    void AppendEscaped (std::string& out, const String& value)
    {
        // Walks the string by code point, not by byte, so each non-ASCII character becomes one
        // numeric reference: a newline gives &#10; and U+00E9 gives &#233;.
        for (auto t = value.getCharPointer();;)
        {
            const auto c = (uint32) t.getAndAdvance();

            if (c == 0)
                return;

            if (IsWrittenAsItIs (c))
            {
                out += (char) c;
                continue;
            }

            switch (c)
            {
                case '&': out += "&amp;"; break;
                case '"': out += "&quot;"; break;
                case '>': out += "&gt;"; break;
                case '<': out += "&lt;"; break;
                default:
                    out += "&#";
                    out += std::to_string (c);
                    out += ';';
                    break;
            }
        }
    }

    MemoryBlock Envelope (const std::string& text)
    {
        // The zero-filled block is one byte longer than the header plus the text, which leaves a
        // zero byte after the text: 100 bytes of text give a 109-byte block.
        MemoryBlock block (text.size() + 9, true);
        auto* bytes = static_cast<char*> (block.getData());
        // Both header words are stored little-endian whatever the machine's byte order, matching
        // littleEndianInt in Read.
        const auto magic = ByteOrder::swapIfBigEndian (envelopeMagic);
        const auto length = ByteOrder::swapIfBigEndian ((uint32) text.size());
        std::memcpy (bytes, &magic, 4);
        std::memcpy (bytes + 4, &length, 4);
        std::memcpy (bytes + 8, text.data(), text.size());
        return block;
    }

    //==============================================================================
    // Reading

    /** True when the text is well-formed UTF-8: every sequence complete, with
        continuation bytes, shortest form, no surrogate. */
    bool IsWellFormedUtf8 (std::string_view text)
    {
        constexpr uint32 smallestCodePoint[] { 0, 0x80, 0x800, 0x10000 };
        const auto length = text.size();

        for (size_t i = 0; i < length;)
        {
            const auto lead = (uint8) text[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            // Lead bytes 110xxxxx, 1110xxxx and 11110xxx announce one, two or three continuation
            // bytes; a stray continuation byte or a lead of 0xF8 or above gives 0 and fails.
            const auto extraBytes = (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : 0;

            // The sequence's last byte sits at i + extraBytes, so that index must be below the
            // length.
            if (extraBytes == 0 || i + (size_t) extraBytes >= length)
                return false;

            // The lead keeps 5, 4 or 3 payload bits, the mask being 0x3f shifted right by 1, 2 or
            // 3.
            auto codePoint = (uint32) (lead & (0x3f >> extraBytes));

            for (int k = 1; k <= extraBytes; ++k)
            {
                const auto continuation = (uint8) text[i + (size_t) k];

                if ((continuation & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (uint32) (continuation & 0x3f);
            }

            // Overlong forms fall below the smallest code point their length may carry: C0 80
            // decodes to 0, below 0x80, and fails; ED A0 80 decodes to 0xD800, a surrogate, and
            // fails too.
            if (codePoint < smallestCodePoint[extraBytes] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += (size_t) extraBytes + 1;
        }

        return true;
    }

    void AppendUtf8 (std::string& out, uint32 codePoint)
    {
        char bytes[4];
        const auto length = CharPointer_UTF8 (bytes).getBytesRequiredFor ((juce_wchar) codePoint);
        CharPointer_UTF8 writer (bytes);
        writer.write ((juce_wchar) codePoint);
        out.append (bytes, length);
    }

    /** Reads the one element of a saved state in a single pass. JUCE's own parser
        slows down with the square of a value full of references and of the number
        of attributes, and reads past the text on some damaged input; a saved state
        needs none of its generality. */
    class SettingsReader
    {
    public:
        explicit SettingsReader (std::string_view textToRead) : text (textToRead) {}

        std::optional<StateDocument::Attributes> Read()
        {
            // Leading whitespace, and a declaration skipped whole up to its ?>, may come before
            // the element.
            SkipSpace();

            if (Skip ("<?xml"))
            {
                const auto end = text.find ("?>", position);

                if (end == std::string_view::npos)
                    return {};

                position = end + 2;
                SkipSpace();
            }

            // The tag must be followed by whitespace or '/', so an element whose name only starts
            // with the tag is rejected.
            if (! Skip ("<") || ! Skip (StateDocument::tag) || ! (AtSpace() || Peek ('/')))
                return {};

            StateDocument::Attributes attributes;

            for (;;)
            {
                SkipSpace();

                // Only a self-closing element ends with success; text after /> is ignored, and an
                // element with content or a closing tag fails.
                if (Skip ("/>"))
                    return attributes;

                auto name = ReadName();
                SkipSpace();

                // An empty name, as at '>' or at the end of the text, rejects the whole document
                // rather than skipping the attribute.
                if (name.empty() || ! Skip ("="))
                    return {};

                SkipSpace();
                std::string value;

                if (! ReadQuotedValue (value))
                    return {};

                // Duplicate names are all kept in document order; setStateInformation's parameter
                // lookup takes the first, while its property map keeps the last.
                attributes.emplace_back (String::fromUTF8 (name.data(), (int) name.size()),
                                         String::fromUTF8 (value.data(), (int) value.size()));
            }
        }

    private:
        bool Peek (char c) const { return position < text.size() && text[position] == c; }
        bool AtSpace() const { return position < text.size() && std::string_view (" \t\r\n").find (text[position]) != std::string_view::npos; }

        void SkipSpace()
        {
            while (AtSpace())
                ++position;
        }

        bool Skip (std::string_view expected)
        {
            if (text.substr (position, expected.size()) != expected)
                return false;

            position += expected.size();
            return true;
        }

        static bool IsNameByte (char c)
        {
            const auto byte = (uint8) c;
            // Bytes of 0x80 and above count as name bytes so UTF-8 names pass; Read has already
            // checked the whole text as well-formed.
            return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                   || byte == '_' || byte == '-' || byte == ':' || byte == '.' || byte >= 0x80;
        }

        std::string_view ReadName()
        {
            const auto start = position;

            while (position < text.size() && IsNameByte (text[position]))
                ++position;

            return text.substr (start, position - start);
        }

        bool ReadQuotedValue (std::string& value)
        {
            if (! (Peek ('"') || Peek ('\'')))
                return false;

            const auto quote = text[position++];

            // The array is a C string for find_first_of, so the zero only ends it: the stops are
            // the opening quote, '&' and '<', and the other quote character may appear inside the
            // value.
            const char stops[] { quote, '&', '<', '\0' };

            for (;;)
            {
                const auto stop = text.find_first_of (stops, position);

                // A raw '<' or a missing closing quote fails the document.
                if (stop == std::string_view::npos || text[stop] == '<')
                    return false;

                value.append (text.substr (position, stop - position));
                position = stop + 1;

                if (text[stop] == quote)
                    return true;

                // Example: 'a&amp;b' appends a, decodes &amp; to &, then appends b and stops at
                // the closing quote.
                if (! ReadReference (value))
                    return false;
            }
        }

        bool ReadReference (std::string& value)
        {
            const auto end = text.find (';', position);

            if (end == std::string_view::npos)
                return false;

            const auto name = text.substr (position, end - position);
            position = end + 1;

            // Only the five predefined XML entities are known by name; any other name not starting
            // with '#' fails.
            constexpr std::pair<std::string_view, char> named[] { { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }, { "lt", '<' }, { "gt", '>' } };

            for (const auto& [entity, character] : named)
            {
                if (name == entity)
                {
                    value += character;
                    return true;
                }
            }

            if (name.size() < 2 || name[0] != '#')
                return false;

            // Only a lower-case x marks hexadecimal; &#X41; is read as decimal and fails at the X.
            const auto hex = name[1] == 'x';
            const auto digits = name.substr (hex ? 2 : 1);
            uint32 codePoint = 0;
            // from_chars must consume every digit and fit in 32 bits: &#65; and &#x41; both give
            // 65.
            const auto [stop, error] = std::from_chars (digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);

            // A reference beyond Unicode, to a surrogate or to zero names no character.
            if (error != std::errc() || stop != digits.data() + digits.size() || digits.empty()
                || codePoint == 0 || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            AppendUtf8 (value, codePoint);
            return true;
        }

        // A view into the caller's buffer, which must outlive the reader.
        std::string_view text;
        size_t position = 0;
    };
} // namespace

//==============================================================================
void StateDocument::Write (const Attributes& attributes, MemoryBlock& destination)
{
    // Names are written as they are, only values are escaped, and attributes keep the order given.
    std::string text = declaration;
    text += " <";
    text += tag;

    for (const auto& [name, value] : attributes)
    {
        text += ' ';
        text += name.toStdString();
        text += "=\"";
        AppendEscaped (text, value);
        text += '"';
    }

    text += "/>";
    destination = Envelope (text);
}

MemoryBlock StateDocument::WrapAttributeText (const String& attributeText)
{
    // The attribute text goes in unchanged, so it must already be valid attribute syntax;
    // setCurrentProgram reads the result before applying it.
    return Envelope (std::string (declaration) + " <" + tag + " " + attributeText.toStdString() + " />");
}

std::optional<StateDocument::Attributes> StateDocument::Read (const void* data, int sizeInBytes)
{
    // The envelope as JUCE's getXmlFromBinary reads it; the text ends at its first zero byte.
    if (data == nullptr || sizeInBytes <= 8 || ByteOrder::littleEndianInt (data) != envelopeMagic)
        return {};

    // A length that reads as zero or negative as an int rejects the data.
    const auto storedLength = (int) ByteOrder::littleEndianInt (addBytesToPointer (data, 4));

    if (storedLength <= 0)
        return {};

    const auto* begin = static_cast<const char*> (data) + 8;
    // The text is the shorter of the stored length and the bytes present, so a length larger than
    // the data cannot run past it.
    const auto* end = begin + jmin (sizeInBytes - 8, storedLength);
    const std::string_view text (begin, (size_t) (std::find (begin, end, '\0') - begin));

    if (! IsWellFormedUtf8 (text))
        return {};

    return SettingsReader (text).Read();
}

size_t StateDocument::EnvelopeSize (const void* data, int sizeInBytes)
{
    // Too short to hold a header: the whole input counts as the document, leaving nothing
    // appended.
    if (data == nullptr || sizeInBytes <= 8)
        return (size_t) jmax (0, sizeInBytes);

    const auto storedLength = (uint64) ByteOrder::littleEndianInt (addBytesToPointer (data, 4));
    // The header and the zero byte add 9 to the stored length, capped at the input: a 100-byte
    // text in 150 bytes of data gives 109, leaving 41 appended bytes.
    return (size_t) jmin ((uint64) sizeInBytes, storedLength + 9);
}

String StateDocument::FormatNormalisedValue (float value)
{
    char text[30] {};
    // Fixed notation with four decimals: 0.5 gives 0.5000 and 0.123456 gives 0.1235; the last byte
    // of the buffer is held back.
    const auto result = std::to_chars (text, text + sizeof (text) - 1, (double) value, std::chars_format::fixed, 4);
    return String (text, (size_t) (result.ptr - text));
}

double StateDocument::ReadStoredNumber (const String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const auto* begin = utf8.data();
    const auto* end = begin + utf8.size();

    // from_chars takes no leading '+', so one is skipped by hand after leading whitespace has been
    // trimmed.
    if (begin != end && *begin == '+')
        ++begin;

    auto value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value);
    // Text with no number, or one outside double's range, reads as 0; trailing text is ignored, so
    // 0.25abc gives 0.25, and nan gives NaN, which setStateInformation turns into 0.
    return error == std::errc() && stop != begin ? value : 0.0;
}

} // namespace juce
