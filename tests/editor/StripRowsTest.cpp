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

    // A unit wider than the strip gets a row of its own and is cut at the right edge; a stretching
    // piece takes the rest of its row.
    const auto narrow = StripRows::flow (80, { { { 20, 0 } }, { { 60, 4 }, { 40, 0 } }, { { 30, 0, true } } });
    EXPECT_EQ (narrow.rows, 3);
    EXPECT_EQ (narrow.cells[1][0], Rect (0, 26, 60, 24));
    EXPECT_EQ (narrow.cells[1][1], Rect (64, 26, 16, 24));
    EXPECT_EQ (narrow.cells[2][0], Rect (0, 50, 80, 24));
    EXPECT_EQ (StripRows::control (narrow.cells[2][0]), Rect (0, 51, 80, 22));

    EXPECT_EQ (StripRows::heightFor (1), 52);
    EXPECT_EQ (StripRows::heightFor (2), 52);
    EXPECT_EQ (StripRows::heightFor (3), 76);
}
