/*
 * Tests the spectrum strip's controls against a SpectrumAnalyser. Each test builds a
 * SpectrumControls over a fresh analyser through ControlsFixture. It then runs the handlers of the
 * chips, the genre box and the PEAK and FREEZE buttons directly, and checks what they write to the
 * analyser, the names and texts they show, and where they are laid out. Chip selections are read
 * from the analyser when the strip is built, so cases set the analyser before calling make.
 * Further tests cover the static layout arithmetic, pixel colours of a rendered strip, the genre
 * reference table, nearestIndex's tie rule and the popup list on a real display.
 */
#include "editor/SpectrumControls.h"
#include "tests/editor/PixelTesting.h"
#include "tests/support/Screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
    // Owns the analyser that every strip made from it points at. Tests declare the fixture before
    // the strip, so the analyser is destroyed after the strip that holds its address.
    struct ControlsFixture
    {
        ControlsFixture() = default;

        std::unique_ptr<SpectrumControls> make()
        {
            // The strip keeps the analyser's address rather than a copy, which is why tests can
            // change f.analyser after make and see the strip's writes there.
            auto controls = std::make_unique<SpectrumControls> (&analyser);
            // 1052 by 52 is the default strip size that EveryControlFitsTheDefaultStrip checks
            // against, and tall enough for one 32 px row of chips at y 10.
            controls->setBounds (0, 0, 1052, 52);
            return controls;
        }

        SpectrumAnalyser analyser;
    };

    // Returns the first group whose label matches. It throws rather than asserting so that it can
    // return a reference; gtest reports the exception as a failure of the running test.
    SpectrumControls::ChipGroup& group (SpectrumControls& controls, const juce::String& label)
    {
        for (auto* g : controls.getGroups())
            if (g->label == label)
                return *g;

        throw std::runtime_error ("no group " + label.toStdString());
    }

    void click (juce::Button& button)
    {
        // A failed ASSERT inside a helper returns from click only: the test goes on, and its later
        // checks report what the missing handler did not do.
        ASSERT_TRUE (button.onClick != nullptr);
        // Calling onClick directly runs only the handler, so no button toggle state or click
        // message is involved.
        button.onClick();
    }

    // A NaN compares unequal to everything, itself included, so a NaN's exact bit pattern can only
    // be checked as an integer. memcpy copies the bytes without the undefined behaviour of a
    // pointer cast.
    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    }
}

TEST (SpectrumControls, EveryChipWritesItsAnalyserSetting)
{
    struct Case
    {
        const char* group;
        int chip;
        std::function<bool (const SpectrumAnalyser&)> holds;
    };

    // Each RES chip writes an FFT order, 2 raised to which gives the size its tooltip names: chip
    // 0 writes 10, for FFT 1024. RANGE chips each move the floor and must leave the ceiling at 0
    // dB.
    const Case cases[] {
        { "RES", 0, [] (const SpectrumAnalyser& a) { return a.requestedOrder == 10; } },
        { "RES", 1, [] (const SpectrumAnalyser& a) { return a.requestedOrder == 11; } },
        { "RES", 2, [] (const SpectrumAnalyser& a) { return a.requestedOrder == 12; } },
        { "SPEED", 0, [] (const SpectrumAnalyser& a) { return a.speed == 0; } },
        { "SPEED", 1, [] (const SpectrumAnalyser& a) { return a.speed == 1; } },
        { "SPEED", 2, [] (const SpectrumAnalyser& a) { return a.speed == 2; } },
        { "SMOOTH", 0, [] (const SpectrumAnalyser& a) { return juce::exactlyEqual (a.smoothing.load(), 0.0f); } },
        { "SMOOTH", 1, [] (const SpectrumAnalyser& a) { return juce::exactlyEqual (a.smoothing.load(), 1.0f / 12.0f); } },
        { "SMOOTH", 2, [] (const SpectrumAnalyser& a) { return juce::exactlyEqual (a.smoothing.load(), 1.0f / 6.0f); } },
        { "SMOOTH", 3, [] (const SpectrumAnalyser& a) { return juce::exactlyEqual (a.smoothing.load(), 1.0f / 3.0f); } },
        { "SLOPE", 0, [] (const SpectrumAnalyser& a) { return juce::exactlyEqual (a.slope.load(), 0.0f); } },
        { "SLOPE", 1, [] (const SpectrumAnalyser& a) { return juce::exactlyEqual (a.slope.load(), 3.0f); } },
        { "SLOPE", 2, [] (const SpectrumAnalyser& a) { return juce::exactlyEqual (a.slope.load(), 4.5f); } },
        { "RANGE", 0, [] (const SpectrumAnalyser& a) { return juce::exactlyEqual (a.minDb.load(), -60.0f) && juce::exactlyEqual (a.maxDb.load(), 0.0f); } },
        { "RANGE", 1, [] (const SpectrumAnalyser& a) { return juce::exactlyEqual (a.minDb.load(), -90.0f) && juce::exactlyEqual (a.maxDb.load(), 0.0f); } },
        { "RANGE", 2, [] (const SpectrumAnalyser& a) { return juce::exactlyEqual (a.minDb.load(), -120.0f) && juce::exactlyEqual (a.maxDb.load(), 0.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.group) + " chip " + juce::String (c.chip));
        // A fresh fixture for each case, so one case's write can never satisfy a later case's
        // check.
        ControlsFixture f;
        // Settings that no chip writes, so each write is seen.
        f.analyser.requestedOrder = 99;
        f.analyser.speed = 7;
        f.analyser.smoothing = 5.0f;
        f.analyser.slope = 9.0f;
        f.analyser.minDb = -300.0f;
        f.analyser.maxDb = 12.0f;
        auto controls = f.make();

        auto& g = group (*controls, c.group);
        click (*g.chips[c.chip]);
        EXPECT_TRUE (c.holds (f.analyser));
        // The group's selected index must follow the click, not only the analyser.
        EXPECT_EQ (g.selected, c.chip);

        // Every chip in the group is checked, so exactly the clicked one shows as selected and the
        // previous selection is cleared.
        for (int i = 0; i < g.chips.size(); ++i)
            EXPECT_EQ (g.chips[i]->getName(), chipName (g.chips[i]->getButtonText(), i == c.chip));

        // The selected chip clicked again writes its setting again.
        f.analyser.requestedOrder = 99;
        f.analyser.speed = 7;
        f.analyser.smoothing = 5.0f;
        f.analyser.slope = 9.0f;
        f.analyser.minDb = -300.0f;
        click (*g.chips[c.chip]);
        EXPECT_TRUE (c.holds (f.analyser));
    }
}

TEST (SpectrumControls, InitialSelectionsComeFromTheAnalysersSettings)
{
    struct Case
    {
        const char* name;
        std::function<void (SpectrumAnalyser&)> set;
        const char* group;
        int selected;
    };

    // A selection is the table entry nearest the analyser's value, with out-of-range and NaN
    // values falling on an end chip. For example, smoothing 0.1 lies about 0.017 from 1/12 and
    // 0.067 from 1/6, so chip 1 is chosen. A floor of -200 is nearest -120, giving chip 2.
    const Case cases[] {
        { "defaults: order 12", [] (SpectrumAnalyser&) {}, "RES", 2 },
        { "order 11", [] (SpectrumAnalyser& a) { a.requestedOrder = 11; }, "RES", 1 },
        { "order out of range", [] (SpectrumAnalyser& a) { a.requestedOrder = std::numeric_limits<int>::min(); }, "RES", 0 },
        { "defaults: speed MED", [] (SpectrumAnalyser&) {}, "SPEED", 1 },
        { "speed 5", [] (SpectrumAnalyser& a) { a.speed = 5; }, "SPEED", 2 },
        { "defaults: smoothing 1/6", [] (SpectrumAnalyser&) {}, "SMOOTH", 2 },
        { "smoothing 0.1 is nearest 1/12", [] (SpectrumAnalyser& a) { a.smoothing = 0.1f; }, "SMOOTH", 1 },
        { "smoothing NaN", [] (SpectrumAnalyser& a) { a.smoothing = std::numeric_limits<float>::quiet_NaN(); }, "SMOOTH", 0 },
        { "defaults: slope 4.5", [] (SpectrumAnalyser&) {}, "SLOPE", 2 },
        { "slope 1.5 ties: the lower entry", [] (SpectrumAnalyser& a) { a.slope = 1.5f; }, "SLOPE", 0 },
        { "slope 6", [] (SpectrumAnalyser& a) { a.slope = 6.0f; }, "SLOPE", 2 },
        { "defaults: range 90", [] (SpectrumAnalyser&) {}, "RANGE", 1 },
        { "floor -200", [] (SpectrumAnalyser& a) { a.minDb = -200.0f; }, "RANGE", 2 },
        { "floor -60", [] (SpectrumAnalyser& a) { a.minDb = -60.0f; }, "RANGE", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlsFixture f;
        // The setting must be in place before make, since the strip reads its selections only when
        // it is built.
        c.set (f.analyser);
        auto controls = f.make();
        const auto& g = group (*controls, c.group);
        EXPECT_EQ (g.selected, c.selected);

        for (int i = 0; i < g.chips.size(); ++i)
            EXPECT_EQ (g.chips[i]->getName(), chipName (g.chips[i]->getButtonText(), i == c.selected));
    }

    // Reading the floor back writes nothing: -200 stays until a RANGE chip is clicked.
    ControlsFixture f;
    f.analyser.minDb = -200.0f;
    auto controls = f.make();
    EXPECT_FLOAT_EQ (f.analyser.minDb.load(), -200.0f);
}

// Genre index and combo id differ by two for the five genres, and "Off" is index -1 with id 1. For
// example, index 2 shows id 4, "Tech House". Any other index maps to id 0, which selects no item
// and shows empty text.
TEST (SpectrumControls, GenreListShowsAndWritesTheGenreIndex)
{
    struct Case { int index; int id; juce::String text; };
    const Case cases[] {
        { -1, 1, "Off" }, { 0, 2, "Organic House" }, { 2, 4, "Tech House" }, { 4, 6, "Techno" },
        { 5, 0, "" }, { 17, 0, "" }, { -2, 0, "" },
        // A saved index near the integer limits shows no item instead of overflowing.
        { std::numeric_limits<int>::max(), 0, "" }, { std::numeric_limits<int>::max() - 1, 0, "" },
        { std::numeric_limits<int>::min(), 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        // genreComboId is static, so the mapping is checked on its own before a strip shows it.
        EXPECT_EQ (SpectrumControls::genreComboId (c.index), c.id);

        ControlsFixture f;
        f.analyser.refGenre = c.index;
        auto controls = f.make();
        EXPECT_EQ (controls->getGenreBox().getSelectedId(), c.id);
        EXPECT_EQ (controls->getGenreBox().getText(), c.text);
        // Even an index the box cannot show must stay in the analyser as saved.
        EXPECT_EQ (f.analyser.refGenre.load(), c.index) << "showing it writes nothing";
    }

    ControlsFixture f;
    auto controls = f.make();
    auto& box = controls->getGenreBox();
    // Six items: "Off" and the five genres of the reference table.
    ASSERT_EQ (box.getNumItems(), 6);

    // With dontSendNotification the box does not call onChange itself, so calling it here runs the
    // handler exactly once and synchronously.
    box.setSelectedId (5, juce::dontSendNotification);
    box.onChange();
    // Id 5, minus two, gives genre index 3.
    EXPECT_EQ (f.analyser.refGenre.load(), 3);

    box.setSelectedId (1, juce::dontSendNotification);
    box.onChange();
    EXPECT_EQ (f.analyser.refGenre.load(), -1) << "\"Off\" removes the overlay";
}

TEST (SpectrumControls, PeakChipTogglesPeakHold)
{
    ControlsFixture f;
    f.analyser.peakHold = false;
    auto controls = f.make();
    auto& peak = controls->getPeakButton();
    // The chip's name carries its state: an unselected chip's name has the sec_ prefix, and the
    // selected one's has none.
    EXPECT_EQ (peak.getName(), "sec_PEAK");

    click (peak);
    EXPECT_TRUE (f.analyser.peakHold.load());
    EXPECT_EQ (peak.getName(), "PEAK");
    EXPECT_EQ (peak.getButtonText(), "PEAK");

    click (peak);
    EXPECT_FALSE (f.analyser.peakHold.load());
    EXPECT_EQ (peak.getName(), "sec_PEAK");
    EXPECT_FALSE (peak.getToggleState()) << "the chip scheme shows the state by name only";
}

// FREEZE alternates between two requests. The first click sends command 1 and relabels the button
// CLEAR, the next sends 2 and returns it to FREEZE, and so on.
TEST (SpectrumControls, FreezeThenClearSendsOneRequestEach)
{
    ControlsFixture f;
    auto controls = f.make();
    auto& freeze = controls->getFreezeButton();
    EXPECT_EQ (freeze.getButtonText(), "FREEZE");
    EXPECT_EQ (freeze.getName(), "sec_FREEZE");
    EXPECT_EQ (f.analyser.freezeCommand.load(), 0);

    struct Step { int command; const char* text; const char* name; bool frozen; };

    for (const auto& step : { Step { 1, "CLEAR", "CLEAR", true }, Step { 2, "FREEZE", "sec_FREEZE", false },
                              Step { 1, "CLEAR", "CLEAR", true } })
    {
        f.analyser.freezeCommand = 0;  // the view takes each request
        click (freeze);
        EXPECT_EQ (f.analyser.freezeCommand.load(), step.command);
        EXPECT_EQ (freeze.getButtonText(), step.text);
        EXPECT_EQ (freeze.getName(), step.name);
        EXPECT_EQ (controls->isFrozen(), step.frozen);
    }

    // A new strip always starts unfrozen.
    auto another = f.make();
    EXPECT_FALSE (another->isFrozen());
    EXPECT_EQ (another->getFreezeButton().getButtonText(), "FREEZE");
}

TEST (SpectrumControls, TooltipsExplainTheControls)
{
    ControlsFixture f;
    auto controls = f.make();
    auto& res = group (*controls, "RES");
    EXPECT_EQ (res.chips[0]->getTooltip(), "Fast, coarse lows (FFT 1024)");
    EXPECT_EQ (res.chips[1]->getTooltip(), "Balanced (FFT 2048)");
    EXPECT_EQ (res.chips[2]->getTooltip(), "Most detail in the lows, slower to react (FFT 4096)");

    for (auto* chip : group (*controls, "SLOPE").chips)
        EXPECT_EQ (chip->getTooltip(), "dB per octave around 1 kHz. 4.5 makes a balanced mix look flat.");

    // SPEED chips carry no tooltip.
    EXPECT_EQ (group (*controls, "SPEED").chips[0]->getTooltip(), "");
    EXPECT_EQ (controls->getPeakButton().getTooltip(), "Peak hold: a thin line at each frequency's recent maximum");
    EXPECT_EQ (controls->getGenreBox().getTooltip(), "Overlay the tonal range of reference tracks in this genre");
    EXPECT_EQ (controls->getFreezeButton().getTooltip(),
               "Keep the current curve as a dotted line to compare before/after a change");
}

TEST (SpectrumControls, StripLaysOutLeftToRight)
{
    using Rect = juce::Rectangle<int>;
    // Each entry is a label width followed by that group's chip widths.
    const std::vector<SpectrumControls::GroupWidths> widths { { 20, { 30, 40 } }, { 10, { 35 } } };

    // Traced at 600 px, starting from a 2 px margin. Label 2..22 is followed by chips 22..52 and
    // 54..94, with a 2 px gap. A 14 px gap before the next group puts its label at 108 and chip at
    // 118..153. PEAK sits at 167..213, then 12 px before the REF label at 225 and the box at
    // 249..373, then 8 px before FREEZE at 381..441. Chips are 32 px high, centred in 52 at y 10;
    // labels take the full height.
    const auto layout = SpectrumControls::layoutStrip (600, 52, widths);
    ASSERT_EQ (layout.groups.size(), 2u);
    EXPECT_EQ (layout.groups[0].label, Rect (2, 0, 20, 52));
    EXPECT_EQ (layout.groups[0].chips[0], Rect (22, 10, 30, 32));
    EXPECT_EQ (layout.groups[0].chips[1], Rect (54, 10, 40, 32));
    EXPECT_EQ (layout.groups[1].label, Rect (108, 0, 10, 52));
    EXPECT_EQ (layout.groups[1].chips[0], Rect (118, 10, 35, 32));
    EXPECT_EQ (layout.peak, Rect (167, 10, 46, 32));
    EXPECT_EQ (layout.refLabel, Rect (225, 0, 24, 52));
    EXPECT_EQ (layout.genreBox, Rect (249, 10, 124, 32));
    EXPECT_EQ (layout.freeze, Rect (381, 10, 60, 32));

    // 441 is FREEZE's right edge in the trace above, with no margin added on the right.
    EXPECT_EQ (SpectrumControls::oneRowWidth (widths), 441);
    EXPECT_EQ (SpectrumControls::layoutStrip (441, 52, widths).freeze, Rect (381, 10, 60, 32));
    EXPECT_EQ (SpectrumControls::layoutStrip (441, 52, widths).rows, 1);

    // Narrower than that, whole groups wrap into 24 px rows and every control keeps its width;
    // two rows fill the usual 52 px strip.
    const auto narrow = SpectrumControls::layoutStrip (300, 52, widths);
    EXPECT_EQ (narrow.rows, 2);
    EXPECT_EQ (narrow.groups[0].label, Rect (2, 2, 20, 24));
    EXPECT_EQ (narrow.groups[0].chips[1], Rect (54, 3, 40, 22));
    EXPECT_EQ (narrow.groups[1].chips[0], Rect (118, 3, 35, 22));
    EXPECT_EQ (narrow.peak, Rect (167, 3, 46, 22));
    EXPECT_EQ (narrow.refLabel, Rect (2, 26, 24, 24));
    EXPECT_EQ (narrow.genreBox, Rect (26, 27, 124, 22));
    EXPECT_EQ (narrow.freeze, Rect (158, 27, 60, 22));

    // Short of rows: the labels go first, then whole units from the end.
    const auto oneRow = SpectrumControls::layoutStrip (300, 28, widths, 1);
    EXPECT_EQ (oneRow.rows, 1);
    EXPECT_TRUE (oneRow.groups[0].label.isEmpty());
    EXPECT_TRUE (oneRow.refLabel.isEmpty());
    EXPECT_EQ (oneRow.groups[0].chips[0], Rect (2, 3, narrow.groups[0].chips[0].getWidth(), 22));
    EXPECT_TRUE (oneRow.freeze.isEmpty()) << "left out whole";

    // Whatever is kept must lie wholly within the 300 px width.
    for (const auto* r : { &oneRow.peak, &oneRow.genreBox, &oneRow.freeze })
        EXPECT_TRUE (r->isEmpty() || r->getRight() <= 300);

    // With no rows allowed, even PEAK gets an empty rectangle.
    const auto low = SpectrumControls::layoutStrip (600, 12, widths, 0);
    EXPECT_TRUE (low.peak.isEmpty());

    // Chip width comes from the text, with 30 px as the minimum.
    EXPECT_EQ (SpectrumControls::chipWidthFor ("0"), 30) << "chips are at least 30 px wide";
    EXPECT_GT (SpectrumControls::chipWidthFor ("HIGH"), 30);
}

TEST (SpectrumControls, EveryControlFitsTheDefaultStrip)
{
    ControlsFixture f;
    auto controls = f.make();
    const auto freeze = controls->getFreezeButton().getBounds();
    EXPECT_EQ (freeze.getWidth(), 60);
    EXPECT_LE (freeze.getRight(), 1052);
    EXPECT_EQ (controls->getGenreBox().getBounds().getWidth(), 124);
    EXPECT_EQ (controls->getPeakButton().getBounds().getY(), 10);
    // In the default strip every control fits one row, so PEAK keeps the one-row placement: y 10,
    // 32 px high.
    EXPECT_EQ (controls->getPeakButton().getBounds().getHeight(), 32);
}

TEST (SpectrumControls, DrawsChipsSelectedInTheAccentAndOthersDark)
{
    ControlsFixture f;
    auto controls = f.make();
    VantorLookAndFeel lookAndFeel;
    controls->setLookAndFeel (&lookAndFeel);
    const auto image = PixelTesting::render (*controls);
    // lookAndFeel is declared after controls and so is destroyed first. Clearing it here leaves
    // the strip with no pointer to it.
    controls->setLookAndFeel (nullptr);
    PixelTesting::writePng (image, PixelTesting::outputFile ("spectrum-controls.png"));

    const auto& speed = group (*controls, "SPEED");
    const auto selected = speed.chips[1]->getBounds();    // "MED", the default
    const auto unselected = speed.chips[0]->getBounds();
    // The sample point is 3 px inside the chip's left edge at its vertical centre, on the body
    // rather than the text. A tolerance of 40 allows for the glow blended under the selected chip.
    EXPECT_TRUE (PixelTesting::pixelIs (image, selected.getX() + 3, selected.getCentreY(), Palette::accent, 40))
        << "accent body (over its glow)";
    EXPECT_TRUE (PixelTesting::pixelIs (image, unselected.getX() + 3, unselected.getCentreY(),
                                        Palette::surface.withAlpha ((juce::uint8) 0xd9)));
}

TEST (GenreReferences, TableHoldsTheFiveGenres)
{
    struct Case { const char* id; const char* name; int count; };
    const Case expected[] { { "organic_house", "Organic House", 54 }, { "house", "House", 50 },
                            { "tech_house", "Tech House", 52 }, { "melodic_techno", "Melodic Techno", 54 },
                            { "techno", "Techno", 52 } };

    // Genres are checked in table order, which is also the order of the combo box items after
    // "Off".
    for (size_t g = 0; g < genreReferences.size(); ++g)
    {
        const auto& genre = genreReferences[g];
        SCOPED_TRACE (genre.id);
        EXPECT_STREQ (genre.id, expected[g].id);
        EXPECT_STREQ (genre.displayName, expected[g].name);
        EXPECT_EQ (genre.referenceCount, expected[g].count);

        // Each genre has three curves of 31 bands, 0 to 30: bands 0 to 29 must be finite and
        // between -60 and 0 dB, and band 30 holds the NaN.
        for (const auto* curve : { genre.low, genre.mid, genre.high })
        {
            // The 20 kHz band is missing: a quiet NaN.
            EXPECT_EQ (bitsOf (curve[30]), 0x7fc00000u);

            for (int b = 0; b < 30; ++b)
            {
                EXPECT_TRUE (std::isfinite (curve[b])) << "band " << b;
                EXPECT_LT (curve[b], 0.0f) << "band " << b;
                EXPECT_GT (curve[b], -60.0f) << "band " << b;
            }
        }

        // Percentiles: the 10th never above the median, the median never above the 90th.
        for (int b = 0; b < 30; ++b)
        {
            EXPECT_LE (genre.low[b], genre.mid[b]) << "band " << b;
            EXPECT_LE (genre.mid[b], genre.high[b]) << "band " << b;
        }
    }

    // Spot values across genres and bands, so that a slip when editing the data shows up here.
    EXPECT_EQ (genreReferences[0].low[0], -47.384f);
    EXPECT_EQ (genreReferences[0].high[29], -24.219f);
    EXPECT_EQ (genreReferences[1].mid[4], -6.958f);
    EXPECT_EQ (genreReferences[2].high[14], -16.578f);
    EXPECT_EQ (genreReferences[3].low[5], -13.735f);
    EXPECT_EQ (genreReferences[4].high[29], -26.849f);
    EXPECT_EQ (genreReferences[4].low[0], -45.08f);
}

TEST (GenreReferences, NearestIndexPrefersTheLowerEntryOnATie)
{
    const float table[] { 0.0f, 3.0f, 4.5f };
    struct Case { float x; int expected; };

    // Worked ties: 1.5 is 1.5 from both 0 and 3, and 3.75 is 0.75 from both 3 and 4.5; each gives
    // the lower index. Infinity is infinitely far from every entry, so all distances tie. NaN
    // compares false with everything. In both cases the answer must be index 0.
    for (const auto& c : { Case { -10.0f, 0 }, Case { 1.5f, 0 }, Case { 1.6f, 1 }, Case { 3.75f, 1 }, Case { 3.8f, 2 },
                           Case { 1.0e9f, 2 }, Case { std::numeric_limits<float>::infinity(), 0 },
                           Case { std::numeric_limits<float>::quiet_NaN(), 0 } })
        EXPECT_EQ (nearestIndex (table, 3, c.x), c.expected) << c.x;
}

// The REF list opens in the box's mono font and the palette, with the selected genre marked. The
// list is a window of its own: the test holds the screen (an ...OnScreen suite).
TEST (SpectrumControlsOnScreen, TheGenreListOpensInTheLookOfItsBox)
{
    // The popup list is a desktop window of its own, so without a display the test is skipped
    // rather than failed.
    if (! testsupport::hasScreen())
        GTEST_SKIP() << "needs a display with a window manager (scripts/with-display.sh)";

    ControlsFixture fixture;
    VantorLookAndFeel lookAndFeel;
    const auto controls = fixture.make();
    controls->setLookAndFeel (&lookAndFeel);
    controls->setVisible (true);
    // The strip must be on the desktop for its combo box to open a popup.
    controls->addToDesktop (0);
    auto& box = controls->getGenreBox();
    // Id 3 is genre index 1, "House", so the list has a marked item to draw.
    box.setSelectedId (3, juce::dontSendNotification);

    box.showPopup();
    ASSERT_TRUE (box.isPopupActive());

    juce::Component* menu = nullptr;

    // The popup is found as any showing desktop component other than the strip. If several match,
    // the last one in the desktop's order is taken.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != controls.get() && c->isShowing())
            menu = c;

    ASSERT_NE (menu, nullptr);
    const auto image = PixelTesting::render (*menu);
    PixelTesting::writePng (image, PixelTesting::outputFile ("spectrum-genre-menu.png"));

    // Six rows of the box's item height, and the palette's background between them.
    const auto rowHeight = VantorLookAndFeel::popupMenuItemHeight (lookAndFeel.getComboBoxFont (box));
    // Six rows at the box's item height. The upper bound leaves up to two rows of slack for the
    // menu's border and padding.
    EXPECT_GE (menu->getHeight(), SpectrumControls::numGenreItems * rowHeight);
    EXPECT_LT (menu->getHeight(), SpectrumControls::numGenreItems * rowHeight + 2 * rowHeight);
    // The sample point is 4 px in from the right edge at mid height, where the menu's background
    // should show the raised surface colour.
    EXPECT_TRUE (PixelTesting::pixelIs (image, menu->getWidth() - 4, menu->getHeight() / 2, Palette::surfaceRaised));

    // Teardown runs in reverse: close the popup, take the strip off the desktop, then clear the
    // look and feel before lookAndFeel, declared after the strip, is destroyed.
    box.hidePopup();
    controls->removeFromDesktop();
    controls->setLookAndFeel (nullptr);
}
