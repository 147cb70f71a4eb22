/*
 * Keeps the file strip's copy of the synthesiser's sounds and of where each sits in the sample
 * list. Follow compares a set counter, the sound count and the list text with what it last read.
 * Only a changed set or count rereads the sounds, while any change recomputes their list lines.
 * The key queries then work from this copy alone, without touching the synthesiser.
 */
#include "StripSounds.h"

#include "editor/StripStyle.h"
#include "engine/samples/SampleFileLookup.h"
#include "engine/samples/SampleList.h"
#include "engine/voice/SamplerLog.h"

bool StripSounds::Follow (const SampleSynthesiser& synth, const juce::String& fileList)
{
    const auto setNow = synth.CountSetsReplaced();
    const auto countNow = synth.CountSounds();

    if (setNow == set && countNow == numSoundsRead && fileList == listRead)
        return false;

    // A change to the list alone keeps the copied sounds and only reassigns their lines.
    if (setNow != set || countNow != numSoundsRead)
        Read (synth);

    set = setNow;
    numSoundsRead = countNow;
    listRead = fileList;
    FindLines (fileList);
    return true;
}

void StripSounds::Read (const SampleSynthesiser& synth)
{
    // Under the lock only references are taken, into room made before it, so the
    // audio thread never waits for an allocation; the sounds are read after it.
    held.clearQuick();
    // numKeys caps both the room and the copy, so sounds beyond it are not shown.
    held.ensureStorageAllocated (numKeys);

    {
        const juce::ScopedLock lock (synth.getLock());

        for (int i = 0; i < synth.getNumSounds() && held.size() < numKeys; ++i)
            held.add (synth.getSound (i));
    }

    sounds.clear();

    for (auto* heldSound : held)
    {
        Sound shown;

        // A sound of another type still gets an entry with default fields, so the entries keep the
        // synthesiser's order.
        if (const auto* sound = dynamic_cast<const juce::SamplerSoundLog*> (heldSound))
        {
            shown.path = sound->sampleName;
            shown.notes = sound->midiNotes;
            shown.rootNote = sound->midiRootNote;
            shown.waveform = sound->waveform;
        }

        sounds.push_back (std::move (shown));
    }

    // Dropping the references here leaves the strip with copies only, not the sounds themselves.
    held.clearQuick();
}

void StripSounds::FindLines (const juce::String& fileList)
{
    const auto lines = sample_list::Lines (fileList);
    auto next = 0;

    // The sounds follow the list's order, and the same file may be listed twice.
    for (auto& sound : sounds)
    {
        auto line = lines.indexOf (sound.path, false, next);

        if (line < 0)
            line = lines.indexOf (sound.path);

        sound.line = line;
        next = line + 1;
    }
}

const StripSounds::Sound* StripSounds::SoundOfLine (int line) const noexcept
{
    for (const auto& sound : sounds)
        if (sound.line == line)
            return &sound;

    return nullptr;
}

int StripSounds::CountSoundsOnKey (int key) const noexcept
{
    auto count = 0;

    for (const auto& sound : sounds)
        count += sound.notes[key] ? 1 : 0;

    return count;
}

int StripSounds::FirstSoundOnKey (int key) const noexcept
{
    for (size_t i = 0; i < sounds.size(); ++i)
        if (sounds[i].notes[key])
            return (int) i;

    return -1;
}

juce::String StripSounds::KeyName (int key)
{
    // Sharps, with the octave, and middle C as octave 4: key 60 reads C4.
    return juce::MidiMessage::getMidiNoteName (key, true, true, 4);
}

juce::String StripSounds::DescribeKey (int key) const
{
    const auto count = CountSoundsOnKey (key);

    if (count == 0)
        return KeyName (key) + strip_style::separator + "no sound";

    if (count > 1)
        return KeyName (key) + strip_style::separator + juce::String (count) + " files";

    // count is 1 here, so FirstSoundOnKey is sure to find an index.
    const auto& sound = sounds[(size_t) FirstSoundOnKey (key)];
    const auto semitones = key - sound.rootNote;
    // Key 62 on root 60 reads +2 st, key 58 reads -2 st, and the root itself reads 0 st.
    const auto transposition = (semitones > 0 ? "+" : "") + juce::String (semitones) + " st";
    return KeyName (key) + strip_style::separator + sample_file_lookup::FileNameOf (sound.path) + strip_style::separator + transposition;
}
