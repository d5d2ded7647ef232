#pragma once
// The cells of the data table window and the two texts made from them: the
// tab-separated copy of a selection and the separated file of the whole table.
#include <string>
#include <string_view>
#include <vector>

// A grid of 8-bit text cells addressed as (column, row), both 0-based.
// Reads outside the grid give an empty text; writes outside it are ignored.
class TableCells {
public:
    TableCells() = default;
    TableCells(int columns, int rows) { Resize(columns, rows); }

    // Keeps the cells that stay inside the new size.
    void Resize(int columns, int rows);
    int ColumnCount() const { return columns_; }
    int RowCount() const { return rows_; }
    const std::string& Cell(int column, int row) const;
    void SetCell(int column, int row, std::string text);

private:
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::string> cells_; // row-major
};

// columnOrder maps a shown (visual) column to a stored one, so that texts
// follow the columns as the user arranged them; empty means stored order.
// Entries outside the table are skipped.

// One line per row from top to bottom, the cells of visual columns left to
// right joined by one tab (none after the last), each line ended by lineEnd.
std::string TabSeparatedText(const TableCells& cells, int left, int top, int right, int bottom,
                             const std::vector<int>& columnOrder, std::string_view lineEnd);

// Every row from the first (header rows included), every column: each cell
// as it is followed by the separator, the last separator of a row replaced by
// lineEnd. A cell holding the separator is not quoted.
std::string SeparatedText(const TableCells& cells, char separator,
                          const std::vector<int>& columnOrder, std::string_view lineEnd);
