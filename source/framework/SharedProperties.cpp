/*
 * Each accessor holds the mutex for a single map operation and returns copies, so no caller keeps
 * a reference into the map once the lock is released.
 */
#include "SharedProperties.h"

namespace juce
{

String SharedProperties::Get (const String& key) const
{
    const std::lock_guard<std::mutex> guard (mutex);
    const auto found = map.find (key);
    return found != map.end() ? found->second : String();
}

String SharedProperties::GetOrCreate (const String& key)
{
    const std::lock_guard<std::mutex> guard (mutex);
    // operator[] inserts an empty entry for a missing key before the copy is returned.
    return map[key];
}

void SharedProperties::Set (const String& key, const String& value)
{
    const std::lock_guard<std::mutex> guard (mutex);
    map[key] = value;
}

SharedProperties::Map SharedProperties::Snapshot() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return map;
}

} // namespace juce
