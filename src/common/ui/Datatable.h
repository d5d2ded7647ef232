#pragma once
// A modeless window with a table of text cells that the user can select,
// copy as tab-separated text and save as a comma- or space-separated file.
// The creator sizes it, fills it (the top row and the left column may be
// fixed header cells), sets the caption and shows it; it frees itself when
// closed.
#include "common/Tabletext.h"
#include "common/ui/Xform.h"

#include <string>
#include <vector>

class QAction;
class QMenu;
class QTableView;
class DataTableModel;

class TDataTable : public XForm {
    Q_OBJECT
public:
    explicit TDataTable(QWidget* owner);
    // Hides the window first: hiding lays the headers out again, which reads
    // the cells, and the cells go before the window's base does.
    ~TDataTable() override;

    // The name the save dialog starts from; owned by the creator, which must
    // keep it alive while the window lives (nullptr for none).
    void SetFileName(const std::string* fileName) { fileName_ = fileName; }

    // Size in cells, fixed rows and columns included.
    void SetSize(int columns, int rows);
    // Header cells: 0 or 1 fixed row at the top and 0 or 1 fixed column at the left.
    void SetFixed(int fixedColumns, int fixedRows);
    int ColumnCount() const { return cells_.ColumnCount(); }
    int RowCount() const { return cells_.RowCount(); }
    int FixedColumns() const { return fixedColumns_; }
    int FixedRows() const { return fixedRows_; }
    void SetCell(int column, int row, const std::string& text);
    const std::string& Cell(int column, int row) const { return cells_.Cell(column, row); }
    // Fills many cells at once: change Cells() and call CellsChanged().
    TableCells& Cells() { return cells_; }
    void CellsChanged();

    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    void SetDefaultColumnWidth(int width);
    // The first scrollable row shown at the top.
    void SetTopRow(int row);

    // The stored columns in the order the user sees them.
    std::vector<int> ColumnOrder() const;
    // The selected rectangle as tab-separated lines (the current cell when
    // nothing is selected).
    std::string SelectionText() const;

    void Copy1Click();
    void SaveFileClick();
    void CloseClick();
    // Writes the whole table with the separator; false (after the file-error
    // box) when the file cannot be written.
    bool SaveTable(const std::string& path, char separator);

    QTableView* Grid;
    QMenu* PopupMenu;
    QAction* CopyItem;
    QAction* SaveItem;
    QAction* CloseItem;

private:
    void Relayout();
    void FitFixedColumn();

    TableCells cells_;
    int fixedColumns_ = 1;
    int fixedRows_ = 1;
    const std::string* fileName_ = nullptr;
    DataTableModel* model_;
};
