/*
 * Styles the plug-in's controls: the constructor fills the framework's colour table from Palette,
 * and the overrides draw scrollbars, buttons, toggles, text editors, combo boxes, popup menus and
 * linear sliders. A text button's look comes from the prefix of its component name, so callers
 * choose a style by naming the button, as chipName does for chips. Free functions supply fonts:
 * uiFont and monoFont pick an installed family or a fallback, and the others parse one embedded
 * face each, once. textWidth, drawTracked and drawGlow are the drawing helpers the overrides and
 * other code build on.
 */
#include "editor/VantorLookAndFeel.h"

#include <TembraFonts.h>

namespace
{
    // Corner radii in pixels for plain bodies and for primary buttons; the glow radius is how far
    // the outermost halo of a primary button reaches past its body.
    constexpr float cornerRadius = 8.0f;
    constexpr float primaryCornerRadius = 12.0f;
    constexpr float primaryGlowRadius = 6.0f;

    // The chips' text size: value boxes and list boxes in the strips read alike with them.
    constexpr float controlTextHeight = 10.5f;

    // Body opacity by button state: pressed, hovered, resting.
    float stateOpacity (bool isHighlighted, bool isDown) noexcept
    {
        // Pressed wins over hovered: a button both hovered and held returns 0.8.
        if (isDown)
            return 0.8f;

        return isHighlighted ? 1.0f : 0.85f;
    }

    juce::Typeface::Ptr loadEmbeddedTypeface (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    juce::Font fontOn (const juce::Typeface::Ptr& typeface, float height)
    {
        return juce::Font (juce::FontOptions (typeface).withHeight (height));
    }

    juce::String installedFamilyOr (const juce::String& wanted, const juce::String& fallback)
    {
        // Scans the system's font names on each call; uiFont and monoFont call it once each,
        // through their statics.
        return juce::Font::findAllTypefaceNames().contains (wanted) ? wanted : fallback;
    }
}

//==============================================================================
ButtonStyle buttonStyleForName (const juce::String& componentName)
{
    // Prefixes are tested without regard to case and in this order; a name that matches none, an
    // empty name included, gets the primary style, so "PILL_x" is a pill and "Play" is primary.
    if (componentName.startsWithIgnoreCase ("pill_"))   return ButtonStyle::pill;
    if (componentName.startsWithIgnoreCase ("ai_"))     return ButtonStyle::gradient;
    if (componentName.startsWithIgnoreCase ("sec_"))    return ButtonStyle::secondary;
    if (componentName.startsWithIgnoreCase ("ghost_"))  return ButtonStyle::ghost;

    return ButtonStyle::primary;
}

juce::Colour buttonTextColour (ButtonStyle style)
{
    switch (style)
    {
        case ButtonStyle::secondary:  return Palette::text;
        case ButtonStyle::ghost:      return Palette::accent;
        case ButtonStyle::gradient:   return Palette::textBright;
        // Pill and primary fall through to the background colour, the same text colour
        // applyPalette gives TextButton.
        case ButtonStyle::pill:
        case ButtonStyle::primary:    break;
    }

    return Palette::background;
}

juce::String chipName (const juce::String& buttonText, bool isSelected)
{
    // A selected chip keeps its bare text as its name and so draws as primary, unless that text
    // itself starts with one of the prefixes; an unselected one gets "sec_" and draws as
    // secondary, so "Peak" becomes "sec_Peak".
    return isSelected ? buttonText : "sec_" + buttonText;
}

//==============================================================================
VantorLookAndFeel::VantorLookAndFeel()
{
    applyPalette();
}

void VantorLookAndFeel::applyPalette()
{
    setColour (juce::ResizableWindow::backgroundColourId, Palette::background);
    setColour (juce::Label::textColourId, Palette::text);

    setColour (juce::TextEditor::textColourId, Palette::text);
    setColour (juce::TextEditor::backgroundColourId, Palette::surface);
    setColour (juce::TextEditor::outlineColourId, Palette::border);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::accentDeep);
    setColour (juce::TextEditor::highlightColourId, Palette::accent.withAlpha (0.3f));
    setColour (juce::TextEditor::highlightedTextColourId, Palette::textBright);

    // Only code that reads these from the table sees them: drawButtonBackground and drawButtonText
    // take their colours from the button's name.
    setColour (juce::TextButton::buttonColourId, Palette::accent);
    setColour (juce::TextButton::buttonOnColourId, Palette::accentBright);
    setColour (juce::TextButton::textColourOffId, Palette::background);
    setColour (juce::TextButton::textColourOnId, Palette::background);

    setColour (juce::ScrollBar::thumbColourId, Palette::textFaint);
    setColour (juce::ScrollBar::backgroundColourId, Palette::surface);

    setColour (juce::ComboBox::backgroundColourId, Palette::surface);
    setColour (juce::ComboBox::outlineColourId, Palette::border);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::arrowColourId, Palette::textMuted);
    setColour (juce::ComboBox::buttonColourId, Palette::surface);

    setColour (juce::PopupMenu::backgroundColourId, Palette::surfaceRaised);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::surfaceHighlight);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::textBright);

    setColour (juce::Slider::thumbColourId, Palette::accent);
    setColour (juce::Slider::trackColourId, Palette::borderStrong);
    setColour (juce::Slider::backgroundColourId, Palette::surface);

    // The value boxes beside the sliders, drawn by the framework's label.
    setColour (juce::Slider::textBoxTextColourId, Palette::text);
    setColour (juce::Slider::textBoxBackgroundColourId, Palette::surface);
    setColour (juce::Slider::textBoxOutlineColourId, Palette::border);
    setColour (juce::Slider::textBoxHighlightColourId, Palette::accent.withAlpha (0.3f));
}

//==============================================================================
void VantorLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    // Fills the whole area the scrollbar is drawn into; the thumb is inset 2 px across the bar's
    // thickness, so a 10 px wide vertical bar gets a 6 px thumb at x + 2, running along from
    // thumbStartPosition.
    g.fillAll (Palette::background);

    const auto thumb = isScrollbarVertical
                         ? juce::Rectangle<int> (x + 2, y + thumbStartPosition, width - 4, thumbSize)
                         : juce::Rectangle<int> (x + thumbStartPosition, y + 2, thumbSize, height - 4);

    g.setColour (Palette::textFaint.withAlpha (0.6f));
    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

void VantorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Inset half a pixel so the one-pixel outlines fall on whole pixels, and clamped at zero so a
    // button under 1 px gives an empty body; a 100 x 30 button gets a 99 x 29 body at (0.5, 0.5).
    const auto body = juce::Rectangle<float> (0.5f, 0.5f,
                                              (float) std::max (button.getWidth() - 1, 0),
                                              (float) std::max (button.getHeight() - 1, 0));
    // Only the pill, secondary and primary bodies fade by state; the gradient and ghost bodies
    // stay the same.
    const auto opacity = stateOpacity (shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    switch (buttonStyleForName (button.getName()))
    {
        case ButtonStyle::pill:
        {
            // Half the body height rounds both ends fully: a 30 px button has a 29 px body and a
            // 14.5 px radius.
            const auto radius = body.getHeight() / 2.0f;
            g.setColour (Palette::surface.withAlpha (opacity));
            g.fillRoundedRectangle (body, radius);
            g.setColour (Palette::accent.withAlpha (0.3f));
            g.drawRoundedRectangle (body, radius, 1.0f);
            break;
        }

        case ButtonStyle::gradient:
            // The gradient runs left to right across the body, from its left edge at 0.5 to its
            // right edge.
            g.setGradientFill (juce::ColourGradient (Palette::gradientStart, 0.5f, 0.0f,
                                                     Palette::gradientEnd, 0.5f + body.getWidth(), 0.0f, false));
            g.fillRoundedRectangle (body, cornerRadius);
            break;

        case ButtonStyle::secondary:
            g.setColour (Palette::surface.withAlpha (opacity));
            g.fillRoundedRectangle (body, cornerRadius);
            g.setColour (Palette::borderStrong.withAlpha (0.7f));
            g.drawRoundedRectangle (body, cornerRadius, 1.0f);
            break;

        case ButtonStyle::ghost:
            g.setColour (Palette::accent.withAlpha (0.08f));
            g.fillRoundedRectangle (body, cornerRadius);
            g.setColour (Palette::accentDeep.withAlpha (0.7f));
            g.drawRoundedRectangle (body, cornerRadius, 1.0f);
            break;

        case ButtonStyle::primary:
        {
            // Hovering also swaps the base colour; the glow is drawn first so the body covers its
            // middle.
            const auto base = shouldDrawButtonAsHighlighted ? Palette::accentBright : Palette::accent;
            drawGlow (g, body, base, primaryGlowRadius);
            g.setColour (base.withAlpha (opacity));
            g.fillRoundedRectangle (body, primaryCornerRadius);
            break;
        }
    }
}

void VantorLookAndFeel::drawFittedButtonText (juce::Graphics& g, const juce::TextButton& button,
                                              const juce::Font& font, juce::Colour colour)
{
    g.setFont (font);
    g.setColour (colour);
    // One centred line in the button's whole bounds.
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                      juce::Justification::centred, 1, 0.0f);
}

void VantorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Every text button gets the 14 px UI font whatever its height, and its colour follows the
    // same name prefix as its background.
    drawFittedButtonText (g, button, uiFont (14.0f), buttonTextColour (buttonStyleForName (button.getName())));
}

void VantorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    constexpr float trackWidth = 32.0f, trackHeight = 16.0f, knobSize = 12.0f, knobInset = 2.0f;

    // The 32 x 16 track is centred in the button.
    const auto x0 = ((float) button.getWidth() - trackWidth) / 2.0f;
    const auto y0 = ((float) button.getHeight() - trackHeight) / 2.0f;
    const auto isOn = button.getToggleState();

    g.setColour (isOn ? Palette::accent : Palette::border);
    g.fillRoundedRectangle ({ x0, y0, trackWidth, trackHeight }, trackHeight / 2.0f);

    // The 12 px knob sits 2 px inside the track: at x0 + 18 (32 - 12 - 2) when on, at x0 + 2 when
    // off.
    const auto knobX = isOn ? x0 + trackWidth - knobSize - knobInset : x0 + knobInset;
    g.setColour (Palette::background);
    g.fillEllipse (knobX, y0 + knobInset, knobSize, knobSize);

    if (button.getButtonText().isEmpty())
        return;

    // The label starts 6 px right of the centred track and gets what width is left, clamped at
    // zero so a narrow button gives an empty area.
    const auto textX = x0 + trackWidth + 6.0f;
    g.setFont (uiFont (12.0f));
    g.setColour (Palette::text);
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (textX, 0.0f, std::max (0.0f, (float) button.getWidth() - textX), (float) button.getHeight()),
                juce::Justification::centredLeft, false);
}

void VantorLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    g.fillAll (Palette::surface);
}

void VantorLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The outline turns accentDeep only while the editor itself has focus; focus in a child does
    // not count.
    g.setColour (editor.hasKeyboardFocus (false) ? Palette::accentDeep : Palette::border);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f }, cornerRadius, 1.0f);
}

void VantorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                      int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&)
{
    const juce::Rectangle<float> box { 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f };
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (box, cornerRadius);
    g.setColour (Palette::border);
    g.drawRoundedRectangle (box, cornerRadius, 1.0f);

    // A downward triangle 10 px wide and 6 px tall, centred in the button area the framework
    // passes.
    const auto centre = juce::Rectangle<int> (buttonX, buttonY, buttonW, buttonH).toFloat().getCentre();
    juce::Path arrow;
    arrow.addTriangle (centre.x - 5.0f, centre.y - 2.0f, centre.x + 5.0f, centre.y - 2.0f, centre.x, centre.y + 4.0f);
    g.setColour (Palette::textMuted);
    g.fillPath (arrow);
}

juce::Font VantorLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return monoFont (controlTextHeight);
}

//==============================================================================
juce::Font VantorLookAndFeel::getPopupMenuFont()
{
    return monoFont (controlTextHeight);
}

juce::Font VantorLookAndFeel::getPopupMenuFontFor (const juce::PopupMenu::Options& options)
{
    // A menu opened from a combo box takes the box's font, any other the popup font; both give the
    // mono font at controlTextHeight.
    if (auto* box = dynamic_cast<juce::ComboBox*> (options.getTargetComponent()))
        return getComboBoxFont (*box);

    return getPopupMenuFont();
}

int VantorLookAndFeel::popupMenuItemHeight (const juce::Font& font) noexcept
{
    // Twice the text height: rows as dense as the strips, still easy to hit.
    return juce::roundToInt (font.getHeight() * 2.0f);
}

// The framework makes a row as high as the box's text area; the strips' boxes are up to 44 px high.
juce::PopupMenu::Options VantorLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The framework's options are kept and only the row height is replaced, so a 44 px box opens a
    // menu of 21 px rows.
    return LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
        .withStandardItemHeight (popupMenuItemHeight (getComboBoxFont (box)));
}

void VantorLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                            const juce::PopupMenu::Options&)
{
    // The background comes from the colour table (surfaceRaised via applyPalette) with a one-pixel
    // border around it.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (Palette::border);
    g.drawRect (0, 0, width, height);
}

void VantorLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                      const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options)
{
    if (item.isSeparator)
    {
        g.setColour (Palette::border);
        // A one-pixel line at the row's vertical centre, 5 px short of each side.
        g.fillRect (area.reduced (5, 0).withHeight (1).withY (area.getCentreY()));
        return;
    }

    auto r = area.reduced (1);
    const auto isActive = item.isEnabled;
    // A transparent black colour stands for "none set", so such an item takes the menu's text
    // colour.
    auto textColour = item.colour != juce::Colour() ? item.colour : findColour (juce::PopupMenu::textColourId);

    // Disabled items never get the highlight, even under the mouse.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        textColour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    const auto font = getPopupMenuFontFor (options);
    r.removeFromLeft (6);
    // The mark column, as wide as the font is high, is reserved on every row so all item texts
    // line up whether or not one is ticked.
    const auto markArea = r.removeFromLeft (juce::roundToInt (font.getHeight())).toFloat();

    // The ticked item (the box's selection) gets a dot in the accent colour.
    if (item.isTicked)
    {
        g.setColour (Palette::accent);
        // A 4 px dot centred in the mark column.
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (markArea.getCentre()));
    }

    if (item.subMenu != nullptr)
    {
        // A right-pointing triangle in a font-high column at the right edge, which also keeps the
        // text clear of it.
        const auto arrow = r.removeFromRight (juce::roundToInt (font.getHeight())).toFloat();
        juce::Path path;
        path.addTriangle (arrow.getCentreX() - 2.0f, arrow.getCentreY() - 4.0f, arrow.getCentreX() + 2.0f, arrow.getCentreY(),
                          arrow.getCentreX() - 2.0f, arrow.getCentreY() + 4.0f);
        g.setColour (textColour);
        g.fillPath (path);
    }

    r.removeFromRight (3);
    // Disabled items draw at half their colour's alpha.
    g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    g.setFont (font);
    g.drawText (item.text, r, juce::Justification::centredLeft, true);

    if (item.shortcutKeyDescription.isNotEmpty())
        g.drawText (item.shortcutKeyDescription, r, juce::Justification::centredRight, true);
}

void VantorLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                              int& idealWidth, int& idealHeight, const juce::PopupMenu::Options& options)
{
    if (isSeparator)
    {
        // Separators take a fixed 50 x 7 whatever the font.
        idealWidth = 50;
        idealHeight = 7;
        return;
    }

    const auto font = getPopupMenuFontFor (options);
    // The combo box's options carry the 21 px row height; menus without one fall back to twice the
    // font height.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : popupMenuItemHeight (font);
    // Text width plus two row heights for the margins and the mark and arrow columns: 40 px of
    // text at 21 px rows asks for 82 px.
    idealWidth = (int) std::ceil (textWidth (font, text)) + 2 * idealHeight;
}

juce::Label* VantorLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The framework's box is kept and only its font is swapped, so value boxes read like the chips
    // and combo boxes.
    auto* box = LookAndFeel_V4::createSliderTextBox (slider);
    box->setFont (monoFont (controlTextHeight));
    return box;
}

void VantorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    const auto left = (float) x;
    // A track one tenth of the height starting at 45% of it is centred vertically: a 20 px slider
    // gets a 2 px track at y + 9. The style is not read, so every slider is drawn horizontal.
    const auto trackY = (float) y + 0.45f * (float) height;
    const auto trackHeight = 0.1f * (float) height;

    g.setColour (Palette::borderStrong);
    g.fillRoundedRectangle (left, trackY, (float) width, trackHeight, 3.0f);

    // The filled part runs from the left edge to the thumb and is skipped while the thumb sits at
    // the left edge.
    if (sliderPos - left > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (Palette::accentDeep, left, 0.0f, Palette::accentBright, sliderPos, 0.0f, false));
        g.fillRoundedRectangle (left, trackY, sliderPos - left, trackHeight, 3.0f);
    }

    constexpr float thumbSize = 12.0f;
    g.setColour (Palette::accent);
    g.fillEllipse (juce::Rectangle<float> (thumbSize, thumbSize).withCentre ({ sliderPos, (float) y + (float) height / 2.0f }));
}

//==============================================================================
juce::Font uiFont (float height)
{
    // The family is chosen once, on the first call; each call builds a new font from it at the
    // height asked for.
    static const juce::String family = installedFamilyOr ("General Sans", juce::Font::getDefaultSansSerifFontName());
    return juce::Font (juce::FontOptions (family, "Regular", height));
}

juce::Font monoFont (float height)
{
    static const juce::String family = installedFamilyOr ("JetBrains Mono", "Courier New");
    return juce::Font (juce::FontOptions (family, "Regular", height));
}

// Only the three faces that text is drawn with are parsed; Inter Regular and Medium and JetBrains
// Mono Bold ship in the module but nothing draws with them, so loading them would only cost time.
juce::Font headerFont (float height)
{
    // Parsed on the first call and shared by every later font of any height.
    static const auto typeface = loadEmbeddedTypeface (TembraFonts::PlusJakartaSansBold_ttf,
                                                       TembraFonts::PlusJakartaSansBold_ttfSize);
    return fontOn (typeface, height);
}

juce::Font labelFont (float height)
{
    static const auto typeface = loadEmbeddedTypeface (TembraFonts::InterSemiBold_ttf,
                                                       TembraFonts::InterSemiBold_ttfSize);
    return fontOn (typeface, height);
}

juce::Font embeddedMonoFont (float height)
{
    static const auto typeface = loadEmbeddedTypeface (TembraFonts::JetBrainsMonoRegular_ttf,
                                                       TembraFonts::JetBrainsMonoRegular_ttfSize);
    return fontOn (typeface, height);
}

//==============================================================================
float textWidth (const juce::Font& font, const juce::String& text)
{
    // Empty text returns 0 without laying anything out.
    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Whitespace counts toward the box, so a lone space has a width, which drawTracked needs when
    // it walks a text one character at a time.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

float trackedStartX (juce::Rectangle<float> area, float totalAdvance, float spacing, int justificationFlags)
{
    const juce::Justification justification { justificationFlags };
    // The spacing after the last character is left out so the run aligns on its glyphs: three 6 px
    // characters with 1 px spacing give 21 px of advance and 20 px of ink, which starts at 40 when
    // centred in a 100 px area at x = 0.
    const auto inkWidth = totalAdvance - spacing;

    // Centring is tested before right alignment; any other flags start at the area's left edge.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        return area.getX() + area.getWidth() / 2.0f - inkWidth / 2.0f;

    if (justification.testFlags (juce::Justification::right))
        return area.getRight() - inkWidth;

    return area.getX();
}

void drawTracked (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  const juce::Font& font, float tracking, int justificationFlags)
{
    if (text.isEmpty())
        return;

    g.setFont (font);

    // Tracking is a fraction of the font height: a 12 px font with tracking 0.1 puts 1.2 px
    // between letters.
    const auto spacing = font.getHeight() * tracking;
    auto totalAdvance = 0.0f;

    for (auto c : text)
        totalAdvance += textWidth (font, juce::String::charToString (c)) + spacing;

    auto x = trackedStartX (area, totalAdvance, spacing, justificationFlags);
    // Puts the middle of the ascent-to-descent band on the area's centre: ascent 9 and descent 3
    // give a baseline 3 px below the centre.
    const auto baseline = area.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f;

    for (auto c : text)
    {
        const auto character = juce::String::charToString (c);
        // Each character is drawn at rounded pixel positions while x keeps its fractions, so
        // rounding does not build up along the text.
        g.drawSingleLineText (character, juce::roundToInt (x), juce::roundToInt (baseline), juce::Justification::left);
        x += textWidth (font, character) + spacing;
    }
}

void drawGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float radius)
{
    // Three ellipses, outermost first and faintest: n = 3 grows by the whole radius at alpha 0.08,
    // n = 1 by a third of it at 0.25, and the inner ones stack on top.
    constexpr float alphas[] { 0.08f, 0.15f, 0.25f };

    for (int n = 3; n >= 1; --n)
    {
        g.setColour (colour.withAlpha (alphas[3 - n]));
        const auto grow = (float) n * radius / 3.0f;
        const auto halo = area.expanded (grow);
        // A negative radius shrinks the area, so the sizes are clamped at zero before the fill.
        g.fillEllipse (halo.withSize (std::max (0.0f, halo.getWidth()), std::max (0.0f, halo.getHeight())));
    }
}
