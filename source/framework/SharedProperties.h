#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>

namespace juce
{

/** The processor's named string properties ("filenames" and the informational
    entries of a saved state).

    The map is shared by the message thread (file drops), the host's threads
    (state, programs, preparation) and the audio thread (reloads), so every
    access goes through a short lock that is never held while anything slow
    (decoding, parsing) runs.
*/
class SharedProperties
{
public:
    using Map = std::map<String, String>;

    /** Returns a copy of the value, or an empty string when the key is absent. */
    String Get (const String& key) const;

    /** Returns a copy of the value, first creating an empty entry when the key is absent. */
    String GetOrCreate (const String& key);

    /** Inserts or replaces one entry. */
    void Set (const String& key, const String& value);

    /** A copy of the whole map. */
    Map Snapshot() const;

    /** Runs a function on the map while holding the lock; keep it short. */
    template <typename Function>
    auto Access (Function&& function)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return function (map);
    }

private:
    mutable std::mutex mutex;
    Map map;
};

} // namespace juce
