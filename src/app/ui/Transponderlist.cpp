/*
 * Shows the core's transponders as a three-column list: the caption with a compute check box and a
 * status picture, a constrain picture, and the failure reasons. The model holds only a cached row
 * count and the caption form, and reads every cell from the core's transponder vector.
 * RefreshTransponderList measures captions and failure reasons, resets the model and calls
 * FitColumns, which divides the viewport width among the columns and picks the caption form.
 * Clicking a check box writes the compute flag through setData; the context menu changes
 * selections, flags, status and constraints, and all but the selection and compute items run
 * through RunWhileWaiting. programmatic_ stops currentChanged from treating the code's own moves
 * of the current row as user clicks.
 */
#include "app/ui/Transponderlist.h"

#include "app/Fbmaincore.h"
#include "app/Filepagelists.h"
#include "app/Mainwindowplots.h"
#include "app/Observationlisting.h"
#include "app/Transponderselection.h"
#include "common/Messageboxes.h"
#include "common/ui/Logview.h"
#include "common/ui/Qtstrings.h"
#include "common/ui/Textmemo.h"
#include "engine/Computeparms.h"
#include "engine/Computethread.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace {

// Side in pixels of each status picture; OnCheckBox also uses it as the decoration size when
// iconSize() is not valid.
constexpr int kPictureSize = 16;

// Draws one status picture: 1 solved, 2 constrained, 3 failed, any other number not computed. The
// transparent fill lets only the shape cover the row background.
QPixmap DrawPicture(int number) {
    QPixmap pixmap(kPictureSize, kPictureSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (number) {
    case 1: { // solved: a green disc with a white tick
        p.setPen(QPen(QColor(0, 110, 0), 1));
        p.setBrush(QColor(40, 170, 40));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        QPainterPath tick;
        tick.moveTo(4.5, 8.5);
        tick.lineTo(7, 11);
        tick.lineTo(11.5, 5);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case 2: { // constrained: a red anchor-like pin
        p.setPen(QPen(QColor(150, 0, 0), 1.5));
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QRectF(4.5, 1.5, 7, 7));
        p.drawLine(QPointF(8, 8.5), QPointF(8, 14.5));
        p.drawLine(QPointF(4.5, 14.5), QPointF(11.5, 14.5));
        break;
    }
    case 3: { // failed: a red disc with a white cross
        p.setPen(QPen(QColor(140, 0, 0), 1));
        p.setBrush(QColor(210, 40, 40));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    }
    default: // not computed: a grey ring
        p.setPen(QPen(QColor(140, 140, 140), 1.5));
        p.setBrush(QColor(235, 235, 235));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        break;
    }
    return pixmap;
}

} // namespace

// ---------------------------------------------------------------------------
// TransponderListModel

int TransponderListModel::StatusPicture(int32_t status) {
    // A failed transponder must not look like one never computed.
    if (status == kRxSolved)
        return 1;
    // Solved maps to 1 and failed to 3; any other status gets 0, the grey ring. Picture 2 is used
    // only in the Constrain column.
    return status == kRxFailed ? 3 : 0;
}

TransponderListModel::TransponderListModel(TFBMainCore& core, QObject* parent)
    : QAbstractTableModel(parent), core_(core) {}

QIcon TransponderListModel::Picture(int number) {
    // Built once on the first call and shared afterwards. The clamp turns an out-of-range number
    // into the nearest picture, e.g. -1 gives 0 and 7 gives 3.
    static const QIcon pictures[4] = {QIcon(DrawPicture(0)), QIcon(DrawPicture(1)),
                                      QIcon(DrawPicture(2)), QIcon(DrawPicture(3))};
    return pictures[std::clamp(number, 0, 3)];
}

// count_ is cached from the vector between the begin and end calls, so views see a new row count
// only after Reset; call it whenever the transponder vector changes size.
void TransponderListModel::Reset() {
    beginResetModel();
    count_ = static_cast<int>(core_.Transponders().size());
    endResetModel();
}

// An unchanged form returns early with no repaint. Only the caption column's display and tooltip
// roles depend on the form, so only they are announced.
void TransponderListModel::SetCaptionForm(int form) {
    form = std::clamp(form, 0, kTransponderCaptionForms - 1);
    if (form == captionForm_)
        return;
    captionForm_ = form;
    if (count_ > 0)
        emit dataChanged(index(0, kCaptionColumn), index(count_ - 1, kCaptionColumn),
                         {Qt::DisplayRole, Qt::ToolTipRole});
}

// Ranges beyond the cached count are ignored, so a stale range after the vector shrinks but before
// Reset does nothing.
void TransponderListModel::RefreshRows(int first, int last) {
    if (first < 0 || last >= count_ || first > last)
        return;
    emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
}

void TransponderListModel::RefreshRow(int row) {
    if (row < 0 || row >= count_)
        return;
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

int TransponderListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int TransponderListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// Rows are checked against the vector's real size rather than count_, so a row the view still
// holds after the vector shrank yields an empty value.
QVariant TransponderListModel::data(const QModelIndex& index, int role) const {
    const ReceiverVector& transponders = core_.Transponders();
    if (!index.isValid() || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= transponders.size())
        return {};
    const receiver_struct& t = transponders[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case kCaptionColumn:
        if (role == Qt::DisplayRole)
            return Ui::Latin1ToQString(TransponderCaptionForm(t, captionForm_));
        // A shortened caption gives its full words on hover.
        if (role == Qt::ToolTipRole && captionForm_ > 0)
            return Ui::Latin1ToQString(TransponderCaption(t));
        if (role == Qt::CheckStateRole)
            return static_cast<int>(t.selected ? Qt::Checked : Qt::Unchecked);
        if (role == Qt::DecorationRole)
            return Picture(StatusPicture(t.status));
        break;
    case kConstrainColumn:
        if (role == Qt::DisplayRole)
            return QStringLiteral(" ");
        if (role == Qt::DecorationRole && t.constrained)
            return Picture(2);
        break;
    case kFailuresColumn:
        // Only a failed transponder shows its reasons; every other row gets a blank.
        if (role == Qt::DisplayRole)
            return t.status == kRxFailed ? Ui::Latin1ToQString(FormatFailureReasons(t.failures))
                                         : QStringLiteral(" ");
        if (role == Qt::ToolTipRole && t.status == kRxFailed)
            return Ui::Latin1ToQString(FormatFailureReasons(t.failures));
        break;
    default:
        break;
    }
    return {};
}

// Only the caption column's check state can be set. Any state other than Unchecked, partially
// checked included, turns the compute flag on and marks the core modified.
bool TransponderListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    ReceiverVector& transponders = core_.Transponders();
    if (role != Qt::CheckStateRole || index.column() != kCaptionColumn || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= transponders.size())
        return false;
    // The worker keeps compute flags as the main thread leaves them.
    transponders[static_cast<std::size_t>(index.row())].selected =
        value.value<Qt::CheckState>() != Qt::Unchecked;
    core_.SetModified(true);
    // Repaints every column of the row, not just the check box.
    RefreshRow(index.row());
    return true;
}

QVariant TransponderListModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kCaptionColumn:
        return QStringLiteral("Transponders");
    case kConstrainColumn:
        return QStringLiteral("Constrain");
    case kFailuresColumn:
        return QStringLiteral("Failures");
    default:
        return {};
    }
}

// Only the caption column is checkable, and no cell is editable.
Qt::ItemFlags TransponderListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kCaptionColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// ---------------------------------------------------------------------------
// TTransponderList

TTransponderList::TTransponderList(TFBMainCore& core, QWidget* parent)
    : QTreeView(parent), core_(core), model_(new TransponderListModel(core, this)),
      popup_(new QMenu(this)) {
    setObjectName(QStringLiteral("TransponderList"));
    setModel(model_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    // Sorting is off, so clicking a header would do nothing.
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(true);
    // Any width: FitColumns keeps the Constrain column's least itself, and the Failures column
    // may shrink to the sliver that is left.
    header()->setMinimumSectionSize(1);

    // Starting widths only; FitColumns replaces them once a list has been measured.
    setColumnWidth(TransponderListModel::kCaptionColumn, 100);
    setColumnWidth(TransponderListModel::kConstrainColumn, kConstrainWidth);
    setTextElideMode(Qt::ElideMiddle);
    {
        // One width per failure reason, each measured as that reason alone, plus focus-frame
        // margins on both sides and 8 spare pixels. NoteFailures picks the widest of these for a
        // failed transponder.
        const QFontMetrics metrics(font());
        const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
        for (int bit = 0; bit < kFailureReasonCount; ++bit)
            reasonWidths_[static_cast<std::size_t>(bit)] =
                metrics.horizontalAdvance(
                    Ui::Latin1ToQString(FormatFailureReasons(FailureBit(bit)))) +
                margin;
    }

    SelectAllItem = popup_->addAction(QStringLiteral("Select All"), this, [this] { selectAll(); });
    SelectSolvedItem =
        popup_->addAction(QStringLiteral("Select Solved"), this, [this] { SelectSolved(true); });
    SelectFailuresItem =
        popup_->addAction(QStringLiteral("Select Failures"), this, [this] { SelectSolved(false); });
    InvertSelectionItem =
        popup_->addAction(QStringLiteral("Invert Selection"), this, [this] { InvertSelection(); });
    popup_->addSeparator();
    DoNotComputeItem = popup_->addAction(QStringLiteral("Do Not Compute"), this,
                                         [this] { SetComputeFlagOfSelection(false); });
    ComputeItem = popup_->addAction(QStringLiteral("Compute"), this,
                                    [this] { SetComputeFlagOfSelection(true); });
    popup_->addSeparator();
    MarkSolvedItem = popup_->addAction(QStringLiteral("Mark as Solved"), this,
                                       [this] { SetStatusOfSelection(kRxSolved); });
    MarkFailedItem = popup_->addAction(QStringLiteral("Mark as Failed"), this,
                                       [this] { SetStatusOfSelection(kRxFailed); });
    popup_->addSeparator();
    ConstrainItem = popup_->addAction(QStringLiteral("Constrain"), this,
                                      [this] { SetConstrainedOfSelection(true); });
    UnconstrainItem = popup_->addAction(QStringLiteral("Unconstrain"), this,
                                        [this] { SetConstrainedOfSelection(false); });
    popup_->addSeparator();
    ListObservationsItem = popup_->addAction(QStringLiteral("List Observations"), this,
                                             [this] { ListObservations(); });
    // Items are enabled just before the menu opens, so they reflect the core's state at that
    // moment.
    connect(popup_, &QMenu::aboutToShow, this, &TTransponderList::UpdatePopupItems);
}

// -1 when there is no current row.
int TTransponderList::ItemIndex() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Selection ranges may overlap or arrive out of order. Sorting and dropping duplicates gives
// distinct rows in ascending order: ranges 5–6 and 2–5 give 2, 3, 4, 5, 6.
std::vector<int32_t> TTransponderList::SelectedRows() const {
    std::vector<int32_t> rows;
    if (!selectionModel())
        return rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Takes the widest reason among the transponder's set bits. It raises failuresRoom_ and returns
// true only when that is more than the current room, so the caller knows to refit. Non-failed
// transponders return false, and the room never shrinks here.
bool TTransponderList::NoteFailures(const receiver_struct& t) {
    if (t.status != kRxFailed)
        return false;
    int widest = 0;
    for (int bit = 0; bit < kFailureReasonCount; ++bit)
        if ((t.failures & FailureBit(bit)) != 0)
            widest = std::max(widest, reasonWidths_[static_cast<std::size_t>(bit)]);
    if (widest <= failuresRoom_)
        return false;
    failuresRoom_ = widest;
    return true;
}

void TTransponderList::RefreshTransponderList() {
    const ReceiverVector& transponders = core_.Transponders();
    // Reset to the least before noting every transponder again, so the Failures room can shrink
    // once the failures that needed it are gone.
    failuresRoom_ = kFailuresLeast;
    for (const receiver_struct& t : transponders)
        NoteFailures(t);
    if (!transponders.empty()) {
        // The longest caption in characters is the widest but for a few
        // pixels; measure the longest few to be exact without measuring all.
        // The forms differ only in their words, so the same few are the
        // widest in every form.
        const QFontMetrics metrics(font());
        std::size_t longest = 0;
        std::vector<const receiver_struct*> widest;
        for (const receiver_struct& t : transponders) {
            const std::size_t size = TransponderCaption(t).size();
            // Only captions within 2 characters of the longest so far are kept. With a longest of
            // 30, a 28-character caption is kept and a 27-character one is skipped. A new longest
            // drops earlier entries that now fall more than 2 short.
            if (size + 2 < longest)
                continue;
            if (size > longest) {
                longest = size;
                std::erase_if(widest, [&](const receiver_struct* w) {
                    return TransponderCaption(*w).size() + 2 < longest;
                });
            }
            // No more than 64 candidates are measured; once the list is full, further captions are
            // not added.
            if (widest.size() < 64)
                widest.push_back(&t);
        }
        // What a row needs beside its text (check box, picture, margins), as
        // the view's own delegate measures it.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::HasCheckIndicator |
                           QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        option.checkState = Qt::Checked;
        option.icon = TransponderListModel::Picture(1);
        option.text = QStringLiteral("x");
        const int beside =
            style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width() -
            metrics.horizontalAdvance(option.text);
        // One width per caption form; form 0 gives the widest need and the last form the least.
        formWidths_.assign(kTransponderCaptionForms, 0);
        for (int form = 0; form < kTransponderCaptionForms; ++form) {
            int& need = formWidths_[static_cast<std::size_t>(form)];
            for (const receiver_struct* t : widest)
                need = std::max(need, metrics.horizontalAdvance(
                                          Ui::Latin1ToQString(TransponderCaptionForm(*t, form))));
            // A few pixels to spare: a caption that only just fits is elided
            // by some styles.
            need += beside + 8;
        }
        captionWidth_ = formWidths_.front();
        captionLeast_ = formWidths_.back();
        // Only a non-empty list is measured and refitted; an empty one keeps the previous widths.
        FitColumns();
    }
    // A model reset loses the current row, so it is restored afterwards with NoUpdate, which makes
    // the row current without selecting it. programmatic_ keeps this from counting as a click.
    const int current = ItemIndex();
    programmatic_ = true;
    model_->Reset();
    if (current >= 0 && current < model_->rowCount())
        selectionModel()->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
    programmatic_ = false;
    viewport()->update();
}

void TTransponderList::FitColumns() {
    // The caption column takes what its widest caption needs. On a narrow
    // list the Constrain column (a picture under a header that may be cut)
    // gives way first, so that a whole caption and a whole failure reason
    // stay in sight; only then do captions take a shorter form (shorter
    // words, both numbers whole), and the column never gets narrower than
    // the shortest form needs. The Failures column takes the rest.
    const int width = viewport()->width();
    // Constrain gets the width left after the caption's need and the Failures room, clamped to its
    // bounds. With width 400, a caption need of 250 and a room of 80, 70 is left before clamping.
    const int constrain =
        std::clamp(width - captionWidth_ - failuresRoom_, kConstrainLeast, kConstrainWidth);
    setColumnWidth(TransponderListModel::kConstrainColumn, constrain);
    const int room = width - constrain - failuresRoom_;
    // The caption gets its need, capped by the room left, but never less than the larger of 100
    // and the shortest form's need, and never more than 400 unless that floor is higher. With a
    // need of 250, a room of 200 and a floor of 120 it gets 200; with a room of 90 it gets 120,
    // and Failures gets less than its room.
    const int least = std::max(100, captionLeast_);
    const int caption = std::clamp(std::min(captionWidth_, room), least, std::max(least, 400));
    setColumnWidth(TransponderListModel::kCaptionColumn, caption);
    // The Failures column takes exactly the room left (a stretched last section keeps at least
    // the size it was last given): so it ends at the list's edge, and a reason too long for
    // it is elided with a sign, never cut by the edge.
    setColumnWidth(TransponderListModel::kFailuresColumn, std::max(1, width - constrain - caption));
    // The form is chosen for the width the caption actually got; before any list has been measured
    // there are no widths to choose from.
    if (!formWidths_.empty())
        model_->SetCaptionForm(FittingCaptionForm(formWidths_, caption));
}

void TTransponderList::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // Refitted on every resize, because every column width depends on the viewport width.
    FitColumns();
}

void TTransponderList::RefreshTransponderItem(int index) {
    if (index < 0 || index >= model_->rowCount())
        return;
    // Refits only when this transponder's failure reasons need more room than the column has.
    if (NoteFailures(core_.Transponders()[static_cast<std::size_t>(index)]))
        FitColumns();
    model_->RefreshRow(index);
    // Adds this row to the selection and makes it current, without clearing the rows already
    // selected.
    SelectTransponder(index);
}

void TTransponderList::RefreshTransponderRows(int first, int last) {
    // The range is clamped to the existing rows, so callers may pass a range that runs past either
    // end.
    first = std::max(first, 0);
    last = std::min(last, model_->rowCount() - 1);
    if (first <= last)
        model_->RefreshRows(first, last);
}

void TTransponderList::SelectTransponder(int index) {
    if (index < 0 || index >= model_->rowCount())
        return;
    programmatic_ = true;
    const QModelIndex row = model_->index(index, 0);
    // Select with Rows adds the whole row to the selection. programmatic_ keeps the resulting
    // currentChanged from calling TransponderListClick.
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    scrollTo(row);
    programmatic_ = false;
}

void TTransponderList::SelectNextTransponder(int index) {
    programmatic_ = true;
    // Clearing first leaves only the new row selected; the clear is also marked as the code's own.
    selectionModel()->clearSelection();
    programmatic_ = false;
    SelectTransponder(index);
}

void TTransponderList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // Only current-row changes made by the user reach TransponderListClick.
    if (!programmatic_ && current.isValid())
        TransponderListClick();
}

void TTransponderList::TransponderListClick() {
    const bool networkOpen = plots_ && plots_->NetworkPlotOpen();
    // The core decides what a click does; a negative index means nothing happens. The network plot
    // is redrawn only when plots_ is set.
    const ListClickOutcome outcome = core_.TransponderListClick(ItemIndex(), networkOpen);
    if (outcome.index < 0)
        return;
    if (outcome.showResults)
        emit ShowResultsRequested(outcome.index);
    if (outcome.redrawNetwork && plots_) {
        plots_->SetSingleTransponder(true);
        plots_->RedrawNetworkPlot();
    }
}

void TTransponderList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit EscapePressed();
        event->accept();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_A) {
            selectAll();
            event->accept();
            return;
        }
        // Ctrl+C sets every compute flag in the core rather than copying, so the whole viewport is
        // repainted and Changed is emitted.
        if (event->key() == Qt::Key_C) {
            core_.SetAllComputeFlags();
            viewport()->update();
            emit Changed();
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

// Any cell of the row is mapped to its caption cell, and the style option is built as the delegate
// would build it, so the style reports the real check box position. On a miss over a valid row,
// index still holds the caption cell.
bool TTransponderList::OnCheckBox(const QPoint& position, QModelIndex& index) const {
    index = indexAt(position);
    if (!index.isValid())
        return false;
    index = model_->index(index.row(), TransponderListModel::kCaptionColumn);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.features |= QStyleOptionViewItem::HasDecoration;
    option.decorationSize = iconSize().isValid() ? iconSize() : QSize(kPictureSize, kPictureSize);
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    // The whole height of the row and a little margin count as the box.
    const QRect target(option.rect.left(), option.rect.top(), box.right() - option.rect.left() + 3,
                       option.rect.height());
    return target.contains(position);
}

void TTransponderList::mousePressEvent(QMouseEvent* event) {
    QModelIndex index;
    // The current check state is read and inverted. checkPressed_ makes the matching release be
    // swallowed, so the base view never changes the selection or current row for this click.
    if (event->button() == Qt::LeftButton && OnCheckBox(event->position().toPoint(), index)) {
        // The check box toggles the compute flag and leaves the selection alone.
        const bool checked =
            model_->data(index, Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        model_->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        checkPressed_ = true;
        emit Changed();
        event->accept();
        return;
    }
    checkPressed_ = false;
    QTreeView::mousePressEvent(event);
}

void TTransponderList::mouseReleaseEvent(QMouseEvent* event) {
    if (checkPressed_) {
        checkPressed_ = false;
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TTransponderList::mouseDoubleClickEvent(QMouseEvent* event) {
    QModelIndex index;
    // A double click on the box counts as one more toggle instead of the base view's double-click
    // handling.
    if (OnCheckBox(event->position().toPoint(), index)) {
        mousePressEvent(event); // a quick second click toggles again
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void TTransponderList::contextMenuEvent(QContextMenuEvent* event) {
    popup_->popup(event->globalPos());
    event->accept();
}

// With a worker, edits are allowed only while it waits; without one, only when the core is idle.
bool TTransponderList::EditCommandsEnabled() const {
    if (const TCompute* worker = core_.Worker())
        return worker->IsWaiting();
    return core_.Idle(); // not while inputs are read
}

void TTransponderList::UpdatePopupItems() {
    const bool edit = EditCommandsEnabled();
    // reading means busy without a worker. Only then are the selection and compute-flag items
    // disabled, while status, constrain and listing items follow EditCommandsEnabled.
    const bool reading = !core_.Idle() && !core_.Worker();
    for (QAction* a : {SelectAllItem, SelectSolvedItem, SelectFailuresItem, InvertSelectionItem,
                       DoNotComputeItem, ComputeItem})
        a->setEnabled(!reading);
    for (QAction* a :
         {MarkSolvedItem, MarkFailedItem, ConstrainItem, UnconstrainItem, ListObservationsItem})
        a->setEnabled(edit);
}

bool TTransponderList::RunWhileWaiting(const std::function<void()>& change) {
    if (!core_.Idle() && !core_.Worker())
        return false; // the inputs are being read
    // Otherwise the result is whatever core_.WhenRunAllows reports for the change.
    return core_.WhenRunAllows(change);
}

// Repaints each given row and then tells listeners that something changed.
void TTransponderList::RowsChanged(const std::vector<int32_t>& rows) {
    for (int32_t r : rows)
        model_->RefreshRow(r);
    emit Changed();
}

void TTransponderList::SelectSolved(bool solved) {
    const std::vector<int32_t> rows = RowsBySolved(core_.Transponders(), solved);
    QItemSelection selection;
    // Consecutive rows are merged into one range each: rows 2, 3, 4, 7 give ranges 2–4 and 7–7.
    // ClearAndSelect replaces the old selection, and no rows clears it.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(model_->index(rows[i], 0),
                         model_->index(rows[j], TransponderListModel::kColumnCount - 1));
        i = j + 1;
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    viewport()->update();
}

void TTransponderList::InvertSelection() {
    const int n = model_->rowCount();
    if (n == 0)
        return;
    // Toggling a range over the whole table flips every row's selected state.
    QItemSelection all(model_->index(0, 0),
                       model_->index(n - 1, TransponderListModel::kColumnCount - 1));
    selectionModel()->select(all, QItemSelectionModel::Toggle);
}

void TTransponderList::SetComputeFlagOfSelection(bool compute) {
    const std::vector<int32_t> rows = SelectedRows();
    // Runs directly, not through RunWhileWaiting. The core is marked modified only when
    // SetComputeFlags reports a change, but the rows are repainted either way.
    if (SetComputeFlags(core_.Transponders(), rows, compute))
        core_.SetModified(true);
    RowsChanged(rows);
}

bool TTransponderList::SetStatusOfSelection(int32_t status) {
    const std::vector<int32_t> rows = SelectedRows();
    // Rows are taken before the change runs; they are repainted and the result is true only when
    // the change actually ran.
    const bool ran = RunWhileWaiting([&] {
        if (SetTransponderStatus(core_.Transponders(), rows, status))
            core_.SetModified(true);
    });
    if (ran)
        RowsChanged(rows);
    return ran;
}

bool TTransponderList::SetConstrainedOfSelection(bool constrained) {
    const std::vector<int32_t> rows = SelectedRows();
    const bool ran = RunWhileWaiting([&] {
        // Marked modified even when no transponder's constraint changed.
        SetConstrained(core_.Transponders(), rows, constrained);
        core_.SetModified(true);
    });
    if (ran)
        RowsChanged(rows);
    return ran;
}

TLogView* TTransponderList::ListObservations() {
    const std::vector<int32_t> rows = SelectedRows();
    // The count is taken first. Above kListingQuestionLimit the user must confirm, and any answer
    // but yes returns nullptr without building the listing.
    const int64_t n = ObservationsToList(core_.Transponders(), rows);
    if (n > kListingQuestionLimit && WarningBox(ListingQuestion(n), Ui::mbYesNo) != Ui::idYes)
        return nullptr;
    ObservationListing listing;
    const bool ran = RunWhileWaiting([&] {
        // The listing is built under an hourglass cursor and only while RunWhileWaiting allows; if
        // it does not, nullptr is returned.
        Ui::CursorGuard hourglass(Ui::Cursor::HourGlass);
        listing = ::ListObservations(core_.Observations(), core_.Sources(), core_.Transponders(),
                                     rows, core_.PositionsInData());
    });
    if (!ran)
        return nullptr;
    auto* view = new TLogView(window(), JoinPath(core_.Parms().Output_Folder, ""), true);
    // The view is deleted when closed, so the returned pointer is valid only while the window
    // stays open.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(QStringLiteral("Observations for selected transponders"));
    view->AddLines(std::move(listing.lines));
    view->ScrollToStart();
    const QFontMetrics metrics(view->Memo->font());
    // The width fits the listing's width line plus 40 spare pixels, the memo's vertical scroll
    // bar, its frame on both sides and 16 more. The height is left as it is.
    const int width = metrics.horizontalAdvance(Ui::Latin1ToQString(listing.widthLine)) + 40 +
                      view->Memo->verticalScrollBar()->sizeHint().width() +
                      2 * view->Memo->frameWidth() + 16;
    view->resize(width, view->height());
    view->show();
    return view;
}
