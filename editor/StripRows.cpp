#include "editor/StripRows.h"

namespace StripRows
{
    int heightFor (int rows) noexcept
    {
        return std::max (oneRowHeight, 2 * padding + rows * rowHeight);
    }

    int unitWidth (const Unit& unit) noexcept
    {
        auto width = 0;

        for (size_t i = 0; i < unit.size(); ++i)
            width += unit[i].width + (i + 1 < unit.size() ? unit[i].gapAfter : 0);

        return width;
    }

    Flow flow (int width, const std::vector<Unit>& units)
    {
        width = std::max (width, 0);
        Flow result;
        auto x = 0;
        auto row = 0;
        auto rowIsEmpty = true;

        for (const auto& unit : units)
        {
            if (! rowIsEmpty && x + unitWidth (unit) > width)
            {
                ++row;
                x = 0;
            }

            std::vector<juce::Rectangle<int>> cells;
            const auto y = padding + row * rowHeight;

            for (const auto& piece : unit)
            {
                const auto left = std::min (x, width);
                const auto pieceWidth = piece.stretches ? std::max (piece.width, width - left) : piece.width;
                cells.emplace_back (left, y, std::clamp (pieceWidth, 0, width - left), rowHeight);
                x = left + pieceWidth + piece.gapAfter;
            }

            result.cells.push_back (std::move (cells));
            rowIsEmpty = false;
        }

        result.rows = units.empty() ? 0 : row + 1;
        return result;
    }

    juce::Rectangle<int> control (juce::Rectangle<int> cell) noexcept
    {
        return cell.reduced (0, controlInset);
    }
}
