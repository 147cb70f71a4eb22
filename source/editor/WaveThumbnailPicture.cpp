// How the strip draws: the files' lines with their waveforms, the notes under
// them, the key map, the lit notes, the key pointed at, and the envelope.

#include "WaveThumbnail.h"

#include "editor/StripStyle.h"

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
    constexpr float smallestLineHeight = 7.0f;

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

    // Written straight into the layer's pixels, which are clear where a waveform goes: one
    // column of a lane per pixel, no shapes to scan.
    void DrawWaveform (juce::Image::BitmapData& pixels, const WaveSummary& waveform, juce::Rectangle<int> row, juce::Colour colour)
    {
        const auto numChannels = waveform.getNumChannels();
        row = row.getIntersection ({ pixels.width, pixels.height });

        if (numChannels == 0 || row.isEmpty())
            return;

        const auto ink = colour.withMultipliedAlpha (waveformAlpha).getPixelARGB();
        const auto laneHeight = (float) row.getHeight() / (float) numChannels;
        const auto columnsPerPixel = (double) WaveSummary::numColumns / row.getWidth();

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto laneTop = (float) row.getY() + laneHeight * (float) channel;
            const auto middle = laneTop + 0.5f * laneHeight;
            const auto lowestY = row.getY() + (int) (laneHeight * (float) (channel + 1)) - 1;

            for (int x = 0; x < row.getWidth(); ++x)
            {
                const auto range = waveform.Extremes (channel, x * columnsPerPixel, (x + 1) * columnsPerPixel);
                const auto top = juce::jlimit ((int) laneTop, lowestY, (int) std::floor (middle - juce::jlimit (-1.0f, 1.0f, range.getEnd()) * 0.5f * laneHeight));
                const auto bottom = juce::jlimit (top, lowestY, (int) std::floor (middle - juce::jlimit (-1.0f, 1.0f, range.getStart()) * 0.5f * laneHeight));

                for (auto y = top; y <= bottom; ++y)
                    *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (row.getX() + x, y)) = ink;
            }
        }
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
    paintedLayout = layout;

    // No background of its own: the editor's picture shows behind the text.
    g.setFont (juce::FontOptions (textHeight));

    if (showsEnvelope)
    {
        envelope.Draw (g, layout.list.getUnion (layout.note).toFloat());
    }
    else
    {
        DrawList (g, status, layout.list);

        // The key pointed at is named where the note is, or over the list's foot.
        if (pointedKey >= 0)
        {
            const auto box = layout.note.isEmpty() ? layout.keys.withHeight (pointedTextHeight).withBottomY (layout.keys.getY() - 2)
                                                   : layout.note;
            g.setColour (pointedBackground);
            g.fillRect (box);
            g.setColour (strip_style::textColour);
            g.setFont (juce::FontOptions (textHeight));
            g.drawFittedText (PointedKeyText(), box, juce::Justification::centred, 1);
        }
        else if (! layout.note.isEmpty())
        {
            auto noteArea = layout.note;
            g.setFont (juce::FontOptions (textHeight));

            if (status.kept.isNotEmpty())
            {
                g.setColour (strip_style::textColour);
                g.drawFittedText (status.kept, status.note.isEmpty() ? noteArea : noteArea.removeFromTop (noteHeight / 2), juce::Justification::centred, 1);
            }

            g.setColour (status.noteColour);
            g.drawFittedText (status.note, noteArea, juce::Justification::centred, status.kept.isEmpty() ? noteMaximumLines : 1);
        }
    }

    DrawKeys (g, layout.keys);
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
        DrawListLayer (listLayer, scale, status, area.withZeroOrigin());
        listLayerKey = key;
    }

    g.drawImage (listLayer, area.toFloat());
    DrawLitLines (g, area, juce::StringArray::fromLines (status.text).size());
}

void WaveThumbnail::DrawListLayer (juce::Image& layer, float scale, const Status& status, juce::Rectangle<int> area) const
{
    const auto lines = juce::StringArray::fromLines (status.text);
    const auto numLines = lines.size();

    {
        juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);

        for (int line = 0; line < numLines; ++line)
            if (const auto* sound = sounds.SoundOfLine (line))
                DrawWaveform (pixels, sound->waveform, (Row (area, line, numLines) * scale).reduced (0.0f, 0.5f).toNearestInt(), FileColour (line));
    }

    juce::Graphics g (layer);
    g.addTransform (juce::AffineTransform::scale (scale));

    // Lines too thin for their own text share one text over the whole list, as a long list always read.
    if ((float) area.getHeight() / (float) numLines < smallestLineHeight)
    {
        g.setColour (status.colour);
        DrawLinesThatShow (g, status.text, area, status.maximumLines);
        return;
    }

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

void WaveThumbnail::DrawLinesThatShow (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, int maximumLines)
{
    // drawFittedText sets a text of many lines at the font's height, centred: only the middle
    // lines show. Taking as many lines from each end keeps the middle where it was.
    auto lines = juce::StringArray::fromLines (text);
    const auto linesThatShow = (int) std::ceil ((float) area.getHeight() / g.getCurrentFont().getHeight()) + 2; // one more at each end, should lines be set apart
    const auto hiddenAtEachEnd = std::max (0, (lines.size() - linesThatShow) / 2);

    lines.removeRange (lines.size() - hiddenAtEachEnd, hiddenAtEachEnd);
    lines.removeRange (0, hiddenAtEachEnd);
    g.drawFittedText (lines.joinIntoString ("\n"), area, juce::Justification::centred, maximumLines);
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
            g.fillRect (keyArea.withY (area.getY() - litMarkHeight).withHeight (litMarkHeight));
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
