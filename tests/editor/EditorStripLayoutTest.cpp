/*
 * Checks the control strip under each of the four tabs across many window sizes. Each strip's
 * controls and painted texts are turned into Pieces that carry their bounds and the least width
 * and height their text or drawing needs, worked out from the fonts and look-and-feels the
 * controls draw with. A piece whose bounds are empty counts as left out. The first test asserts
 * that shown pieces sit whole inside the strip, apart from one another and with no blank row, and
 * that compact heights hide the strip; the other two render each tab and check that every child
 * paints over the panel colour.
 */
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// Every control and text of the selected tab's strip, at every width the editor can take.

namespace
{
    using Rect = juce::Rectangle<int>;

    /** A control or painted text of a strip: where it is, and the least it needs to be used or read. */
    struct Piece
    {
        juce::String what;
        Rect bounds;
        // Needs are in pixels and are compared with the bounds' own width and height; zero asks
        // for nothing.
        int neededWidth = 0;
        int neededHeight = 0;
    };

    int widthOf (const juce::Font& font, const juce::String& text)
    {
        // Rounding up means a text 40.2 px wide needs 41 px, so a one-pixel clip is not let
        // through.
        return (int) std::ceil (textWidth (font, text));
    }

    // The strips paint their own labels and hints in this font.
    const auto paintedTextFont = [] { return monoFont (9.5f); };

    Piece paintedText (const juce::String& text, Rect area)
    {
        // The painted text's area is its given rectangle; 10 px is the height asked for the 9.5
        // font.
        return { "text \"" + text + "\"", area, widthOf (paintedTextFont(), text), 10 };
    }

    // A text button's text must fit with a little air; its font is whatever its look-and-feel draws with.
    Piece textButton (juce::TextButton& button)
    {
        // Chips draw with the chip look-and-feel's mono 10.5 font, other buttons with the 14 UI
        // font; the 8 px added to the text width is the air.
        const auto isChip = dynamic_cast<SpectrumControls::ChipLookAndFeel*> (&button.getLookAndFeel()) != nullptr;
        const auto font = isChip ? monoFont (10.5f) : uiFont (14.0f);
        return { "button " + button.getButtonText(), button.getBounds(), widthOf (font, button.getButtonText()) + 8, 20 };
    }

    // A slider needs a track to drag along and a value box that shows its widest value whole.
    constexpr int minimumTrackWidth = 50;

    Piece slider (const juce::String& what, juce::Slider& s)
    {
        // With no text box the slider needs only the 50 px track and 12 px of height; a 60 px box
        // raises the width needed to 110 px and takes its height from the box.
        const auto box = s.getTextBoxPosition() == juce::Slider::NoTextBox ? 0 : s.getTextBoxWidth();
        return { "slider " + what, s.getBounds(), minimumTrackWidth + box, box > 0 ? s.getTextBoxHeight() : 12 };
    }

    Piece toggle (const juce::String& what, juce::ToggleButton& t)
    {
        return { "switch " + what, t.getBounds(), 32, 16 };   // the drawn switch is 32 x 16
    }

    // The box's text area is what the look-and-feel leaves beside the arrow; every item must fit in it.
    Piece comboBox (const juce::String& what, juce::ComboBox& box)
    {
        auto& lookAndFeel = box.getLookAndFeel();
        // The probe label is sized like the box and the look-and-feel shrinks it to the text area,
        // so the width it loses is the arrow's: a 120 px box with a 100 px text area gives 20 px.
        juce::Label probe;
        probe.setSize (box.getWidth(), box.getHeight());
        lookAndFeel.positionComboBoxText (box, probe);
        const auto arrowSpace = box.getWidth() - probe.getWidth();
        const auto font = lookAndFeel.getComboBoxFont (box);

        // The placeholder shown when nothing is selected must fit as well as every item.
        auto widest = widthOf (font, box.getTextWhenNothingSelected());

        for (int i = 0; i < box.getNumItems(); ++i)
            widest = std::max (widest, widthOf (font, box.getItemText (i)));

        // Needed width is the widest text plus the label's left and right borders plus the arrow's
        // space.
        return { "list " + what, box.getBounds(), widest + probe.getBorderSize().getLeftAndRight() + arrowSpace, 18 };
    }

    Piece label (const juce::String& what, juce::Label& l, const juce::String& longestText)
    {
        // The caller passes the longest text the label will show, since a label's current text may
        // be shorter than what it shows later.
        return { "label " + what, l.getBounds(), widthOf (l.getFont(), longestText) + l.getBorderSize().getLeftAndRight(), 12 };
    }

    std::vector<Piece> spectrumPieces (SpectrumControls& strip)
    {
        std::vector<Piece> pieces;

        for (auto* group : strip.getGroups())
        {
            pieces.push_back (paintedText (group->label, group->labelBounds));

            for (auto* chip : group->chips)
                pieces.push_back (textButton (*chip));
        }

        pieces.push_back (textButton (strip.getPeakButton()));
        pieces.push_back (paintedText ("REF", strip.getRefLabelBounds()));
        pieces.push_back (comboBox ("genre", strip.getGenreBox()));
        pieces.push_back (textButton (strip.getFreezeButton()));

        // FREEZE turns into CLEAR: both texts must fit.
        auto clear = textButton (strip.getFreezeButton());
        // This piece shares FREEZE's bounds but asks for CLEAR's width; the overlap check skips
        // pieces with equal bounds.
        clear.neededWidth = widthOf (monoFont (10.5f), "CLEAR") + 8;
        pieces.push_back (clear);
        return pieces;
    }

    std::vector<Piece> scopePieces (ScopeControls& strip)
    {
        const auto labels = strip.getLabelAreas();
        return { paintedText ("TIME/DIV", labels.timeDivLabel),
                 slider ("time", strip.getTimeWindowSlider()),
                 paintedText ("TRIGGER", labels.triggerLabel),
                 slider ("trigger level", strip.getTriggerLevelSlider()),
                 toggle ("trigger", strip.getTriggerToggle()),
                 toggle ("persistence", strip.getPersistenceToggle()),
                 paintedText ("PERSISTENCIA", labels.persistenceLabel),
                 toggle ("L / R", strip.getSplitToggle()),
                 paintedText ("L / R SEPARADOS", labels.splitLabel) };
    }

    std::vector<Piece> stereoPieces (StereoControls& strip)
    {
        return { textButton (strip.getLissajousChip()),
                 textButton (strip.getMidSideChip()),
                 paintedText ("DECAY", strip.getDecayLabelArea()),
                 slider ("decay", strip.getDecaySlider()),
                 paintedText (StereoControls::hintText, strip.getHintArea()) };
    }

    std::vector<Piece> roomPieces (RoomControls& strip)
    {
        std::vector<Piece> pieces;

        // The room strip's four chips, taken by index.
        for (int i = 0; i < 4; ++i)
            pieces.push_back (textButton (strip.getChip (i)));

        pieces.push_back (textButton (strip.getResetViewButton()));
        pieces.push_back (comboBox ("tracks", strip.getTrackCombo()));
        pieces.push_back (textButton (strip.getMeasureButton()));
        // The status is measured against a long sample status, because its text is empty while
        // idle.
        pieces.push_back (label ("status", strip.getStatusLabel(), "track - Waiting for signal..."));
        pieces.push_back (label ("node size", strip.getNodeSizeLabel(), strip.getNodeSizeLabel().getText()));
        pieces.push_back (slider ("node size", strip.getNodeSizeSlider()));
        return pieces;
    }

    std::vector<Piece> piecesOfTab (TembraAudioProcessorEditor& editor, int tab)
    {
        switch (tab)
        {
            // Tab numbers follow the order the tests select them; 3 and anything higher fall to
            // the room.
            case 0:  return spectrumPieces (editor.getSpectrumControls());
            case 1:  return scopePieces (editor.getScopeControls());
            case 2:  return stereoPieces (editor.getStereoControls());
            default: return roomPieces (editor.getRoomControls());
        }
    }

    juce::Component& stripOfTab (TembraAudioProcessorEditor& editor, int tab)
    {
        switch (tab)
        {
            case 0:  return editor.getSpectrumControls();
            case 1:  return editor.getScopeControls();
            case 2:  return editor.getStereoControls();
            default: return editor.getRoomControls();
        }
    }

    // Returns true at the first pixel that differs from the panel colour by more than 12 in any
    // channel, so an empty area gives false.
    bool drawsOverPanel (const juce::Image& image, Rect area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (PixelTesting::largestChannelDifference (image.getPixelAt (x, y), Palette::panel) > 12)
                    return true;

        return false;
    }

    // Indexed by the same tab number as piecesOfTab and stripOfTab.
    const char* const tabNames[] { "spectrum", "scope", "stereo", "room" };

    using EditorFixture = editortest::OpenEditorFixture;
}

namespace
{
    // A row of a wrapped strip that no shown piece stands in is a blank band the view could have had.
    void expectNoBlankRow (const juce::Component& strip, const std::vector<Piece>& shown)
    {
        // A strip of one row's height with every shown piece centred at y 26 has no rows to check;
        // with no shown pieces all_of is true, so this test passes on the height alone.
        const auto isOneRowLayout = strip.getHeight() == StripRows::oneRowHeight
                                    && std::all_of (shown.begin(), shown.end(), [] (const Piece& p) { return p.bounds.getCentreY() == 26; });

        if (isOneRowLayout)
            return;

        // Row r starts at padding + r * rowHeight, and it is used when some piece's vertical
        // centre falls inside it.
        for (int row = 0; row < StripRows::rowsWithin (strip.getHeight()); ++row)
        {
            const auto top = StripRows::padding + row * StripRows::rowHeight;
            const auto used = std::any_of (shown.begin(), shown.end(), [top] (const Piece& p)
            {
                return p.bounds.getCentreY() >= top && p.bounds.getCentreY() < top + StripRows::rowHeight;
            });

            EXPECT_TRUE (used) << "row " << row << " of a " << strip.getHeight() << " px strip is blank";
        }
    }

    void expectWholeAndApart (const juce::Component& strip, const std::vector<Piece>& shown)
    {
        // Piece bounds are relative to the strip, so they are checked against its local bounds.
        const auto local = strip.getLocalBounds();

        for (size_t i = 0; i < shown.size(); ++i)
        {
            const auto& p = shown[i];
            EXPECT_TRUE (local.contains (p.bounds)) << p.what << " " << p.bounds.toString() << " leaves the strip";
            EXPECT_GE (p.bounds.getWidth(), p.neededWidth) << p.what << " " << p.bounds.toString();
            EXPECT_GE (p.bounds.getHeight(), p.neededHeight) << p.what << " " << p.bounds.toString();

            for (size_t j = i + 1; j < shown.size(); ++j)
            {
                if (shown[j].bounds != p.bounds)   // FREEZE is listed twice, once for each text
                {
                    EXPECT_FALSE (p.bounds.intersects (shown[j].bounds))
                        << p.what << " " << p.bounds.toString() << " overlaps " << shown[j].what << " "
                        << shown[j].bounds.toString();
                }
            }
        }
    }

    struct Size { int width, height; };
}

TEST (EditorStripLayout, EveryShownControlIsWholeAndTheViewKeepsItsHeightAtEverySize)
{
    EditorFixture f;
    auto& editor = *f.editor;
    // The capture status is empty while idle, so it neither fills a row nor counts as left out.
    const auto idleStatus = [] (const Piece& p) { return p.what == "label status"; };

    std::vector<Size> sizes { { 480, 605 }, { 763, 605 }, { 1010, 605 }, { 1080, 605 }, { 1600, 605 }, { 2560, 605 },
                              { 2560, 1600 }, { 480, 160 }, { 1080, 200 }, { 480, 239 } };

    // Adds twelve low windows, four heights at each of three widths, around the heights where the
    // strip starts to wrap.
    for (const auto width : { 480, 763, 1080 })
        for (const auto height : { 240, 260, 280, 300 })
            sizes.push_back ({ width, height });

    for (const auto size : sizes)
    {
        editor.setSize (size.width, size.height);
        // Whether the layout is compact depends only on the window's height.
        const auto compact = ScopeAppChrome::isCompact (size.height);

        for (int tab = 0; tab < 4; ++tab)
        {
            SCOPED_TRACE (juce::String (tabNames[tab]) + " at " + juce::String (size.width) + " x " + juce::String (size.height));
            editor.getChrome().selectTab (tab);
            auto& strip = stripOfTab (editor, tab);
            const auto content = editor.getChrome().getContentBounds();

            // The view keeps the chrome's minimum height and the full window width at every size,
            // compact or not.
            EXPECT_GE (content.getHeight(), ScopeAppChrome::minContentHeight);
            EXPECT_EQ (content.getWidth(), size.width);

            if (compact)
            {
                EXPECT_FALSE (strip.isVisible());
                continue;
            }

            // The strip sits between the view and the status bar.
            ASSERT_TRUE (strip.isVisible());
            const auto stripArea = strip.getBounds();
            // The strip's bottom meets the status bar, with a 14 px margin each side taking 28 px
            // of the width, and the view's content ends where the strip begins.
            EXPECT_EQ (stripArea.getBottom(), size.height - ScopeAppChrome::statusBarHeight);
            EXPECT_EQ (stripArea.getWidth(), size.width - 28);
            EXPECT_EQ (content.getBottom(), stripArea.getY());

            // What a strip leaves out for want of rows it leaves out whole (no size at all).
            std::vector<Piece> shown;

            // Pieces the strip dropped for want of rows have empty bounds and are not held to any
            // size.
            for (const auto& p : piecesOfTab (editor, tab))
                if (! p.bounds.isEmpty())
                    shown.push_back (p);

            expectWholeAndApart (strip, shown);

            // With the status gone, a row holding only the idle status counts as blank.
            shown.erase (std::remove_if (shown.begin(), shown.end(), idleStatus), shown.end());
            expectNoBlankRow (strip, shown);

            // Where the window has the room, every control is there.
            if (size.height >= 605)
            {
                for (const auto& p : piecesOfTab (editor, tab))
                    EXPECT_FALSE (p.bounds.isEmpty() && ! idleStatus (p)) << p.what << " left out";
            }

            // From the default width up, the strip keeps its one 52 px row.
            if (size.width >= 1080 && size.height >= 605)
            {
                // Top at height minus 83 and 52 tall puts the bottom 31 px above the window's, so
                // this check and the status bar one agree only for a 31 px status bar.
                EXPECT_EQ (stripArea, Rect (14, size.height - 83, size.width - 28, 52));

                for (const auto& p : shown)
                    EXPECT_EQ (p.bounds.getCentreY(), 26) << p.what << " stays in the one row";
            }
        }
    }
}

TEST (EditorStripLayout, RendersEveryTabInLowWindows)
{
    EditorFixture f;
    auto& editor = *f.editor;

    // A compact window at 160 px and three low heights where the strip is shown but short of rows.
    for (const auto size : { Size { 480, 240 }, Size { 480, 160 }, Size { 1080, 240 }, Size { 480, 280 } })
    {
        editor.setSize (size.width, size.height);

        for (int tab = 0; tab < 4; ++tab)
        {
            editor.getChrome().selectTab (tab);
            const auto image = PixelTesting::render (editor);
            PixelTesting::writePng (image, PixelTesting::outputFile ("editor-" + juce::String (tabNames[tab]) + "-"
                                                                     + juce::String (size.width) + "x" + juce::String (size.height) + ".png"));

            // Whatever the strip shows draws over its panel within its own bounds.
            auto& strip = stripOfTab (editor, tab);

            for (auto* child : strip.getChildren())
            {
                // Children the strip dropped have empty bounds, and a hidden strip, as in compact
                // windows, draws nothing, so neither is checked.
                if (child->getBounds().isEmpty() || ! strip.isVisible())
                    continue;

                // An empty label paints nothing over the panel, so it would always fail the check.
                if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText().isEmpty())
                    continue;

                // Child bounds are relative to the strip; adding the strip's position moves them
                // into the editor image's coordinates.
                const auto area = child->getBounds() + strip.getPosition();
                EXPECT_TRUE (drawsOverPanel (image, area)) << tabNames[tab] << " " << child->getName() << " " << area.toString();
            }
        }
    }
}

TEST (EditorStripLayout, RendersEveryTabAtNarrowAndDefaultWidths)
{
    EditorFixture f;
    auto& editor = *f.editor;

    for (const auto width : { 480, 763, 1080 })
    {
        // At 605 px the strip is shown at each of the three widths.
        editor.setSize (width, 605);

        for (int tab = 0; tab < 4; ++tab)
        {
            editor.getChrome().selectTab (tab);
            auto& strip = stripOfTab (editor, tab);
            const auto image = PixelTesting::render (editor);
            PixelTesting::writePng (image, PixelTesting::outputFile ("strip-" + juce::String (tabNames[tab]) + "-"
                                                                     + juce::String (width) + ".png"));

            // Every control draws something over the strip's panel within its own bounds.
            for (auto* child : strip.getChildren())
            {
                if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText().isEmpty())
                    continue;   // the idle capture status

                // The area is moved into the editor's coordinates, since the image is the whole
                // editor.
                const auto area = child->getBounds() + strip.getPosition();
                EXPECT_TRUE (drawsOverPanel (image, area))
                    << tabNames[tab] << " " << width << " " << child->getName() << " " << area.toString();
            }
        }
    }
}
