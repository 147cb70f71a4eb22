#include "KeptSamples.h"

#include "SampleList.h"

#include <cstring>
#include <set>

namespace
{
    // What follows a state's document: this marker, the number of records, the records.
    constexpr char marker[8] { 'K', 'o', 'r', 'v', 'K', 'e', 'p', 't' };
    constexpr size_t headerSize = sizeof (marker) + 4;

    juce::uint32 ReadSize (const char* bytes)
    {
        return juce::ByteOrder::littleEndianInt (bytes);
    }

    /** A kept sample's record after a restored state's document, with the path it names. */
    struct Record
    {
        juce::String path;
        const char* bytes;
        size_t size;
    };

    /** The records after a state's document, in order. Every record says its size; one that
        claims more than is there ends the reading, one whose path does not fit is left out. */
    std::vector<Record> RecordsIn (const void* data, size_t size)
    {
        std::vector<Record> records;
        const auto* bytes = static_cast<const char*> (data);

        if (size < headerSize || std::memcmp (bytes, marker, sizeof (marker)) != 0)
            return records;

        const auto count = ReadSize (bytes + sizeof (marker));
        auto offset = headerSize;

        for (juce::uint32 i = 0; i < count && size - offset >= 4; ++i)
        {
            const auto recordSize = (size_t) ReadSize (bytes + offset) + 4;

            if (recordSize > size - offset)
                break;

            const auto* record = bytes + offset;
            offset += recordSize;

            if (recordSize < 8 || (size_t) ReadSize (record + 4) > recordSize - 8)
                continue;

            records.push_back ({ juce::String::fromUTF8 (record + 8, (int) ReadSize (record + 4)), record, recordSize });
        }

        return records;
    }

    /** Those of the paths that name a file in the list. The list is read only when there is
        a path to look for: a long list costs nothing when no audio is kept. */
    std::set<juce::String> ListedAmong (const std::set<juce::String>& paths, const juce::String& list)
    {
        std::set<juce::String> listed;

        if (paths.empty())
            return listed;

        for (const auto& line : sample_list::Lines (list))
            if (sample_list::NamesAFile (line) && paths.count (line) != 0)
                listed.insert (line);

        return listed;
    }
} // namespace

void KeptSamples::SetEnabled (bool keep)
{
    std::map<juce::String, KeptSample::Ptr> forgotten;
    const std::lock_guard<std::mutex> guard (lock);
    enabled = keep;

    // Freed after the lock is let go of.
    if (! keep)
        forgotten.swap (samples);
}

bool KeptSamples::IsEnabled() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return enabled;
}

KeptSample::Ptr KeptSamples::Find (const juce::String& path) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = samples.find (path);
    return enabled && found != samples.end() ? found->second : nullptr;
}

void KeptSamples::Add (KeptSample::Ptr kept)
{
    if (kept == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (lock);

    if (enabled)
        samples.emplace (kept->GetPath(), kept);
}

void KeptSamples::Forget (const juce::String& path)
{
    KeptSample::Ptr forgotten;
    const std::lock_guard<std::mutex> guard (lock);

    if (const auto found = samples.find (path); found != samples.end())
    {
        forgotten = found->second;
        samples.erase (found);
    }
}

std::vector<KeptSample::Ptr> KeptSamples::Listed (const juce::String& list) const
{
    const auto lines = sample_list::Lines (list);
    std::vector<KeptSample::Ptr> listed;
    std::set<juce::String> taken;
    const std::lock_guard<std::mutex> guard (lock);

    if (! enabled)
        return listed;

    for (const auto& line : lines)
        if (const auto found = samples.find (line); found != samples.end() && taken.insert (line).second)
            listed.push_back (found->second);

    return listed;
}

void KeptSamples::AppendTo (juce::MemoryBlock& state, const juce::String& list) const
{
    const auto listed = Listed (list);

    if (listed.empty())
        return;

    auto size = state.getSize() + headerSize;

    for (const auto& kept : listed)
        size += kept->GetRecord().getSize();

    // One allocation, then each record copied as it is.
    auto offset = state.getSize();
    state.setSize (size);
    state.copyFrom (marker, (int) offset, sizeof (marker));
    const auto count = juce::ByteOrder::swapIfBigEndian ((juce::uint32) listed.size());
    state.copyFrom (&count, (int) (offset + sizeof (marker)), 4);
    offset += headerSize;

    for (const auto& kept : listed)
    {
        std::memcpy (juce::addBytesToPointer (state.getData(), offset), kept->GetRecord().getData(), kept->GetRecord().getSize());
        offset += kept->GetRecord().getSize();
    }
}

bool KeptSamples::Restore (bool keep, const juce::String& list, const void* data, size_t size)
{
    const auto records = keep ? RecordsIn (data, size) : std::vector<Record>();
    std::map<juce::String, KeptSample::Ptr> held;

    {
        const std::lock_guard<std::mutex> guard (lock);
        held = samples;
    }

    // Only the paths of the records and of the samples held are looked for in the list.
    std::set<juce::String> paths;

    for (const auto& record : records)
        paths.insert (record.path);

    for (const auto& entry : held)
        paths.insert (entry.first);

    const auto listed = ListedAmong (paths, list);
    std::map<juce::String, KeptSample::Ptr> before, restored;

    for (const auto& entry : held)
        if (listed.count (entry.first) != 0)
            before.insert (entry);

    // A record of an unlisted file is not even copied.
    for (const auto& record : records)
    {
        if (listed.count (record.path) == 0 || restored.count (record.path) != 0)
            continue;

        if (const auto previous = before.find (record.path); previous != before.end() && previous->second->IsRecord (record.bytes, record.size))
            restored.emplace (record.path, previous->second);
        else if (auto kept = KeptSample::FromRecord (record.bytes, record.size); kept != nullptr && kept->GetPath() == record.path)
            restored.emplace (record.path, kept);
    }

    const auto changed = restored != before;

    // What the lock let go of is freed after it.
    {
        const std::lock_guard<std::mutex> guard (lock);
        enabled = keep;
        samples.swap (restored);
    }

    return changed;
}

KeptSamples::Summary KeptSamples::Summarise (const juce::String& list) const
{
    Summary summary;

    for (const auto& kept : Listed (list))
    {
        ++summary.files;
        summary.bytes += (juce::int64) kept->GetRecord().getSize();
    }

    return summary;
}

juce::String KeptSamples::WriteInto (const juce::File& folder, const juce::String& list, juce::AudioFormatManager& formats) const
{
    auto lines = sample_list::Lines (list);
    std::map<juce::String, juce::File> written;

    for (const auto& kept : Listed (list))
        if (const auto file = kept->WriteInto (folder, formats); file != juce::File())
            written.emplace (kept->GetPath(), file);

    for (auto& line : lines)
        if (const auto found = written.find (line); found != written.end())
            line = found->second.getFullPathName();

    return lines.joinIntoString ("\n");
}
