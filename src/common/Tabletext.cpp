/*
 * Keeps the table's cells in one row-major vector and turns them into text. ShownColumns maps the
 * caller's visual column order to stored column indices. Both text builders walk that list and
 * read through Cell, so a position outside the grid gives an empty text instead of failing.
 */
#include "common/Tabletext.h"

#include <algorithm>

namespace {

// Cell returns a reference, so reads outside the grid need an object that outlives the call.
const std::string kEmpty;

// The stored columns in shown order, bounds-checked.
std::vector<int> ShownColumns(const TableCells& cells, const std::vector<int>& columnOrder) {
    std::vector<int> shown;
    // No order given means identity: three columns give {0, 1, 2}.
    if (columnOrder.empty()) {
        shown.reserve(static_cast<std::size_t>(cells.ColumnCount()));
        for (int c = 0; c < cells.ColumnCount(); ++c)
            shown.push_back(c);
        return shown;
    }
    // Out-of-range entries are dropped and repeats are kept: {2, 7, 0} on a three-column table
    // gives {2, 0}.
    for (int c : columnOrder)
        if (c >= 0 && c < cells.ColumnCount())
            shown.push_back(c);
    return shown;
}

} // namespace

void TableCells::Resize(int columns, int rows) {
    // Negative sizes become zero, so the size_t product below never sees a negative.
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    std::vector<std::string> cells(static_cast<std::size_t>(columns) *
                                   static_cast<std::size_t>(rows));
    const int keepColumns = std::min(columns, columns_);
    const int keepRows = std::min(rows, rows_);
    // Only the overlap is copied. The target index uses the new width and the source index the old
    // one, so widening from 2 to 3 columns moves cell (1, 1) from index 3 to index 4.
    for (int r = 0; r < keepRows; ++r)
        for (int c = 0; c < keepColumns; ++c)
            cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(c)] =
                std::move(cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
                                 static_cast<std::size_t>(c)]);
    cells_ = std::move(cells);
    columns_ = columns;
    rows_ = rows;
}

const std::string& TableCells::Cell(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return kEmpty;
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column)];
}

void TableCells::SetCell(int column, int row, std::string text) {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return;
    cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column)] = std::move(text);
}

std::string TabSeparatedText(const TableCells& cells, int left, int top, int right, int bottom,
                             const std::vector<int>& columnOrder, std::string_view lineEnd) {
    const std::vector<int> shown = ShownColumns(cells, columnOrder);
    left = std::max(left, 0);
    top = std::max(top, 0);
    // left and right index the shown list, not stored columns, and are clamped to it. An empty
    // column range still gives one lineEnd per row, and a table without rows gives an empty text.
    right = std::min(right, static_cast<int>(shown.size()) - 1);
    bottom = std::min(bottom, cells.RowCount() - 1);
    std::string out;
    for (int r = top; r <= bottom; ++r) {
        for (int v = left; v <= right; ++v) {
            if (v > left)
                out += '\t';
            out += cells.Cell(shown[static_cast<std::size_t>(v)], r);
        }
        out += lineEnd;
    }
    return out;
}

std::string SeparatedText(const TableCells& cells, char separator,
                          const std::vector<int>& columnOrder, std::string_view lineEnd) {
    const std::vector<int> shown = ShownColumns(cells, columnOrder);
    std::string out;
    for (int r = 0; r < cells.RowCount(); ++r) {
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (i > 0)
                out += separator;
            out += cells.Cell(shown[i], r);
        }
        out += lineEnd;
    }
    return out;
}
