/*
 * Pins down the saved-state format through the processor's getStateInformation and
 * setStateInformation. Saves are checked in their envelope and as exact document text, with the
 * date, host, rate and user name masked, and two saves must agree. Restores are checked for how
 * odd values read, how properties are kept and reordered, how closely values round-trip, and that
 * unusable blocks change nothing. The host name is checked as cut from the host's path.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

using namespace testing_support;

namespace
{
    juce::MemoryBlock Save (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Drops the eight header bytes and the trailing zero, hence size minus 9: a 100-byte block
    // yields 91 bytes of text.
    juce::String XmlText (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    // Any bytes in the envelope a saved state uses: magic number, length, text, zero byte.
    juce::MemoryBlock Block (const std::string& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        // writeInt stores little-endian, and the length counts the text alone, without the zero
        // byte written after it.
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        out.flush();
        return block;
    }

    void Restore (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // The entries that depend on the moment, the host, the rate and the user.
    std::string WithoutCircumstances (const juce::String& xml)
    {
        // Replaces the values of these four attributes with a star while $1 keeps the name, so
        // samplerate="44100" becomes samplerate="*" and the rest compares exactly.
        static const std::regex circumstances (R"((date_modified|daw|samplerate|username)="[^"]*")");
        return std::regex_replace (xml.toStdString(), circumstances, "$1=\"*\"");
    }

    std::vector<float> Values (juce::AudioProcessor& processor)
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }
} // namespace

TEST (StateFormat, SavesTheSettingsDocumentInsideJucesBinaryEnvelope)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    processor.properties.Set ("filenames", "/home/user/samples/kick.wav\n/home/user/samples/snare.wav");
    const auto block = Save (processor);

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // Parameters come first in a fixed order with four decimals, properties follow sorted by name,
    // and the newline between file names is written as a character reference.
    EXPECT_EQ (WithoutCircumstances (XmlText (block)),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings volume=\"0.5000\" pan=\"0.5000\" attack=\"0.1500\" "
               "decay=\"0.6000\" sustain=\"0.0000\" release=\"0.4000\" curve=\"0.0000\" rndpitch=\"0.0000\" "
               "rnddecay=\"0.2500\" vel2vol=\"0.0000\" vel2offs=\"0.3500\" vel2prob=\"0.5000\" probabl=\"1.0000\" "
               "msec=\"0.0000\" date_modified=\"*\" daw=\"*\" "
               "filenames=\"/home/user/samples/kick.wav&#10;/home/user/samples/snare.wav\" "
               "plugin=\"Korvale ZizozeVizuzu\" pluginversion=\"285\" samplerate=\"*\" username=\"*\"/>");

    const auto element = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // The date is UTC, in the form year-month-dayThh:mm:ssZ.
    EXPECT_TRUE (std::regex_match (element->getStringAttribute ("date_modified").toStdString(),
                                   std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // No rate has been set on this processor, so it saves 0.
    EXPECT_EQ (element->getStringAttribute ("samplerate"), "0");
    EXPECT_EQ (element->getStringAttribute ("username"), juce::SystemStats::getFullUserName());
}

TEST (StateFormat, SavingTwiceGivesTheSameDocument)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    const auto first = WithoutCircumstances (XmlText (Save (processor)));
    EXPECT_EQ (WithoutCircumstances (XmlText (Save (processor))), first);
    // Saving writes the current rate and the plugin version into the properties, and a second save
    // gives the same document.
    EXPECT_EQ (processor.properties.Get ("samplerate"), "44100");
    EXPECT_EQ (processor.properties.Get ("pluginversion"), "285");
}

TEST (StateFormat, RestoresParametersAndProperties)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    SetParameter (*processor.msecParam, 1.0f);
    // Both fields are set away from their restore values, so the checks below show that a restore
    // requests recalculation and resets the sample count.
    processor.preCalcPending = false;
    processor.samplesProcessed = 99;

    // Numbers out of range clamp into [0, 1] where they parse, as 1.5 to 1 and -2 to 0, while
    // text, nan and an overflowing exponent read as 0, and a leading space and plus sign are
    // accepted. Unknown names become properties.
    Restore (processor, Block ("<settings volume=\"1.5\" pan=\"-2\" attack=\"abc\" decay=\" +0.2500\" "
                               "sustain=\"1E0000000000000003000000000000\" rndpitch=\"nan\" "
                               "foo=\"bar\" filenames=\"\" zeta=\"z\"/>"));

    EXPECT_EQ (processor.volumeParam->get(), 1.0f);
    EXPECT_EQ (processor.panParam->get(), 0.0f);
    EXPECT_EQ (processor.attackParam->get(), 0.0f);
    EXPECT_EQ (processor.decayParam->get(), 0.25f);
    EXPECT_EQ (processor.sustainParam->get(), 0.0f);  // a number out of range reads as 0
    EXPECT_EQ (processor.rndPitchParam->get(), 0.0f);
    EXPECT_FLOAT_EQ (processor.releaseParam->get(), 0.4f); // absent: kept
    EXPECT_TRUE (processor.msecParam->get());              // absent: kept
    EXPECT_TRUE (processor.preCalcPending);
    EXPECT_EQ (processor.samplesProcessed.load(), 0);

    const auto map = processor.properties.Snapshot();
    EXPECT_EQ (map.count ("filenames"), 0u); // empty values are not kept
    EXPECT_EQ (map.at ("foo"), "bar");
    EXPECT_EQ (map.at ("volume"), "1.5");    // until the next save removes it

    const auto saved = XmlText (Save (processor));
    EXPECT_TRUE (saved.contains ("volume=\"1.0000\" pan=\"0.0000\" attack=\"0.0000\" decay=\"0.2500\" sustain=\"0.0000\""));
    // Unknown properties are saved among the known ones in name order: foo between daw and plugin,
    // zeta after username.
    EXPECT_LT (saved.indexOf ("foo=\"bar\""), saved.indexOf ("plugin=\""));
    EXPECT_GT (saved.indexOf ("foo=\"bar\""), saved.indexOf ("daw=\""));
    EXPECT_GT (saved.indexOf ("zeta=\"z\""), saved.indexOf ("username=\""));
    // The save writes volume from the parameter and drops the raw property, so the unparsed 1.5
    // appears nowhere.
    EXPECT_EQ (saved.indexOf ("volume=\"1.5\""), -1);
    EXPECT_EQ (processor.properties.Snapshot().count ("volume"), 0u);
}

TEST (StateFormat, RoundTripKeepsEveryValueAndTheFileList)
{
    KorvaleZizozeVizuzuAudioProcessor original;
    SetParameter (*original.sustainParam, 0.75f);
    // 2/9 has no four-decimal form, so the comparison below allows 0.00005, half the last stored
    // digit.
    SetParameter (*original.curveParam, 2.0f / 9.0f);
    // A space, double quotes, a newline and non-ASCII UTF-8 in the file list must all survive
    // escaping.
    original.properties.Set ("filenames", "/a/b c.wav\n/\"quoted\"/\xc3\xa9t\xc3\xa9.flac");
    const auto block = Save (original);

    KorvaleZizozeVizuzuAudioProcessor restored;
    Restore (restored, block);
    EXPECT_EQ (restored.properties.Get ("filenames"), original.properties.Get ("filenames"));

    const auto expected = Values (original);
    const auto actual = Values (restored);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 0.00005f) << i; // four decimals are stored
}

TEST (StateFormat, UnusableBlocksChangeNothing)
{
    KorvaleZizozeVizuzuAudioProcessor processor;
    SetParameter (*processor.volumeParam, 0.3f);
    processor.properties.Set ("filenames", "/keep.wav");

    auto wrongMagic = Block ("<settings volume=\"0.9\"/>");
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    const auto otherTag = Block ("<other volume=\"0.9\" filenames=\"/x.wav\"/>");
    const auto brokenXml = Block ("<settings volume=\"0.9 filenames=\"/x.wav\"><");
    // A multi-byte sequence cut off by the end of the text (the parser would read past it).
    const auto brokenUtf8 = Block ("<?xml version=\"1.0\" encoding\xe5");
    // Markup inside the element, which no saved state has (some of it hangs the parser).
    const auto nestedMarkup = Block ("<settings volume=\"0.9\"><ch a=\"1\"><?xml version=\"1.0\"?></settings>");
    // Cut to 6 bytes below, too short even for the magic number and length.
    const auto shortBlock = Block ("<settings volume=\"0.9\"/>");

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "wrong magic number", wrongMagic },
        { "another tag", otherTag },
        { "broken XML", brokenXml },
        { "broken UTF-8", brokenUtf8 },
        { "nested markup", nestedMarkup },
        { "short block", juce::MemoryBlock (shortBlock.getData(), 6) },
        { "empty block", juce::MemoryBlock() },
    };

    for (const auto& [name, block] : cases)
    {
        // Cleared before each case, so the check below shows a restore requests recalculation even
        // when it refuses the block.
        processor.preCalcPending = false;
        Restore (processor, block);
        EXPECT_FLOAT_EQ (processor.volumeParam->get(), 0.3f) << name;
        EXPECT_EQ (processor.properties.Get ("filenames"), "/keep.wav") << name;
        EXPECT_TRUE (processor.preCalcPending) << name;
    }

    // Null data with a nonzero size must also leave the parameters alone.
    processor.setStateInformation (nullptr, 100);
    EXPECT_FLOAT_EQ (processor.volumeParam->get(), 0.3f);
}

TEST (StateFormat, HostNameIsTheTailOfTheHostsPath)
{
    // Backslash paths come back with forward slashes, a name with no separator gives an empty
    // tail, and a doubled or trailing slash changes where the tail starts.
    const std::pair<const char*, const char*> cases[] {
        { "/usr/bin/hostapp", "bin/hostapp" },
        { "/opt/hostapp/bin/hostapp", "hostapp/bin/hostapp" },
        { "/hostapp", "hostapp" },
        { "hostapp", "" },
        { "", "" },
        { "C:\\Program Files\\Host\\host.exe", "Host/host.exe" },
        { "/usr//bin/hostapp/", "/bin/hostapp" },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (juce::AudioProcessorKorvale::HostPathTail (path), expected) << path;
}
