/*
 * Provides a modeless table window over a TableCells store whose top row and left column can serve
 * as headers. DataTableModel reads the store through references to the window's cells and fixed
 * counts, shifting every index by the fixed counts. TDataTable changes cells or fixed counts and
 * then either resets the model (Relayout) or signals the single cell that changed. DataGrid routes
 * Ctrl+C and Ctrl+Insert to the copy handler, and CornerPainter draws cell (0,0) on the view's
 * corner button. Copying and saving both follow the columns in the order the user has dragged them
 * into.
 */
#include "common/ui/Datatable.h"

#include "common/Fileutils.h"
#include "common/Uibridge.h"
#include "common/ui/Qtdialogutils.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

// The cells as Qt sees them: the fixed row feeds the column headers, the
// fixed column the row headers, the rest are the items.
class DataTableModel : public QAbstractTableModel {
public:
    // The model holds references, not copies, so it always sees the window's current cells and
    // fixed counts. After any change to them it must be told through Reset or the change signals.
    DataTableModel(const TableCells& cells, const int& fixedColumns, const int& fixedRows,
                   QObject* parent)
        : QAbstractTableModel(parent), cells_(cells), fixedColumns_(fixedColumns),
          fixedRows_(fixedRows) {}

    // An empty begin/end pair makes views re-read the row and column counts and all data. Relayout
    // uses this after resizing or after changing the fixed counts.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // The model's rows are the stored rows minus the fixed ones. For example, 5 stored rows
        // with 1 fixed row give 4 model rows. The max keeps a table smaller than its fixed part at
        // 0.
        return parent.isValid() ? 0 : std::max(0, cells_.RowCount() - fixedRows_);
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : std::max(0, cells_.ColumnCount() - fixedColumns_);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        // Model coordinates are shifted back to stored ones, and Cell takes the column first. With
        // one fixed row and column, model (row 0, column 0) reads stored cell (1, 1).
        return Gui::FromBytes(
            cells_.Cell(index.column() + fixedColumns_, index.row() + fixedRows_));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // The horizontal header reads stored row 0, and the vertical header reads stored column 0.
        // Each gives an empty value when there is no fixed row or column, matching Relayout, which
        // hides that header.
        if (orientation == Qt::Horizontal)
            return fixedRows_ > 0 ? Gui::FromBytes(cells_.Cell(section + fixedColumns_, 0))
                                  : QVariant();
        return fixedColumns_ > 0 ? Gui::FromBytes(cells_.Cell(0, section + fixedRows_))
                                 : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    const TableCells& cells_;
    const int& fixedColumns_;
    const int& fixedRows_;
};

namespace {

// The grid: Ctrl+C and Ctrl+Insert copy; letters do nothing (no type-ahead
// jumps), and there is no in-place editing.
class DataGrid : public QTableView {
public:
    DataGrid(QWidget* parent, std::function<void()> copy)
        : QTableView(parent), copy_(std::move(copy)) {}

    // An empty override turns off type-ahead jumping to a cell whose text starts with the typed
    // letters.
    void keyboardSearch(const QString&) override {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->modifiers() & Qt::ControlModifier) &&
            (e->key() == Qt::Key_C || e->key() == Qt::Key_Insert)) {
            copy_();
            e->accept();
            return;
        }
        QTableView::keyPressEvent(e);
    }
    // Accepting the ShortcutOverride stops these keys from firing a shortcut, so they reach
    // keyPressEvent and copy there.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride) {
            auto* ke = static_cast<QKeyEvent*>(e);
            if ((ke->modifiers() & Qt::ControlModifier) &&
                (ke->key() == Qt::Key_C || ke->key() == Qt::Key_Insert)) {
                e->accept();
                return true;
            }
        }
        return QTableView::event(e);
    }

private:
    std::function<void()> copy_;
};

// Paints the fixed top-left cell's text on the table's corner.
class CornerPainter : public QObject {
public:
    CornerPainter(QAbstractButton* corner, const TableCells& cells)
        : QObject(corner), corner_(corner), cells_(cells) {}

protected:
    // Returning true on the corner's paint event replaces the button's own painting entirely. All
    // other events pass through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != corner_ || event->type() != QEvent::Paint)
            return false;
        QPainter p(corner_);
        QStyleOptionHeader opt;
        opt.initFrom(corner_);
        // The corner button is disabled (it selects nothing); its caption is not.
        opt.palette.setCurrentColorGroup(QPalette::Active);
        opt.state = QStyle::State_Enabled | QStyle::State_Raised;
        opt.rect = corner_->rect();
        opt.position = QStyleOptionHeader::OnlyOneSection;
        opt.text = Gui::FromBytes(cells_.Cell(0, 0));
        opt.textAlignment = Qt::AlignCenter;
        corner_->style()->drawControl(QStyle::CE_Header, &opt, &p, corner_);
        return true;
    }

private:
    QAbstractButton* corner_;
    const TableCells& cells_;
};

} // namespace

TDataTable::TDataTable(QWidget* owner) : XForm(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The table starts with 4 columns and 5 rows, one of each fixed.
    cells_.Resize(4, 5);
    model_ = new DataTableModel(cells_, fixedColumns_, fixedRows_, this);

    Grid = new DataGrid(this, [this] { Copy1Click(); });
    Grid->setModel(model_);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid->setShowGrid(true);
    Grid->setWordWrap(false);
    Grid->setCornerButtonEnabled(false);
    Grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    Grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* columns = Grid->horizontalHeader();
    columns->setSectionsMovable(true);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setHighlightSections(true);
    columns->setDefaultAlignment(Qt::AlignCenter);
    QHeaderView* rows = Grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Rows as low as the font allows: long tables read as lists.
    const int rowHeight = std::max(16, Grid->fontMetrics().height() + 4);
    rows->setDefaultSectionSize(rowHeight);
    rows->setMinimumSectionSize(rowHeight);
    SetDefaultColumnWidth(60);
    // The view's corner button is its QAbstractButton child. The painter is made a child of that
    // button, so it is deleted along with it.
    if (auto* corner = Grid->findChild<QAbstractButton*>())
        corner->installEventFilter(new CornerPainter(corner, cells_));

    PopupMenu = new QMenu(this);
    CopyItem = PopupMenu->addAction(QStringLiteral("Copy"));
    CopyItem->setShortcut(QKeySequence::Copy);
    CopyItem->setShortcutContext(Qt::WidgetShortcut); // the grid handles the keys
    PopupMenu->addSeparator();
    SaveItem = PopupMenu->addAction(QStringLiteral("Save Table to File"));
    CloseItem = PopupMenu->addAction(QStringLiteral("Close"));
    connect(CopyItem, &QAction::triggered, this, &TDataTable::Copy1Click);
    connect(SaveItem, &QAction::triggered, this, &TDataTable::SaveFileClick);
    connect(CloseItem, &QAction::triggered, this, &TDataTable::CloseClick);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu->popup(Grid->viewport()->mapToGlobal(pos)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid);
    resize(250, 355);
    Relayout();
}

TDataTable::~TDataTable() {
    hide();
}

void TDataTable::Relayout() {
    model_->Reset();
    // The headers are shown only when a fixed row or column feeds them. The fixed column's width
    // is refitted last, after the reset.
    Grid->horizontalHeader()->setVisible(fixedRows_ > 0);
    Grid->verticalHeader()->setVisible(fixedColumns_ > 0);
    FitFixedColumn();
}

void TDataTable::FitFixedColumn() {
    // The fixed column is as wide as any other column, and wide enough for
    // the corner's caption, which is drawn over it.
    QHeaderView* rows = Grid->verticalHeader();
    // The caption width includes 16 pixels of padding. The header becomes as wide as the default
    // column width or this caption width, whichever is larger.
    const int caption =
        rows->fontMetrics().horizontalAdvance(Gui::FromBytes(cells_.Cell(0, 0))) + 16;
    rows->setMinimumWidth(std::max(Grid->horizontalHeader()->defaultSectionSize(), caption));
}

void TDataTable::SetSize(int columns, int rows) {
    cells_.Resize(columns, rows);
    Relayout();
}

void TDataTable::SetFixed(int fixedColumns, int fixedRows) {
    // Only 0 or 1 are kept. A request for 3 fixed columns gives 1, and −1 gives 0.
    fixedColumns_ = std::clamp(fixedColumns, 0, 1);
    fixedRows_ = std::clamp(fixedRows, 0, 1);
    Relayout();
}

// Takes stored coordinates. With one fixed row and column, cell (3, 0) updates horizontal header
// section 2, and cell (2, 4) updates model index (row 3, column 1). The corner cell (0, 0) matches
// neither header branch; it is refitted above and then repainted with the viewport.
void TDataTable::SetCell(int column, int row, const std::string& text) {
    cells_.SetCell(column, row, text);
    if (column == 0 && row == 0)
        FitFixedColumn();
    if (column < fixedColumns_ || row < fixedRows_) {
        if (row < fixedRows_ && column >= fixedColumns_)
            emit model_->headerDataChanged(Qt::Horizontal, column - fixedColumns_,
                                           column - fixedColumns_);
        else if (column < fixedColumns_ && row >= fixedRows_)
            emit model_->headerDataChanged(Qt::Vertical, row - fixedRows_, row - fixedRows_);
        Grid->viewport()->update();
        return;
    }
    const QModelIndex index = model_->index(row - fixedRows_, column - fixedColumns_);
    emit model_->dataChanged(index, index);
}

void TDataTable::CellsChanged() {
    Relayout();
}

int TDataTable::ColumnWidth(int column) const {
    // The fixed column is drawn by the vertical header, so its width is the header's width. Other
    // stored columns are shifted to model columns.
    if (column < fixedColumns_)
        return Grid->verticalHeader()->width();
    return Grid->columnWidth(column - fixedColumns_);
}

void TDataTable::SetColumnWidth(int column, int width) {
    if (column < fixedColumns_)
        Grid->verticalHeader()->setFixedWidth(width);
    else
        Grid->setColumnWidth(column - fixedColumns_, width);
}

void TDataTable::SetDefaultColumnWidth(int width) {
    Grid->horizontalHeader()->setDefaultSectionSize(width);
    FitFixedColumn();
}

void TDataTable::SetTopRow(int row) {
    // The row is a stored index. A fixed row, or a row past the end, scrolls nothing. With one
    // fixed row, row 1 is scrolled to model row 0.
    const int r = row - fixedRows_;
    if (r >= 0 && r < model_->rowCount())
        Grid->scrollTo(model_->index(r, 0), QAbstractItemView::PositionAtTop);
}

std::vector<int> TDataTable::ColumnOrder() const {
    std::vector<int> order;
    // Fixed columns come first in stored order. Then logicalIndex(v) gives the column shown at
    // position v. With one fixed column and stored columns 1 to 3, where the user has dragged 3 to
    // the front, the result is [0, 3, 1, 2].
    for (int c = 0; c < fixedColumns_; ++c)
        order.push_back(c);
    const QHeaderView* header = Grid->horizontalHeader();
    for (int v = 0; v < model_->columnCount(); ++v)
        order.push_back(header->logicalIndex(v) + fixedColumns_);
    return order;
}

std::string TDataTable::SelectionText() const {
    QModelIndexList selected = Grid->selectionModel()->selectedIndexes();
    if (selected.isEmpty() && Grid->currentIndex().isValid())
        selected << Grid->currentIndex();
    if (selected.isEmpty())
        return {};
    // The rectangle around the selection, in the columns' shown order.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    const QHeaderView* header = Grid->horizontalHeader();
    for (const QModelIndex& index : selected) {
        const int v = header->visualIndex(index.column());
        left = std::min(left, v);
        right = std::max(right, v);
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
    }
    return TabSeparatedText(cells_, left + fixedColumns_, top + fixedRows_, right + fixedColumns_,
                            bottom + fixedRows_, ColumnOrder(), "\n");
}

void TDataTable::Copy1Click() {
    // The cursor shows an hourglass while the text is built and placed on the clipboard. Nothing
    // is copied when there is no selection or current cell.
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const std::string text = SelectionText();
    if (!text.empty())
        QApplication::clipboard()->setText(Gui::FromBytes(text));
}

bool TDataTable::SaveTable(const std::string& path, char separator) {
    // The whole store is written in the user's column order, with lines ended by CR LF.
    return WriteFileSafely(path, SeparatedText(cells_, separator, ColumnOrder(), "\r\n"));
}

void TDataTable::SaveFileClick() {
    QFileDialog dialog(this, QStringLiteral("Save File"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters{QStringLiteral("Comma Separated Value (*.csv)"),
                              QStringLiteral("Text (Space Separated) (*.txt)")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The default suffix follows the chosen filter, so a name typed without an extension gets .txt
    // or .csv. The lambda holds the dialog by reference, which is safe because the connection dies
    // with the dialog.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, filters](const QString& filter) {
                dialog.setDefaultSuffix(filter == filters[1] ? QStringLiteral("txt")
                                                             : QStringLiteral("csv"));
            });
    PrepareSaveDialog(dialog, fileName_ ? *fileName_ : std::string(), std::string());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The text filter saves with spaces as separators, and the other filter saves with commas.
    const char separator = dialog.selectedNameFilter() == filters[1] ? ' ' : ',';
    SaveTable(Gui::ToPath(dialog.selectedFiles().constFirst()), separator);
}

void TDataTable::CloseClick() {
    // The window was created with WA_DeleteOnClose, so closing it also deletes it.
    close();
}
