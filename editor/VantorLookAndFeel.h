#pragma once

#include "editor/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** How a juce::TextButton draws itself, chosen by the start of its component name. */
enum class ButtonStyle
{
    primary,    // any other name: accent fill with a glow, dark text
    pill,       // "pill_": dark fill, faint accent outline, round ends
    gradient,   // "ai_": violet-to-blue fill, bright text
    secondary,  // "sec_": dark fill, strong-border outline, light text
    ghost       // "ghost_": faint accent fill, deep-accent outline, accent text
};

/** The prefixes are tested without regard to case; the empty name is primary. */
ButtonStyle buttonStyleForName (const juce::String& componentName);

/** The text colour that goes with a style (a pill keeps the primary's dark text). */
juce::Colour buttonTextColour (ButtonStyle style);

/** The chip scheme: a selected chip is named its text, an unselected one "sec_" + its text. */
juce::String chipName (const juce::String& buttonText, bool isSelected);

//==============================================================================
/** The editor's look-and-feel: the palette's colour table and the drawing of text buttons, chips,
    toggle switches, text editors, combo boxes and their popup menus, horizontal sliders and scroll bars.
    Message thread. */
class VantorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VantorLookAndFeel();

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    /** The mono font at the chips' text size, as the strips around the box use. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    //==============================================================================
    // Popup menus (the strips' lists) read like the boxes that open them: the box's font, the
    // palette's colours, rows a little taller than the text.

    /** The mono font at the chips' text size. */
    juce::Font getPopupMenuFont() override;

    /** The font of the combo box that opened the menu, else getPopupMenuFont. */
    juce::Font getPopupMenuFontFor (const juce::PopupMenu::Options&);

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;

    /** A row's height for a menu in this font. */
    static int popupMenuItemHeight (const juce::Font&) noexcept;

    /** A slider's value box in the mono font at the chips' text size, in the palette's colours. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

protected:
    /** Draws a button's text fitted on one line into the whole button. */
    static void drawFittedButtonText (juce::Graphics&, const juce::TextButton&, const juce::Font&, juce::Colour);

private:
    void applyPalette();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorLookAndFeel)
};

//==============================================================================
// Fonts. Heights are in pixels. Message thread.

/** "General Sans" when installed, else the default sans-serif family; chosen once per process. */
juce::Font uiFont (float height);

/** "JetBrains Mono" when installed, else "Courier New"; chosen once per process. */
juce::Font monoFont (float height);

/** The embedded Plus Jakarta Sans Bold. */
juce::Font headerFont (float height);

/** The embedded Inter SemiBold. */
juce::Font labelFont (float height);

/** The embedded JetBrains Mono Regular. */
juce::Font embeddedMonoFont (float height);

//==============================================================================
/** Width of the union of the text's glyph boxes laid out on one line, whitespace included. */
float textWidth (const juce::Font& font, const juce::String& text);

/** Where drawTracked starts its first character, for the text's total advance (each character's
    width plus the spacing) and the spacing; the trailing spacing is not counted. */
float trackedStartX (juce::Rectangle<float> area, float totalAdvance, float spacing, int justificationFlags);

/** Draws the text one character at a time with tracking x font height of extra spacing between
    characters, vertically centred in the area. The caller sets the colour. */
void drawTracked (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  const juce::Font& font, float tracking, int justificationFlags);

/** Three soft elliptical halos around the area, grown by 3/3, 2/3 and 1/3 of the radius. */
void drawGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float radius);
