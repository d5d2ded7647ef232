#pragma once
// The transponder list of the "Compute Options" page: one row per transponder,
// read from the survey whenever a row is painted, with the compute flag as
// its check box, a solved picture, a constrained picture and the failure
// reasons; and its commands (keys, check boxes, pop-up menu, the observation
// listing).
//
// The list keeps only a row count; rows past the survey's transponders show
// nothing. During a run the worker writes the records it paints; the commands
// that change records run only with no run or while the worker waits, through
// TCompute::WhileWaiting.
#include "engine/Computeparms.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QTreeView>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class MainWindowPlots;
struct receiver_struct;
class QAction;
class QMenu;
class TFBMainCore;

class TransponderListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kCaptionColumn = 0, kConstrainColumn = 1, kFailuresColumn = 2, kColumnCount };

    explicit TransponderListModel(TFBMainCore& core, QObject* parent = nullptr);

    // The row count becomes the transponder count; every row is read anew.
    void Reset();
    // One row's cells are read anew (when the row exists).
    void RefreshRow(int row);
    // Which form of the captions the rows show (TransponderCaptionForm); a
    // change repaints the caption column.
    void SetCaptionForm(int form);
    int CaptionForm() const { return captionForm_; }
    void RefreshRows(int first, int last);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The pictures, drawn in code: 0 not computed, 1 solved, 2 constrained,
    // 3 failed.
    static QIcon Picture(int number);
    // The picture of a transponder status.
    static int StatusPicture(int32_t status);

private:
    TFBMainCore& core_;
    int count_ = 0;
    int captionForm_ = 0;
};

class TTransponderList : public QTreeView {
    Q_OBJECT
public:
    explicit TTransponderList(TFBMainCore& core, QWidget* parent = nullptr);

    TransponderListModel* Model() const { return model_; }

    void SetPlots(MainWindowPlots* plots) { plots_ = plots; }

    // Column widths, row count and a repaint.
    void RefreshTransponderList();
    // A computed transponder: its row is read anew, made current and scrolled into view.
    // Refreshes rows first..last (a run's items since its last showing).
    void RefreshTransponderRows(int first, int last);
    void RefreshTransponderItem(int index);
    // Makes the row current (selecting it) and scrolls it into view, without the click's effects.
    void SelectTransponder(int index);
    // The worker moves on: the selection is cleared, then SelectTransponder.
    void SelectNextTransponder(int index);
    // The current row, or -1.
    int ItemIndex() const;
    // The selected rows, ascending.
    std::vector<int32_t> SelectedRows() const;

    // What the current-row change does: the core's click, then the results
    // and the network plot.
    void TransponderListClick();

    // The pop-up menu's commands.
    void SelectSolved(bool solved);
    void InvertSelection();
    void SetComputeFlagOfSelection(bool compute);
    // Mark as Solved / Failed, Constrain / Unconstrain. False when the worker
    // is busy (nothing changed).
    bool SetStatusOfSelection(int32_t status);
    bool SetConstrainedOfSelection(bool constrained);
    // "List Observations": the listing window, or null when the user declined
    // or the worker is busy.
    class TLogView* ListObservations();
    // Whether the commands that change records may run now.
    bool EditCommandsEnabled() const;

    QMenu* PopupMenu() const { return popup_; }
    QAction *SelectAllItem, *SelectSolvedItem, *SelectFailuresItem, *InvertSelectionItem,
        *DoNotComputeItem, *ComputeItem, *MarkSolvedItem, *MarkFailedItem, *ConstrainItem,
        *UnconstrainItem, *ListObservationsItem;

signals:
    // The transponder's results are to be shown (TFBMain::ShowTransponderResults).
    void ShowResultsRequested(int index);
    // Records, flags or the project's modified state changed.
    void Changed();
    // Esc in the list (the owner asks whether to stop reading).
    void EscapePressed();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The least width the Failures column keeps beside the other two: 100
    // pixels, or, while a transponder has failed, its widest reason whole
    // (the Constrain column and the captions give way first).
    static constexpr int kFailuresLeast = 100;
    int failuresRoom_ = kFailuresLeast;
    std::array<int, kFailureReasonCount> reasonWidths_{};
    // Widens the room for t's failure reasons; true when it grew.
    bool NoteFailures(const receiver_struct& t);
    // The Constrain column's width, and its least: its picture and margins.
    static constexpr int kConstrainWidth = 60;
    static constexpr int kConstrainLeast = 28;
    // Column widths from the captions and the list's width.
    void FitColumns();
    bool OnCheckBox(const QPoint& position, QModelIndex& index) const;
    void UpdatePopupItems();
    // Runs change now (no run) or inside the waiting worker (the core's
    // WhenRunAllows); false while the inputs are read or the worker computes.
    bool RunWhileWaiting(const std::function<void()>& change);
    void RowsChanged(const std::vector<int32_t>& rows);

    TFBMainCore& core_;
    TransponderListModel* model_;
    QMenu* popup_;
    MainWindowPlots* plots_ = nullptr;
    bool programmatic_ = false; // a current-row change from code, not the user
    bool checkPressed_ = false;
    // The column width each caption form needs (longest form first): its
    // widest caption with the check box, picture and margins.
    std::vector<int> formWidths_;
    int captionWidth_ = 100; // what the widest caption needs in full
    int captionLeast_ = 100; // what the widest caption needs in its shortest form
};
