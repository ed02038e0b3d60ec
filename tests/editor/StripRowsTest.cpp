#include "editor/StripRows.h"

#include <gtest/gtest.h>

using Rect = juce::Rectangle<int>;

TEST (StripRows, UnitsWrapWholeAndTheRowsSetTheStripHeight)
{
    // The second unit fits exactly: the gap after it is not needed at the end of the row.
    const std::vector<StripRows::Unit> units { { { 60, 4 }, { 40, 10 } }, { { 30, 50 } } };

    const auto exact = StripRows::flow (144, units);
    EXPECT_EQ (exact.rows, 1);
    EXPECT_EQ (exact.cells[0][1], Rect (64, 2, 40, 24));
    EXPECT_EQ (exact.cells[1][0], Rect (114, 2, 30, 24));

    const auto wraps = StripRows::flow (143, units);
    EXPECT_EQ (wraps.rows, 2);
    EXPECT_EQ (wraps.cells[1][0], Rect (0, 26, 30, 24));

    // A unit wider than the strip is left out whole, never cut; a stretching piece takes the rest
    // of its row.
    const auto narrow = StripRows::flow (80, { { { 20, 0 } }, { { 60, 4 }, { 40, 0 } }, { { 30, 0, true } } });
    EXPECT_EQ (narrow.rows, 1);
    EXPECT_TRUE (narrow.cells[1][0].isEmpty());
    EXPECT_TRUE (narrow.cells[1][1].isEmpty());
    EXPECT_EQ (narrow.cells[2][0], Rect (20, 2, 60, 24));
    EXPECT_EQ (StripRows::control (narrow.cells[2][0]), Rect (20, 3, 60, 22));

    EXPECT_EQ (StripRows::heightFor (1), 52);
    EXPECT_EQ (StripRows::heightFor (2), 52);
    EXPECT_EQ (StripRows::heightFor (3), 76);
}

TEST (StripRows, ShortOfRowsLabelsGoFirstThenWholeUnitsFromTheEnd)
{
    // label 30 + control 60 | control 50 | label 20 + control 40, in 120 px: three rows with labels.
    const std::vector<StripRows::Unit> units { { { 30, 0, false, true }, { 60, 10 } },
                                               { { 50, 10 } },
                                               { { 20, 4, false, true }, { 40, 0 } } };
    EXPECT_EQ (StripRows::flow (120, units).rows, 3);

    const auto twoRows = StripRows::flow (120, units, 2);
    EXPECT_EQ (twoRows.rows, 2);
    EXPECT_TRUE (twoRows.cells[0][0].isEmpty());
    EXPECT_EQ (twoRows.cells[0][1], Rect (0, 2, 60, 24));
    EXPECT_EQ (twoRows.cells[1][0], Rect (70, 2, 50, 24));
    EXPECT_EQ (twoRows.cells[2][1], Rect (0, 26, 40, 24));

    const auto oneRow = StripRows::flow (120, units, 1);
    EXPECT_EQ (oneRow.rows, 1);
    EXPECT_TRUE (oneRow.cells[2][1].isEmpty()) << "left out whole";
    EXPECT_TRUE (StripRows::control (oneRow.cells[2][1]).isEmpty());

    EXPECT_EQ (StripRows::flow (120, units, 0).cells[0][1], Rect());

    // Heights: the rows needed when they fit, else as many as fit, tightly.
    EXPECT_EQ (StripRows::heightWithin (3, 200), 76);
    EXPECT_EQ (StripRows::heightWithin (1, 52), 52);
    EXPECT_EQ (StripRows::heightWithin (3, 60), 52);
    EXPECT_EQ (StripRows::heightWithin (1, 43), 28);
    EXPECT_EQ (StripRows::heightWithin (2, 20), 0);
    EXPECT_EQ (StripRows::rowsWithin (52), 2);
    EXPECT_EQ (StripRows::rowsWithin (27), 0);
}
