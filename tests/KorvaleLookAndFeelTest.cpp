/*
 * Tests the knob's measures and tick scale, the look-and-feel's fonts and the pixels it draws, and
 * the background picture built into the binary. Knob measures are checked on KnobGeometry alone,
 * with no component, while the drawing tests give real JUCE components the look-and-feel and
 * sample single pixels of their snapshots. Each component sets the look-and-feel back to null
 * before it or the look-and-feel is destroyed. The picture tests check the resource lookup tables
 * and then walk the JPEG's bytes to its frame header.
 */
#include "TestSupport.h"

#include "BinaryData.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using testing_support::Snapshot;

namespace
{
    void ExpectShadow (const juce::DropShadow& shadow, juce::uint32 colour, int radius, juce::Point<int> offset, const char* name)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (shadow.colour.getARGB(), colour);
        EXPECT_EQ (shadow.radius, radius);
        EXPECT_EQ (shadow.offset, offset);
    }

    // A text button drawn alone with the look-and-feel, at 1:1 scale.
    juce::Image DrawButton (KorvaleLookAndFeel& lookAndFeel, bool enabled, bool down)
    {
        // Four wide letters fill the button with text, so the brightest pixel is surely text.
        juce::TextButton button ("MMMM");
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 80, 30);
        button.setEnabled (enabled);
        button.setState (down ? juce::Button::buttonDown : juce::Button::buttonNormal);
        auto image = Snapshot (button);
        // Cleared before the button is destroyed, so it holds no pointer to the look-and-feel when
        // that goes away.
        button.setLookAndFeel (nullptr);
        return image;
    }

    // The text is the only thing lighter than the plate.
    juce::uint8 BrightestGreen (const juce::Image& image)
    {
        // Only the green channel is read, since a grey plate and grey or white text have equal
        // channels.
        juce::uint8 brightest = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                brightest = std::max (brightest, image.getPixelAt (x, y).getGreen());

        return brightest;
    }
} // namespace

TEST (KnobGeometry, HundredPixelAreaGivesTheReferenceMeasures)
{
    const KnobGeometry knob ({ 0, 0, 100, 100 });

    // Radius 40 is four tenths of the 100-pixel side, and the centre sits 6 pixels below the
    // middle of the area.
    EXPECT_DOUBLE_EQ (knob.radius, 40.0);
    EXPECT_DOUBLE_EQ (knob.lineUnit, 1.6);
    EXPECT_DOUBLE_EQ (knob.centre.x, 50.0);
    EXPECT_DOUBLE_EQ (knob.centre.y, 56.0);

    ExpectShadow (knob.TickShadow(), 0x40ffffff, 1, { 0, 0 }, "tick");
    ExpectShadow (knob.RingShadow(), 0x50000000, 1, { 0, -1 }, "ring");
    ExpectShadow (knob.BodyShadow(), 0xff000000, 1, { 0, 1 }, "body");
    ExpectShadow (knob.PointerShadow(), 0xff000000, 1, { 0, 1 }, "pointer");
}

TEST (KnobGeometry, RadiusFollowsTheShorterSideAndTheAreasPosition)
{
    const KnobGeometry knob ({ 10, 20, 75, 55 });

    // The shorter side is 55, so the radius is 0.4 × 55 = 22; the centre is the area's middle, (10
    // + 37.5, 20 + 27.5), moved 6 pixels down to y = 53.5.
    EXPECT_DOUBLE_EQ (knob.radius, 22.0);
    EXPECT_DOUBLE_EQ (knob.centre.x, 47.5);
    EXPECT_DOUBLE_EQ (knob.centre.y, 53.5);
}

TEST (KnobGeometry, ScaleHasElevenTicksUnlessTheStepIsReadable)
{
    struct Case
    {
        const char* name;
        double interval, minimum, maximum;
        size_t ticks;
    };

    const Case cases[] {
        { "continuous", 0.0, 0.0, 1.0, 11 },
        { "decay curve: three modes", 1.0 / 9.0, 0.0, 2.0 / 9.0, 3 },
        { "quarters", 0.25, 0.0, 1.0, 5 },
        { "step of 0.01 of the range", 0.01, 0.0, 1.0, 11 },
        { "step above 0.79 of the range", 0.8, 0.0, 1.0, 11 },
        { "empty range", 0.0, 0.5, 0.5, 11 },
    };

    for (const auto& c : cases)
    {
        const auto ticks = KnobGeometry::TickPositions (c.interval, c.minimum, c.maximum);
        EXPECT_EQ (ticks.size(), c.ticks) << c.name;
        // Every scale starts at 0 and ends at 1 whatever its tick count, so the positions are
        // fractions of the range.
        EXPECT_FLOAT_EQ (ticks.front(), 0.0f) << c.name;
        EXPECT_NEAR (ticks.back(), 1.0f, 1.0e-5f) << c.name;
    }

    EXPECT_FLOAT_EQ (KnobGeometry::TickPositions (1.0 / 9.0, 0.0, 2.0 / 9.0)[1], 0.5f);
}

TEST (KorvaleLookAndFeel, LabelsAreSmallerButKeepTheirTypefaceAndStyle)
{
    KorvaleLookAndFeel lookAndFeel;
    juce::Label label;
    label.setFont (juce::FontOptions ("Liberation Serif", 30.0f, juce::Font::bold | juce::Font::italic));

    const auto font = lookAndFeel.getLabelFont (label);

    // The height is checked against a label font of 30, while the typeface, bold and italic carry
    // over unchanged.
    EXPECT_FLOAT_EQ (font.getHeight(), 12.8f);
    EXPECT_EQ (font.getTypefaceName(), "Liberation Serif");
    EXPECT_TRUE (font.isBold());
    EXPECT_TRUE (font.isItalic());
}

TEST (KorvaleLookAndFeel, TextButtonsUseThePlainDefaultFontAtSixteen)
{
    KorvaleLookAndFeel lookAndFeel;
    juce::TextButton button;

    // The 100 passed as the button height does not change the font.
    const auto font = lookAndFeel.getTextButtonFont (button, 100);

    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
}

TEST (KorvaleLookAndFeel, MakesLiberationSansTheDefaultTypefaceOfEveryText)
{
    const KorvaleLookAndFeel lookAndFeel;

    // The font is made after the look-and-feel exists, and a font with no named typeface must then
    // resolve to Liberation Sans.
    EXPECT_EQ (juce::Font (juce::FontOptions (12.5f)).getTypefacePtr()->getName(), "Liberation Sans");
}

TEST (KorvaleLookAndFeel, ButtonIsAGreyPlateOverAHardShadowThatSinksWhenPressed)
{
    KorvaleLookAndFeel lookAndFeel;
    const juce::Colour plate (0xff505050);

    const auto up = DrawButton (lookAndFeel, true, false);
    // The pixel at (0, 0) is plate, (79, 29) in the corner is the shadow and (77, 27) is plate
    // again, so the shadow shows only along the bottom-right edge.
    EXPECT_EQ (up.getPixelAt (0, 0), plate);
    EXPECT_EQ (up.getPixelAt (79, 29), juce::Colours::black);
    EXPECT_EQ (up.getPixelAt (77, 27), plate);

    const auto down = DrawButton (lookAndFeel, true, true);
    // Pressed, the plate moves one pixel down and right, so the top-left corner is left empty and
    // the shadow only shows at the far corner.
    EXPECT_EQ (down.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (down.getPixelAt (1, 1), plate);
    EXPECT_EQ (down.getPixelAt (78, 28), plate);
    EXPECT_EQ (down.getPixelAt (79, 29), juce::Colours::black);
}

TEST (KorvaleLookAndFeel, ButtonTextIsGreyWhenEnabledAndWhiteWhenDisabled)
{
    KorvaleLookAndFeel lookAndFeel;

    const auto enabled = BrightestGreen (DrawButton (lookAndFeel, true, false));
    // The plate's green is 0x50, so a value between 0x90 and 0xa0 can only come from grey text.
    EXPECT_LE (enabled, 0xa0);
    EXPECT_GE (enabled, 0x90);

    EXPECT_GE (BrightestGreen (DrawButton (lookAndFeel, false, false)), 0xe8);
}

TEST (KorvaleLookAndFeel, KnobPointerShowsTheValueAndTheScaleSitsOnTheRing)
{
    KorvaleLookAndFeel lookAndFeel;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 100, 100);
    knob.setRange (0.0, 1.0);

    // Centre (50, 56), radius 40: the pointer runs from 28.8 to 12.8 pixels from the centre.
    knob.setValue (0.5, juce::dontSendNotification);
    const auto upright = Snapshot (knob);
    EXPECT_EQ (upright.getPixelAt (50, 36), juce::Colour (0xfff0f0f0));

    knob.setValue (0.0, juce::dontSendNotification);
    const auto turnedAway = Snapshot (knob);
    // At zero the pointer turns away, so the same pixel must be dark.
    EXPECT_LT (turnedAway.getPixelAt (50, 36).getBrightness(), 0.7f);

    // The top tick of the scale is black and lies just left of the vertical through the centre.
    EXPECT_EQ (upright.getPixelAt (49, 19).withAlpha (1.0f), juce::Colours::black);
    EXPECT_GE (upright.getPixelAt (49, 19).getAlpha(), 0xf0);
    knob.setLookAndFeel (nullptr);
}

TEST (BackgroundResource, IsFoundByItsNameOnly)
{
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("background_jpg", size), BinaryData::background_jpg);
    EXPECT_EQ (size, BinaryData::background_jpgSize);

    // Null, the original filename, a shortened name and an empty name must all miss, and each miss
    // sets the size to zero.
    for (const char* other : { static_cast<const char*> (nullptr), "background.jpg", "background_jp", "" })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (other, size), nullptr) << (other == nullptr ? "null" : other);
        EXPECT_EQ (size, 0);
    }

    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("background_jpg"), "background.jpg");
    // Only the resource name finds the original filename, never the filename itself.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("background.jpg"), nullptr);
    ASSERT_EQ (BinaryData::namedResourceListSize, 1);
    EXPECT_STREQ (BinaryData::namedResourceList[0], "background_jpg");
    EXPECT_STREQ (BinaryData::originalFilenames[0], "background.jpg");
}

TEST (BackgroundResource, IsABaselineFullColourJfifPictureOf505By400)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (BinaryData::background_jpg);
    const auto size = (size_t) BinaryData::background_jpgSize;

    ASSERT_GT (size, 20u);
    // The five bytes include the terminating zero of the APP0 identifier, which begins after the
    // start marker, the APP0 marker and its length.
    EXPECT_EQ (std::memcmp (bytes + 6, "JFIF", 5), 0);

    // Walk the marker segments up to the frame header.
    size_t at = 2;
    // Each segment's big-endian length counts its own two length bytes, so the next marker lies 2
    // + length bytes on; the walk stops at a baseline or progressive frame header.
    while (at + 4 < size && bytes[at] == 0xff && bytes[at + 1] != 0xc0 && bytes[at + 1] != 0xc2)
        at += 2 + (size_t) ((bytes[at + 2] << 8) | bytes[at + 3]);

    // The frame header's fields run 19 bytes on from the marker, so the check keeps every later
    // read inside the data.
    ASSERT_LT (at + 19, size);
    EXPECT_EQ (bytes[at + 1], 0xc0) << "not baseline";
    // The frame header stores the height before the width, both big-endian: 400 high and 505 wide.
    EXPECT_EQ ((bytes[at + 5] << 8) | bytes[at + 6], 400);
    EXPECT_EQ ((bytes[at + 7] << 8) | bytes[at + 8], 505);
    ASSERT_EQ (bytes[at + 9], 3);

    for (int component = 0; component < 3; ++component)
        EXPECT_EQ (bytes[at + 11 + 3 * (size_t) component], 0x11) << "component " << component << " is subsampled";

    // The picture must also decode through JUCE at the size its header gives.
    const auto picture = juce::ImageFileFormat::loadFrom (BinaryData::background_jpg, size);
    EXPECT_EQ (picture.getWidth(), 505);
    EXPECT_EQ (picture.getHeight(), 400);
}
