/*
 * Packs a control strip's units into fixed-height rows and sizes the strip for them. `flow` calls
 * `place` once with labels; if that needs more than `maxRows`, it calls it again without labels
 * and then empties every unit that lands below the last allowed row. Each entry of `Flow::cells`
 * lines up with one input unit and with that unit's original pieces, so callers can index cells by
 * the same positions as their units.
 */
#include "editor/StripRows.h"

#include <algorithm>

namespace StripRows
{
    int heightFor (int rows) noexcept
    {
        // Two rows give 2 * 2 + 2 * 24 = 52, which is the one-row strip's height; three rows give
        // 76.
        return std::max (oneRowHeight, 2 * padding + rows * rowHeight);
    }

    int rowsWithin (int height) noexcept
    {
        // A height below the padding gives a negative quotient, rounded toward zero to 0 or held
        // at 0 by the max.
        return std::max (0, (height - 2 * padding) / rowHeight);
    }

    int heightWithin (int neededRows, int maxHeight) noexcept
    {
        if (heightFor (neededRows) <= maxHeight)
            return heightFor (neededRows);

        // Unlike heightFor, this has no 52 px floor: with 3 rows needed and 60 px allowed,
        // rowsWithin gives 2 and the height is 52; with 1 row it would be 28.
        const auto rows = std::min (neededRows, rowsWithin (maxHeight));
        return rows > 0 ? 2 * padding + rows * rowHeight : 0;
    }

    int unitWidth (const Unit& unit) noexcept
    {
        auto width = 0;

        for (size_t i = 0; i < unit.size(); ++i)
            width += unit[i].width + (i + 1 < unit.size() ? unit[i].gapAfter : 0);

        return width;
    }

    namespace
    {
        // The unit without its labels: the gap after a label goes to the piece before it.
        Unit withoutLabels (const Unit& unit, std::vector<int>& kept)
        {
            Unit result;
            kept.clear();

            for (size_t i = 0; i < unit.size(); ++i)
            {
                if (! unit[i].isLabel)
                {
                    result.push_back (unit[i]);
                    kept.push_back ((int) i);
                }
                else if (! result.empty())
                {
                    // A label at the start of a unit is dropped together with its gap, because
                    // there is no earlier piece to take it.
                    result.back().gapAfter += unit[i].gapAfter;
                }
            }

            return result;
        }

        Flow place (int width, const std::vector<Unit>& units, bool dropLabels)
        {
            Flow result;
            auto x = 0;
            auto row = 0;
            // Keeps the first unit on each row from wrapping, even when x plus its width is past
            // the edge.
            auto rowIsEmpty = true;
            std::vector<int> kept;

            for (const auto& original : units)
            {
                const auto unit = dropLabels ? withoutLabels (original, kept) : original;
                std::vector<juce::Rectangle<int>> cells (original.size());

                // What cannot be shown whole is left out whole, never cut at the edge.
                if (unit.empty() || unitWidth (unit) > width)
                {
                    result.cells.push_back (std::move (cells));
                    continue;
                }

                if (! rowIsEmpty && x + unitWidth (unit) > width)
                {
                    ++row;
                    x = 0;
                }

                const auto y = padding + row * rowHeight;

                for (size_t i = 0; i < unit.size(); ++i)
                {
                    const auto& piece = unit[i];
                    // After a gap, x can already be past the strip's width, so a piece starts no
                    // further right than the edge.
                    const auto left = std::min (x, width);
                    const auto pieceWidth = piece.stretches ? std::max (piece.width, width - left) : piece.width;
                    // Through kept, a cell goes back to its piece's original index, leaving
                    // dropped labels as empty cells.
                    cells[dropLabels ? (size_t) kept[i] : i] = { left, y, std::clamp (pieceWidth, 0, width - left), rowHeight };
                    x = left + pieceWidth + piece.gapAfter;
                }

                result.cells.push_back (std::move (cells));
                rowIsEmpty = false;
                result.rows = row + 1;
            }

            return result;
        }
    }

    Flow flow (int width, const std::vector<Unit>& units, int maxRows)
    {
        width = std::max (width, 0);
        maxRows = std::max (maxRows, 0);
        auto result = place (width, units, false);

        if (result.rows <= maxRows)
            return result;

        result = place (width, units, true);

        // A unit's cells all sit on one row; a unit whose first kept cell is empty was left out.
        for (auto& cells : result.cells)
        {
            const auto firstKept = std::find_if (cells.begin(), cells.end(), [] (auto c) { return ! c.isEmpty(); });

            // With maxRows 2 the cut-off is 2 + 48 = 50, and a unit on row 2 starts at y = 50, so
            // all its cells are cleared.
            if (firstKept != cells.end() && firstKept->getY() >= padding + maxRows * rowHeight)
                std::fill (cells.begin(), cells.end(), juce::Rectangle<int>());
        }

        result.rows = std::min (result.rows, maxRows);
        return result;
    }

    juce::Rectangle<int> control (juce::Rectangle<int> cell) noexcept
    {
        // A 24 px cell less 1 px at the top and the bottom leaves a 22 px control.
        return cell.isEmpty() ? juce::Rectangle<int>() : cell.reduced (0, controlInset);
    }
}
