/*
 * Tests that the Vantor look-and-feel, the spectrum chips and the font helpers paint what the
 * palette prescribes. Each test renders a real JUCE component or a drawing callback to an image
 * through PixelTesting's render. It then compares single pixels, ink extents or brightness ranges
 * against colours built in the test from the same Palette constants. Colours for stacked
 * translucent fills are recomposed with overTransparent, so an expectation follows the drawing
 * order rather than a hard-coded ARGB. Every component that takes the look-and-feel hands it back
 * with setLookAndFeel (nullptr) before the component is destroyed.
 */
#include "editor/SpectrumControls.h"
#include "editor/VantorLookAndFeel.h"
#include "tests/editor/PixelTesting.h"

#include <gtest/gtest.h>

using namespace PixelTesting;

namespace
{
    /** A text button drawn with a look-and-feel, in a given state, on a transparent background. */
    juce::Image renderButton (juce::LookAndFeel& lookAndFeel, const juce::String& name, const juce::String& text,
                              juce::Button::ButtonState state, int width = 80, int height = 30)
    {
        juce::TextButton button (text);
        button.setName (name);
        // The style is chosen from the name set just above, so the name must be in place before
        // the look-and-feel paints.
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, width, height);
        // The state is forced rather than produced by mouse events, so each case paints exactly
        // one of normal, over or down.
        button.setState (state);
        auto image = render (button);
        // JUCE's LookAndFeel checks in its destructor that no component still uses it; detaching
        // here lets the caller's look-and-feel outlive the button safely in either order.
        button.setLookAndFeel (nullptr);
        return image;
    }

    // Composes the layers bottom first over transparent black, which is the pixel an image gets
    // when each layer is filled in turn; a single opaque layer gives back that layer unchanged.
    juce::Colour overTransparent (std::initializer_list<juce::Colour> layers)
    {
        auto result = juce::Colours::transparentBlack;

        for (auto layer : layers)
            result = result.overlaidWith (layer);

        return result;
    }

    // The three halos of a glow all cover the middle of the area they surround.
    juce::Colour glowCentre (juce::Colour colour)
    {
        // Listed from the faintest to the strongest, the order the layers are overlaid; the result
        // is only the centre value, where all three overlap.
        return overTransparent ({ colour.withAlpha (0.08f), colour.withAlpha (0.15f), colour.withAlpha (0.25f) });
    }

    float brightness (juce::Colour c) { return c.getPerceivedBrightness(); }

    /** Darkest and brightest opaque pixels of an area. */
    std::pair<float, float> brightnessRange (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Starting darkest at 1 and brightest at 0 lets the first pixel set both; an empty area
        // returns the pair (1, 0) untouched.
        float darkest = 1.0f, brightest = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                darkest = std::min (darkest, brightness (c));
                brightest = std::max (brightest, brightness (c));
            }

        return { darkest, brightest };
    }
}

TEST (VantorLookAndFeel, ChoosesTheButtonStyleByNamePrefixWithoutRegardToCase)
{
    // A prefix counts only at the start of the name and only with its underscore: "secFAST" and
    // "x_sec_" fall back to primary, as does an empty name.
    struct Case { const char* name; ButtonStyle style; };

    for (const auto& c : { Case { "sec_FAST", ButtonStyle::secondary }, Case { "SEC_FAST", ButtonStyle::secondary },
                           Case { "Sec_", ButtonStyle::secondary }, Case { "pill_go", ButtonStyle::pill },
                           Case { "PILL_go", ButtonStyle::pill }, Case { "ai_assist", ButtonStyle::gradient },
                           Case { "Ghost_x", ButtonStyle::ghost }, Case { "", ButtonStyle::primary },
                           Case { "PEAK", ButtonStyle::primary }, Case { "secFAST", ButtonStyle::primary },
                           Case { "x_sec_", ButtonStyle::primary } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (buttonStyleForName (c.name), c.style);
    }

    // Text colours follow the fill: dark background-coloured text on the bright primary and pill
    // bodies, light text on the dark secondary body.
    EXPECT_EQ (buttonTextColour (ButtonStyle::secondary), Palette::text);
    EXPECT_EQ (buttonTextColour (ButtonStyle::ghost), Palette::accent);
    EXPECT_EQ (buttonTextColour (ButtonStyle::gradient), Palette::textBright);
    EXPECT_EQ (buttonTextColour (ButtonStyle::primary), Palette::background);
    EXPECT_EQ (buttonTextColour (ButtonStyle::pill), Palette::background);

    // An unselected chip gets the "sec_" prefix and therefore the secondary style; a selected chip
    // keeps its bare name and draws as primary.
    EXPECT_EQ (chipName ("1/6", true), "1/6");
    EXPECT_EQ (chipName ("1/6", false), "sec_1/6");
}

TEST (VantorLookAndFeel, FillsButtonBodiesByStyleAndState)
{
    VantorLookAndFeel lookAndFeel;

    // Sampled at (4, 15): inside the body, clear of the corners and of the centred text.
    struct Case { const char* name; juce::Button::ButtonState state; juce::Colour expected; };
    // Primary cases sit on the glow's centre because the glow covers the body; secondary, ghost
    // and pill draw no glow, so their expected colour is the body fill alone. The ghost literal is
    // the accent at 0.08 alpha, which the last test pins to the same bytes.
    const Case cases[] {
        { "", juce::Button::buttonNormal, overTransparent ({ glowCentre (Palette::accent), Palette::accent.withAlpha ((juce::uint8) 0xd9) }) },
        { "", juce::Button::buttonOver, overTransparent ({ glowCentre (Palette::accentBright), Palette::accentBright }) },
        { "", juce::Button::buttonDown, overTransparent ({ glowCentre (Palette::accentBright), Palette::accentBright.withAlpha ((juce::uint8) 0xcc) }) },
        { "sec_x", juce::Button::buttonNormal, Palette::surface.withAlpha ((juce::uint8) 0xd9) },
        { "SEC_x", juce::Button::buttonDown, Palette::surface.withAlpha ((juce::uint8) 0xcc) },
        { "ghost_x", juce::Button::buttonOver, juce::Colour (0x1400d4aau) },
        { "pill_x", juce::Button::buttonOver, Palette::surface },
    };

    for (const auto& c : cases)
    {
        // An empty name prints as nothing, so the state number is what tells the three primary
        // cases apart in a failure.
        SCOPED_TRACE (juce::String (c.name) + " state " + juce::String ((int) c.state));
        const auto image = renderButton (lookAndFeel, c.name, {}, c.state);
        EXPECT_TRUE (pixelIs (image, 4, 15, c.expected));
    }

    // The gradient runs from violet at the left to blue at the right, whatever the state.
    const auto gradient = renderButton (lookAndFeel, "ai_x", {}, juce::Button::buttonDown, 200, 30);
    // A tolerance of 6 allows for the gradient having moved a little from its end colours one or
    // two pixels in from each edge.
    EXPECT_TRUE (pixelIs (gradient, 1, 15, Palette::gradientStart, 6));
    EXPECT_TRUE (pixelIs (gradient, 198, 15, Palette::gradientEnd, 6));

    // Outlines: secondary in the strong border at 0.7, ghost in the deep accent at 0.7. The top row
    // holds the whole 1 px outline over the half of the row that the body (from y 0.5) covers.
    EXPECT_TRUE (pixelIs (renderButton (lookAndFeel, "sec_x", {}, juce::Button::buttonNormal), 40, 0,
                          overTransparent ({ Palette::surface.withAlpha (0.85f * 0.5f), Palette::borderStrong.withAlpha (0.7f) })));
    // The ghost body is the accent at 0.08, halved on this row like the secondary one, under an
    // outline in the deep accent.
    EXPECT_TRUE (pixelIs (renderButton (lookAndFeel, "ghost_x", {}, juce::Button::buttonNormal), 40, 0,
                          overTransparent ({ Palette::accent.withAlpha (0.08f * 0.5f), Palette::accentDeep.withAlpha (0.7f) })));
}

TEST (VantorLookAndFeel, TinyPrimaryButtonStillDrawsItsGlow)
{
    VantorLookAndFeel lookAndFeel;
    // A 1 by 1 button leaves almost no room for a body; the pixel is still expected to be covered,
    // because the glow is drawn around the body's area.
    const auto image = renderButton (lookAndFeel, "", {}, juce::Button::buttonNormal, 1, 1);
    EXPECT_GT (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (VantorLookAndFeel, ChipsDrawDarkTextWhenSelectedAndLightTextOtherwise)
{
    // ChipLookAndFeel is used here instead of VantorLookAndFeel, so this test checks the chips'
    // own text colours on the shared button fills.
    SpectrumControls::ChipLookAndFeel chips;
    const juce::Rectangle<int> textArea { 20, 8, 40, 14 };

    const auto selected = renderButton (chips, "MED", "MED", juce::Button::buttonNormal);
    // Sampled at the same point as the body fills above, clear of the text area.
    const auto fill = selected.getPixelAt (4, 15);
    // The text's darkest pixel must sit at least 0.3 below the fill's brightness, which light text
    // on the accent could not satisfy.
    EXPECT_LT (brightnessRange (selected, textArea).first, brightness (fill) - 0.3f) << "dark text on the accent";

    const auto unselected = renderButton (chips, "sec_MED", "MED", juce::Button::buttonNormal);
    EXPECT_TRUE (pixelIs (unselected, 4, 15, Palette::surface.withAlpha ((juce::uint8) 0xd9)));
    EXPECT_GT (brightnessRange (unselected, textArea).second, 0.5f) << "light text on the dark fill";
}

TEST (VantorLookAndFeel, DrawsToggleSwitchesWithTheKnobAtTheStateEnd)
{
    VantorLookAndFeel lookAndFeel;

    for (const auto isOn : { false, true })
    {
        SCOPED_TRACE (isOn ? "on" : "off");
        juce::ToggleButton toggle;
        toggle.setLookAndFeel (&lookAndFeel);
        toggle.setBounds (0, 0, 52, 26);
        toggle.setToggleState (isOn, juce::dontSendNotification);
        const auto image = render (toggle);
        toggle.setLookAndFeel (nullptr);

        // Track at (10, 5) .. (42, 21); knob 12 px at x 12 (off) or 28 (on), y 7.
        const auto track = isOn ? Palette::accent : Palette::border;
        // Knob centres are the knob's x plus half its 12 px: 12 + 6 = 18 when off and 28 + 6 = 34
        // when on.
        const auto knobCentreX = isOn ? 34 : 18;
        // The free track sample sits on the side the knob left: x 35 is right of the off knob
        // (12..24), and x 17 is left of the on knob (28..40), both inside the track's 10..42.
        const auto freeTrackX = isOn ? 17 : 35;
        // y 13 is the knob's top of 7 plus 6, the middle of both the knob and the 26 px bounds.
        EXPECT_TRUE (pixelIs (image, knobCentreX, 13, Palette::background));
        EXPECT_TRUE (pixelIs (image, freeTrackX, 13, track));
        // x 5 lies left of the track's start at 10, where a text would go if the toggle had one.
        EXPECT_EQ (image.getPixelAt (5, 13).getAlpha(), 0) << "nothing outside the switch without a text";
    }
}

TEST (VantorLookAndFeel, SliderAtItsMinimumDrawsNoFill)
{
    VantorLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRange (0.0, 1.0);
    slider.setBounds (0, 0, 200, 40);

    slider.setValue (0.0);
    auto image = render (slider);
    // Row 20 is the vertical middle of the 40 px bounds, where the horizontal track runs.
    const auto row = 20;
    // At the minimum, points in both halves of the track show the unfilled colour, so no sliver of
    // fill is drawn.
    EXPECT_TRUE (pixelIs (image, 150, row, Palette::borderStrong));
    EXPECT_TRUE (pixelIs (image, 100, row, Palette::borderStrong));

    slider.setValue (1.0);
    image = render (slider);
    // At the maximum, the same x 100 lies in the filled part and must no longer show the unfilled
    // track colour.
    EXPECT_FALSE (pixelIs (image, 100, row, Palette::borderStrong)) << "the filled part is the accent gradient";
    slider.setLookAndFeel (nullptr);
}

TEST (VantorLookAndFeel, ColourTableServesTheFrameworkWidgets)
{
    VantorLookAndFeel lookAndFeel;

    struct Case { int id; juce::uint32 argb; };
    const Case cases[] {
        { juce::ResizableWindow::backgroundColourId, 0xff09090b }, { juce::Label::textColourId, 0xffd4d4d8 },
        { juce::TextEditor::textColourId, 0xffd4d4d8 }, { juce::TextEditor::backgroundColourId, 0xff141418 },
        { juce::TextEditor::outlineColourId, 0xff27272a }, { juce::TextEditor::focusedOutlineColourId, 0xff00a88a },
        { juce::TextEditor::highlightColourId, 0x4c00d4aa }, { juce::TextEditor::highlightedTextColourId, 0xfffafafa },
        { juce::TextButton::buttonColourId, 0xff00d4aa }, { juce::TextButton::buttonOnColourId, 0xff00f5c8 },
        { juce::TextButton::textColourOffId, 0xff09090b }, { juce::TextButton::textColourOnId, 0xff09090b },
        { juce::ScrollBar::thumbColourId, 0xff52525b }, { juce::ScrollBar::backgroundColourId, 0xff141418 },
        { juce::ComboBox::backgroundColourId, 0xff141418 }, { juce::ComboBox::outlineColourId, 0xff27272a },
        { juce::ComboBox::textColourId, 0xffd4d4d8 }, { juce::ComboBox::arrowColourId, 0xff71717a },
        { juce::ComboBox::buttonColourId, 0xff141418 }, { juce::PopupMenu::backgroundColourId, 0xff1a1a1f },
        { juce::PopupMenu::textColourId, 0xffd4d4d8 }, { juce::PopupMenu::highlightedBackgroundColourId, 0xff222228 },
        { juce::PopupMenu::highlightedTextColourId, 0xfffafafa }, { juce::Slider::thumbColourId, 0xff00d4aa },
        { juce::Slider::trackColourId, 0xff3f3f46 }, { juce::Slider::backgroundColourId, 0xff141418 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << juce::String::toHexString (c.id);

    // The derived colours come out with the alpha bytes the palette promises.
    EXPECT_EQ (Palette::accent.withAlpha (0.08f).getARGB(), 0x1400d4aau);
    EXPECT_EQ (Palette::accentDeep.withAlpha (0.7f).getARGB(), 0xb200a88au);
    EXPECT_EQ (Palette::textFaint.withAlpha (0.6f).getARGB(), 0x9952525bu);
}

TEST (Fonts, EmbeddedFacesAndInstalledFamilies)
{
    struct Case { juce::Font font; const char* family; const char* style; };

    for (const auto& c : { Case { headerFont (13.0f), "Plus Jakarta Sans", "Bold" },
                           Case { labelFont (12.5f), "Inter", "SemiBold" },
                           Case { embeddedMonoFont (11.0f), "JetBrains Mono", "Regular" } })
    {
        SCOPED_TRACE (c.family);
        // ASSERT rather than EXPECT: the lines after it dereference the typeface, which would
        // crash on null.
        ASSERT_NE (c.font.getTypefacePtr(), nullptr);
        EXPECT_EQ (c.font.getTypefacePtr()->getName(), c.family);
        EXPECT_EQ (c.font.getTypefacePtr()->getStyle(), c.style);
        // A width above 10 px for six characters shows the face maps real glyphs rather than
        // drawing nothing.
        EXPECT_GT (textWidth (c.font, "Tembra"), 10.0f) << "the face has glyphs";
    }

    EXPECT_FLOAT_EQ (headerFont (13.0f).getHeight(), 13.0f);

    // Debian's fonts-jetbrains-mono is part of the build's dependencies; "General Sans" is not packaged.
    EXPECT_EQ (monoFont (10.5f).getTypefaceName(), "JetBrains Mono");
    EXPECT_EQ (monoFont (10.5f).getTypefacePtr()->getName(), "JetBrains Mono");
    EXPECT_EQ (monoFont (10.5f).getTypefaceStyle(), "Regular");

    const auto hasGeneralSans = juce::Font::findAllTypefaceNames().contains ("General Sans");
    // uiFont falls back to the platform's default sans-serif name when General Sans is not
    // installed, so the expectation is chosen from the installed families.
    EXPECT_EQ (uiFont (14.0f).getTypefaceName(), hasGeneralSans ? "General Sans" : juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (uiFont (14.0f).getHeight(), 14.0f);
}

TEST (Fonts, TextWidthCoversEveryGlyphBoxWhitespaceIncluded)
{
    const auto mono = embeddedMonoFont (12.0f);
    const auto one = textWidth (mono, "M");

    // Empty text has no glyph boxes and so zero width.
    EXPECT_EQ (textWidth (mono, {}), 0.0f);
    EXPECT_GT (one, 5.0f);
    // A monospaced face advances every character by the same width.
    EXPECT_NEAR (textWidth (mono, "MMMMMMMMMM"), 10.0f * one, 0.01f);
    // Spaces count with their full advance: two letters and two spaces measure four advances.
    EXPECT_NEAR (textWidth (mono, "M  M"), 4.0f * one, 0.01f);
    EXPECT_NEAR (textWidth (mono, " "), one, 0.01f);

    // Characters beyond ASCII are measured as one glyph each when built from UTF-8.
    EXPECT_NEAR (textWidth (mono, juce::String::fromUTF8 ("\xce\x94\xc2\xb7")), 2.0f * one, 0.01f);
}

TEST (Fonts, TrackedTextStartsWhereItsJustificationPutsIt)
{
    const juce::Rectangle<float> area { 10.0f, 0.0f, 100.0f, 20.0f };

    // The advance includes the spacing after the last glyph, so 46 - 6 = 40 is placed: centred
    // starts at 10 + (100 - 40) / 2 = 40, right at 10 + 100 - 40 = 70, and vertical flags change
    // nothing.
    struct Case { int flags; float expected; };
    // Total advance 46 with spacing 6: the text itself is 40 wide.
    for (const auto& c : { Case { juce::Justification::centredLeft, 10.0f }, Case { juce::Justification::left, 10.0f },
                           Case { juce::Justification::centred, 40.0f }, Case { juce::Justification::centredTop, 40.0f },
                           Case { juce::Justification::centredRight, 70.0f }, Case { juce::Justification::topRight, 70.0f } })
        EXPECT_FLOAT_EQ (trackedStartX (area, 46.0f, 6.0f, c.flags), c.expected) << "flags " << c.flags;
}

TEST (Fonts, DrawTrackedKeepsTheInkInsideTheArea)
{
    const auto font = headerFont (13.0f);
    // The area spans x 20..180 and y 10..36, so its vertical middle is 23.
    const juce::Rectangle<float> area { 20.0f, 10.0f, 160.0f, 26.0f };

    auto draw = [&] (int flags)
    {
        return render (200, 46, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            drawTracked (g, "TEMBRA", area, font, 0.13f, flags);
        });
    };

    const auto whole = juce::Rectangle<int> (0, 0, 200, 46);
    // Only columns matter here, so the whole image is scanned for ink; left and right
    // justification use the same font and text.
    const auto left = inkColumns (draw (juce::Justification::centredLeft), whole);
    const auto right = inkColumns (draw (juce::Justification::centredRight), whole);
    const auto rows = inkRows (draw (juce::Justification::centredLeft), whole);

    // Side bearings of a bold face at 13 px are a pixel or two.
    EXPECT_GE (left.getStart(), 20);
    EXPECT_LE (left.getStart(), 22);
    EXPECT_LE (right.getEnd(), 180);
    EXPECT_GE (right.getEnd(), 178);
    // Equal ink lengths under left and right justification show the glyph positions do not drift
    // with the start x beyond one pixel of rounding.
    EXPECT_NEAR (left.getLength(), right.getLength(), 1) << "each character lands on a whole pixel";

    // Capitals sit centred on the area's middle (23) within the rounding of the baseline.
    EXPECT_NEAR ((rows.getStart() + rows.getEnd()) / 2.0, 23.0, 2.0);

    // Empty text must leave no ink at all, which inkColumns reports as an empty range.
    EXPECT_EQ (inkColumns (render (200, 46, [&] (juce::Graphics& g) { drawTracked (g, {}, area, font, 0.13f, 0); }), whole),
               juce::Range<int>());
}

TEST (Fonts, DrawGlowLayersThreeHalos)
{
    const auto image = render (60, 60, [] (juce::Graphics& g)
    {
        // A 20 px square from (20, 20) to (40, 40) with a 12 px glow around it.
        drawGlow (g, { 20.0f, 20.0f, 20.0f, 20.0f }, Palette::accent, 12.0f);
    });

    // Three blended layers, each rounded to 8 bits on its own.
    EXPECT_TRUE (pixelIs (image, 30, 30, glowCentre (Palette::accent), 3 * fillTolerance));
    // Between the halos grown by 8 and 12 px only the outermost one reaches.
    EXPECT_TRUE (pixelIs (image, 30, 11, Palette::accent.withAlpha (0.08f)));
    // y 5 is 15 px above the square's top at 20, beyond the 12 px outermost halo, so nothing is
    // drawn there; y 11 above is 9 px out, between the 8 and 12 px halos.
    EXPECT_EQ (image.getPixelAt (30, 5).getAlpha(), 0);
}

namespace
{
    // Returns the first Label among the direct children, or nullptr; the slider's value box and
    // the combo box's text are such children.
    juce::Label* childLabel (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    /** The brightest pixel of an area, by perceived brightness. */
    juce::Colour brightestPixel (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Starting from transparent black, brightness 0, any lit pixel replaces it; the strict
        // comparison keeps the first pixel found on a tie.
        auto brightest = juce::Colours::transparentBlack;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (brightness (image.getPixelAt (x, y)) > brightness (brightest))
                    brightest = image.getPixelAt (x, y);

        return brightest;
    }
}

// Value boxes and list boxes sit among chips and labels in the mono font: they use it too, with the
// palette's text and outline colours instead of the framework's white text and grey outline.
TEST (VantorLookAndFeel, ValueAndListBoxesUseTheMonoFontAndThePalette)
{
    VantorLookAndFeel lookAndFeel;

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRange (-1.0, 1.0, 0.01);
    slider.setValue (-0.88);
    // The 44 by 18 text box gives the value label fixed bounds, which the outline and background
    // samples below depend on.
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 44, 18);
    slider.setBounds (0, 0, 140, 36);

    juce::ComboBox combo;
    combo.setLookAndFeel (&lookAndFeel);
    combo.addItem ("Melodic Techno", 1);
    combo.setSelectedId (1);
    combo.setBounds (0, 0, 124, 32);

    for (auto* box : { childLabel (slider), childLabel (combo) })
    {
        ASSERT_NE (box, nullptr);
        // Both labels must take the mono font's face and its 10.5 px height rather than the
        // framework default.
        EXPECT_EQ (box->getFont().getTypefaceName(), monoFont (10.5f).getTypefaceName());
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), 10.5f);
    }

    const auto valueBox = childLabel (slider)->getBounds();
    const auto sliderImage = render (slider);
    // The box's left edge at its middle row is the outline; two pixels inside its top-left corner
    // is the background.
    EXPECT_TRUE (pixelIs (sliderImage, valueBox.getX(), valueBox.getCentreY(), Palette::border)) << "outline";
    EXPECT_TRUE (pixelIs (sliderImage, valueBox.getX() + 2, valueBox.getY() + 2, Palette::surface)) << "background";

    // The text's strongest pixels are the palette's text colour (anti-aliasing only dims them).
    for (const auto& [image, area] : { std::pair { sliderImage, valueBox }, std::pair { render (combo), childLabel (combo)->getBounds() } })
    {
        const auto ink = brightestPixel (image, area);
        // The upper bound excludes the framework's white text, which is brighter than the
        // palette's text; the lower bound shows that text was drawn at all.
        EXPECT_LE (brightness (ink), brightness (Palette::text) + 0.01f) << ink.toDisplayString (true);
        EXPECT_GE (brightness (ink), 0.5f) << ink.toDisplayString (true);
    }

    // Detached before the slider and combo box are destroyed, as in renderButton.
    slider.setLookAndFeel (nullptr);
    combo.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
    // Combines the ink's column and row extents into one rectangle; comparing only its size lets
    // two drawings at different x offsets be matched by font size alone.
    juce::Rectangle<int> inkBox (const juce::Image& image)
    {
        const auto columns = inkColumns (image, image.getBounds(), 60);
        const auto rows = inkRows (image, image.getBounds(), 60);
        return { columns.getStart(), rows.getStart(), columns.getLength(), rows.getLength() };
    }
}

// A list opened from a strip's box reads like the box: its mono font at the box's size, the
// palette's rows, highlight and separators.
TEST (VantorLookAndFeel, PopupMenusTakeTheBoxsFontAndThePalette)
{
    VantorLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (0, 0, 150, 44);   // the room strip's box in its one row
    box.addItem ("Organic House", 1);
    juce::Label label;
    label.setBounds (0, 0, 120, 42);

    // The popup options are derived from the box and its label; the font and item height below are
    // read back through them.
    const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, label);
    const auto boxFont = lookAndFeel.getComboBoxFont (box);
    EXPECT_EQ (lookAndFeel.getPopupMenuFontFor (options).getHeight(), boxFont.getHeight());
    // The row height comes from the box's font, not from the label's 42 px height.
    EXPECT_EQ (options.getStandardItemHeight(), VantorLookAndFeel::popupMenuItemHeight (boxFont)) << "not the box's 42 px";

    int idealWidth = 0, idealHeight = 0;
    lookAndFeel.getIdealPopupMenuItemSizeWithOptions ("Organic House", false, options.getStandardItemHeight(),
                                                      idealWidth, idealHeight, options);
    EXPECT_EQ (idealHeight, 21);
    // At least the text's width rounded up plus 22 px, so the text fits beside the tick mark.
    EXPECT_GE (idealWidth, (int) std::ceil (textWidth (boxFont, "Organic House")) + 22) << "the text fits beside the mark";

    juce::PopupMenu::Item item ("Organic House");
    const juce::Rectangle<int> area { 0, 0, idealWidth, idealHeight };
    // Captures item by reference, so marking it a separator below changes what later calls draw.
    const auto drawItem = [&] (bool highlighted)
    {
        return render (area.getWidth(), area.getHeight(), [&] (juce::Graphics& g)
        {
            lookAndFeel.drawPopupMenuItemWithOptions (g, area, highlighted, item, options);
        });
    };

    // The text's ink is that of the box's font, not the framework's 16 px sans.
    const auto plain = drawItem (false);
    const auto reference = render (area.getWidth(), area.getHeight(), [&] (juce::Graphics& g)
    {
        g.setFont (boxFont);
        g.setColour (Palette::text);
        g.drawText ("Organic House", area, juce::Justification::centredLeft, false);
    });
    // Equal ink sizes against text drawn directly in the box's font show the item used that font;
    // position is not compared because the item indents its text.
    EXPECT_EQ (inkBox (plain).getWidth(), inkBox (reference).getWidth());
    EXPECT_EQ (inkBox (plain).getHeight(), inkBox (reference).getHeight());

    const auto highlighted = drawItem (true);
    // (2, 2) is inside the row but clear of its text, so it shows the highlight fill alone.
    EXPECT_TRUE (pixelIs (highlighted, 2, 2, Palette::surfaceHighlight));

    item.isSeparator = true;
    const auto separator = drawItem (false);
    // The separator is a line through the row's middle, drawn in the border colour.
    EXPECT_TRUE (pixelIs (separator, area.getCentreX(), area.getCentreY(), Palette::border));

    const auto background = render (120, 40, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackgroundWithOptions (g, 120, 40, options); });
    EXPECT_TRUE (pixelIs (background, 60, 20, Palette::surfaceRaised));
    // The popup background is filled with the raised surface and edged with the border colour at x
    // 0.
    EXPECT_TRUE (pixelIs (background, 0, 20, Palette::border));

    // Detached before the box is destroyed; the label never took the look-and-feel.
    box.setLookAndFeel (nullptr);
}
