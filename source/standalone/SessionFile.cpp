#include "SessionFile.h"

namespace
{
// The root element of JUCE's PropertiesFile, so that either file can stand for the other.
constexpr const char* rootTag = "PROPERTIES";
} // namespace

SessionFile::SessionFile (const juce::String& projectPath)
    : file (juce::File::getCurrentWorkingDirectory().getChildFile (projectPath + ".settings"))
{
}

bool SessionFile::ReadInto (juce::PropertySet& settings) const
{
    const auto xml = juce::parseXMLIfTagMatches (file, rootTag);

    if (xml == nullptr)
        return false;

    settings.clear();
    settings.restoreFromXml (*xml);
    return true;
}

bool SessionFile::Write (const juce::PropertySet& settings) const
{
    return settings.createXml (rootTag)->writeTo (file);
}
