// How the strip draws: the files' lines with their waveforms, the notes under
// them, the key map, the lit notes, the key pointed at, and the envelope.

#include "WaveThumbnail.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float textHeight = 12.5f;
    constexpr int noteHeight = 28;
    constexpr int noteMaximumLines = 2;

    // The bottom knobs' value texts reach a few pixels into the strip.
    constexpr int topMargin = 6;
    constexpr int keyMapHeight = 14;
    constexpr int keyMapIndent = 8;
    constexpr int pointedTextHeight = 15;

    const juce::Colour keptColour { 0xffc8c8c8 };
    const juce::Colour textShadow { 0xc0000000 };
    const juce::Colour keyMapBackground { 0xff080808 };
    const juce::Colour emptyKey { 0xff2a2a2a };
    const juce::Colour sharedKey { 0xff909090 };
    const juce::Colour litKey { 0xffffffff };
    const juce::Colour litLine { 0x50ffffff };
    const juce::Colour pointedBackground { 0xff141414 };

    constexpr float waveformAlpha = 0.55f;
    constexpr float litMarkWidth = 4.0f;
    constexpr float keyBrightness = 0.7f; // under a lit key's white

    // Neighbouring lines get hues far apart: steps of the golden ratio round the circle.
    juce::Colour FileColour (int line)
    {
        return juce::Colour::fromHSV (std::fmod ((float) line * 0.618034f + 0.55f, 1.0f), 0.6f, 0.85f, 1.0f);
    }

    // Each channel's lane as one outline, its highest values left to right and its
    // lowest back: one shape to fill instead of a bar per pixel.
    void DrawWaveform (juce::Graphics& g, const WaveSummary& waveform, juce::Rectangle<float> row, juce::Colour colour)
    {
        const auto numChannels = waveform.getNumChannels();
        const auto width = (int) row.getWidth();

        if (numChannels == 0 || width <= 0)
            return;

        const auto laneHeight = row.getHeight() / (float) numChannels;
        const auto halfHeight = 0.5f * laneHeight;
        const auto columnsPerPixel = (double) WaveSummary::numColumns / width;
        std::vector<juce::Range<float>> extremes ((size_t) width);
        juce::Path outline;
        outline.preallocateSpace (numChannels * (width * 2 + 2) * 3);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto middle = row.getY() + laneHeight * ((float) channel + 0.5f);

            for (int x = 0; x < width; ++x)
            {
                const auto range = waveform.Extremes (channel, x * columnsPerPixel, (x + 1) * columnsPerPixel);
                const auto top = middle - juce::jlimit (-1.0f, 1.0f, range.getEnd()) * halfHeight;
                const auto bottom = middle - juce::jlimit (-1.0f, 1.0f, range.getStart()) * halfHeight;
                extremes[(size_t) x] = { top - 0.25f, std::max (bottom, top) + 0.25f };
            }

            outline.startNewSubPath (row.getX(), extremes[0].getStart());

            for (int x = 0; x < width; ++x)
                outline.lineTo (row.getX() + (float) x + 0.5f, extremes[(size_t) x].getStart());

            for (int x = width; --x >= 0;)
                outline.lineTo (row.getX() + (float) x + 0.5f, extremes[(size_t) x].getEnd());

            outline.closeSubPath();
        }

        g.setColour (colour.withMultipliedAlpha (waveformAlpha));
        g.fillPath (outline);
    }

    juce::Rectangle<float> Row (juce::Rectangle<int> area, int line, int numLines)
    {
        const auto height = (float) area.getHeight() / (float) numLines;
        return { (float) area.getX(), (float) area.getY() + height * (float) line, (float) area.getWidth(), height };
    }
} // namespace

WaveThumbnail::Layout WaveThumbnail::LayoutFor (const Status& status) const
{
    auto area = getLocalBounds().withTrimmedTop (topMargin);
    Layout layout;
    layout.keys = area.removeFromBottom (keyMapHeight).reduced (keyMapIndent, 1);

    if (status.note.isNotEmpty() || status.kept.isNotEmpty())
        layout.note = area.removeFromBottom (noteHeight);

    layout.list = area;
    return layout;
}

juce::Rectangle<int> WaveThumbnail::KeyArea (int key) const
{
    const auto keys = LayoutFor ({}).keys;
    const auto left = keys.getX() + key * keys.getWidth() / StripSounds::numKeys;
    const auto right = keys.getX() + (key + 1) * keys.getWidth() / StripSounds::numKeys;
    return { left, keys.getY(), right - left, keys.getHeight() };
}

int WaveThumbnail::KeyAt (juce::Point<int> position) const
{
    const auto keys = LayoutFor ({}).keys;

    if (! keys.expanded (0, 1).contains (position))
        return -1;

    return juce::jlimit (0, StripSounds::numKeys - 1, (position.x - keys.getX()) * StripSounds::numKeys / keys.getWidth());
}

juce::Rectangle<int> WaveThumbnail::LineArea (int line)
{
    const auto status = CurrentStatus();
    const auto numLines = juce::StringArray::fromLines (status.text).size();

    if (! ShowsOneLinePerFile (status) || line < 0 || line >= numLines)
        return {};

    return Row (LayoutFor (status).list, line, numLines).getSmallestIntegerContainer();
}

//==============================================================================
void WaveThumbnail::paint (juce::Graphics& g)
{
    const auto status = CurrentStatus();
    const auto layout = LayoutFor (status);

    // No background of its own: the editor's picture shows behind the text.
    g.setFont (juce::FontOptions (textHeight));

    if (showsEnvelope)
    {
        envelope.Draw (g, layout.list.getUnion (layout.note).toFloat());
    }
    else
    {
        DrawList (g, status, layout.list);

        if (! layout.note.isEmpty())
        {
            auto noteArea = layout.note;
            g.setFont (juce::FontOptions (textHeight));

            if (status.kept.isNotEmpty())
            {
                g.setColour (keptColour);
                g.drawFittedText (status.kept, status.note.isEmpty() ? noteArea : noteArea.removeFromTop (noteHeight / 2), juce::Justification::centred, 1);
            }

            g.setColour (status.noteColour);
            g.drawFittedText (status.note, noteArea, juce::Justification::centred, status.kept.isEmpty() ? noteMaximumLines : 1);
        }
    }

    DrawKeys (g, layout.keys);

    if (pointedKey >= 0)
    {
        const auto box = layout.keys.withHeight (pointedTextHeight).withBottomY (layout.keys.getY() - 1);
        g.setColour (pointedBackground);
        g.fillRect (box);
        g.setColour (keptColour);
        g.setFont (juce::FontOptions (textHeight));
        g.drawFittedText (PointedKeyText(), box, juce::Justification::centred, 1);
    }
}

void WaveThumbnail::DrawList (juce::Graphics& g, const Status& status, juce::Rectangle<int> area)
{
    if (! ShowsOneLinePerFile (status))
    {
        g.setColour (status.colour);
        g.drawFittedText (status.text, area, juce::Justification::centred, status.maximumLines);
        return;
    }

    // The lines and waveforms change only with the list, the set or the size: they are
    // drawn once into a layer, which every later paint only copies.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto key = status.text + "\n" + juce::String::toHexString ((int) status.colour.getARGB()) + "\n" + juce::String (sounds.getSet())
                     + "\n" + area.toString() + "\n" + juce::String (scale);

    if (key != listLayerKey || ! listLayer.isValid())
    {
        listLayer = juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt ((float) area.getWidth() * scale)),
                                 std::max (1, juce::roundToInt ((float) area.getHeight() * scale)), true);
        juce::Graphics layer (listLayer);
        layer.addTransform (juce::AffineTransform::scale (scale));
        DrawListLayer (layer, status, area.withZeroOrigin());
        listLayerKey = key;
    }

    g.drawImage (listLayer, area.toFloat());
    DrawLitLines (g, area, juce::StringArray::fromLines (status.text).size());
}

void WaveThumbnail::DrawListLayer (juce::Graphics& g, const Status& status, juce::Rectangle<int> area) const
{
    const auto lines = juce::StringArray::fromLines (status.text);
    const auto numLines = lines.size();

    for (int line = 0; line < numLines; ++line)
        if (const auto* sound = sounds.SoundOfLine (line))
            DrawWaveform (g, sound->waveform, Row (area, line, numLines).reduced (0.0f, 0.5f), FileColour (line));

    g.setFont (juce::FontOptions (std::min (textHeight, (float) area.getHeight() / (float) numLines)));

    for (int line = 0; line < numLines; ++line)
    {
        const auto row = Row (area, line, numLines).toNearestInt();
        g.setColour (textShadow);
        g.drawFittedText (lines[line], row.translated (1, 1), juce::Justification::centred, 1);
        g.setColour (status.colour);
        g.drawFittedText (lines[line], row, juce::Justification::centred, 1);
    }
}

void WaveThumbnail::DrawLitLines (juce::Graphics& g, juce::Rectangle<int> area, int numLines) const
{
    for (size_t i = 0; i < notesOfSound.size(); ++i)
    {
        const auto line = sounds.getSounds()[i].line;

        if (notesOfSound[i] == 0 || line < 0 || line >= numLines)
            continue;

        const auto row = Row (area, line, numLines);
        g.setColour (litLine);
        g.fillRect (row);
        g.setColour (FileColour (line));
        g.fillRect (row.withWidth (litMarkWidth));
    }
}

void WaveThumbnail::DrawKeys (juce::Graphics& g, juce::Rectangle<int> area) const
{
    g.setColour (keyMapBackground);
    g.fillRect (area.expanded (1, 1));

    for (int key = 0; key < StripSounds::numKeys; ++key)
    {
        const auto count = sounds.CountSoundsOnKey (key);
        auto colour = count == 0 ? emptyKey
                    : count == 1 ? FileColour (sounds.getSounds()[(size_t) sounds.FirstSoundOnKey (key)].line).withMultipliedBrightness (keyBrightness)
                                 : sharedKey;
        auto keyArea = KeyArea (key);

        // A lit key also marks the edge above the map, where no other key reaches.
        if (IsKeyLit (key))
        {
            g.setColour (litKey);
            g.fillRect (keyArea.withY (area.getY() - 2).withHeight (2));
        }

        // The black keys are shorter and darker, so the octaves read as on a keyboard.
        if (juce::MidiMessage::isMidiNoteBlack (key))
        {
            colour = colour.darker (0.8f);
            keyArea = keyArea.withHeight (keyArea.getHeight() * 2 / 3);
        }

        g.setColour (IsKeyLit (key) ? litKey : colour);
        g.fillRect (keyArea);
    }
}
