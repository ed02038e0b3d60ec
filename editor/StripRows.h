#pragma once

#include <juce_graphics/juce_graphics.h>

#include <limits>
#include <vector>

/** Wrapping a control strip into rows, for widths at which its one-row layout would cut controls
    off. Two wrapped rows fill the chrome's 52 px strip; a third or fourth makes the strip taller.
    Where the window leaves the strip fewer rows than its controls need, labels go first and then
    whole units from the end: what is shown is shown whole. */
namespace StripRows
{
    constexpr int oneRowHeight = 52;  // the chrome's strip
    constexpr int padding = 2;        // above the first row and below the last
    constexpr int rowHeight = 24;
    constexpr int controlInset = 1;   // controls are 22 px high, 2 px apart from row to row
    constexpr int noRowLimit = std::numeric_limits<int>::max();

    /** The strip height for this many wrapped rows, never below the chrome's one-row strip. */
    int heightFor (int rows) noexcept;

    /** The height for the rows the strip needs, or for as many as fit in maxHeight (tightly
        packed, 0 when not even one fits). */
    int heightWithin (int neededRows, int maxHeight) noexcept;

    /** How many wrapped rows a strip of this height holds. */
    int rowsWithin (int height) noexcept;

    struct Piece
    {
        int width = 0;
        int gapAfter = 0;
        bool stretches = false;  // takes the rest of its row (texts that are best read uncut)
        bool isLabel = false;    // left out first when the rows run short
    };

    /** Pieces that belong together (a label and its control, a group of chips) and stay on one row. */
    using Unit = std::vector<Piece>;

    struct Flow
    {
        std::vector<std::vector<juce::Rectangle<int>>> cells;  // per unit, per piece: a full row high; empty when left out
        int rows = 0;
    };

    /** Places the units left to right from x = 0 and starts a new row where the next unit would not
        fit; the gap after a row's last piece is not needed. A unit wider than the strip is left
        out. When that takes more than maxRows, the labels are left out, and then every unit that
        still falls below the last allowed row. */
    Flow flow (int width, const std::vector<Unit>& units, int maxRows = noRowLimit);

    /** A control's rectangle within its cell (empty for a piece left out). */
    juce::Rectangle<int> control (juce::Rectangle<int> cell) noexcept;

    /** Width of the unit's pieces and the gaps between them (not the one after its last piece). */
    int unitWidth (const Unit&) noexcept;
}
