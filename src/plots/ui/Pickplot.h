#pragma once
// The pick plot window: pick time against horizontal pick distance of every
// pick that took part in the adjustments, coloured by status, with zoom,
// read-outs, hover hints, a click that selects a pick's transponder, and the
// saved picture, preview and printed page. The drawing is decided by
// PickPlotModel and painted by PaintPickPlot.
#include "input/Fbfiles.h"
#include "plots/Pickplotmodel.h"
#include "plots/ui/Plotoutputs.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PickPlotObserver;
class QAction;
class QLabel;
class QPainter;
class QPrinter;
class TPreview;
class QScrollArea;
class QTimer;
class QToolButton;
struct window_placement_struct;

class TPickPlot : public QMainWindow {
    Q_OBJECT
public:
    // Design size of the client area.
    static constexpr int kDesignWidth = 433;
    static constexpr int kDesignHeight = 302;

    TPickPlot(QWidget* owner, PickPlotObserver* observer, window_placement_struct* placement,
              const SourceVector* sources, const ReceiverVector* transponders,
              ObservationVector* observations);
    ~TPickPlot() override;

    // Draws the whole window; with rebuild the picture first takes its size
    // (or a preview or print page is set up).
    void DrawPlot(bool rebuild);
    // -1: every pick; else the pick of that observation alone (an index out of
    // range does nothing), or the whole plot when it lies outside the ranges.
    void DrawPicks(int32_t index);
    // A run's redraw: done now, or once after a modal dialog, preview or print
    // under way has ended. It adds the marks of the transponders published
    // since the last drawing; the whole plot is drawn only when the ranges
    // or a drawn mark changed, and for a large survey (from
    // settle_after_reading_from picks) not before the run waits or ends.
    void LiveRedraw();
    // A run published this transponder (shown at the next live redraw).
    void TransponderPublished(int32_t index);
    // The run waits or has ended: the whole plot is drawn, beside the
    // window's thread, when marks were added since the last whole drawing or
    // the ranges changed, so that the picture is the one a whole drawing of
    // the records makes.
    void SettleRun();
    // A whole drawing is made beside the window's thread, the previous
    // picture (or, before the first, the background and "drawing...")
    // showing meanwhile.
    // (So is a run's follow that goes on after the run's wait or end.)
    bool Settling() const { return settle_ != nullptr || settleFollowing_; }
    // A run starts or goes on: a whole drawing under way is dropped (the
    // survey changes under it), and the run's next settle draws whole.
    void RunResumes();
    // While inputs are read the window is disabled and draws nothing from the
    // records; afterwards the picks are listed again and drawn: from
    // settle_after_reading_from observations on beside the window's thread
    // (and so is the first picture of a shown window), so that a large
    // survey's listing and drawing do not hold the window.
    void SetReading(bool reading);
    std::size_t settle_after_reading_from = 200000;
    // A frame's share of a run's follow (ms): what is left waits for the
    // next turn of the event loop (0: a few transponders a turn).
    qint64 follow_budget = 20;

    // The open project's file (empty: none); a PDF page goes beside it.
    std::function<std::string()> project_path;

    PickPlotModel& Model() { return model_; }
    const QImage& Picture() const { return bitmap_; }
    // The preview's page image: the printer page's proportions, the plot
    // keeping the last screen picture's, drawn as the printed page is
    // (waiting for it; null while a print or preview is under way).
    QImage RenderPreviewPage();
    // Print > Preview's page, built as StartPrint builds the printed one,
    // into last_preview_page_; done(built) then runs. False when none began.
    bool StartPreview(std::function<void(bool built)> done = {});
    // Prints one page (a PDF through the safe writer when no printer is set
    // up), waiting for it; false when nothing was printed.
    bool PrintOn(QPrinter& printer);
    // Print > Print's page, drawn without holding the window: the marks are
    // gathered a share at a time on the window's thread, the page is drawn
    // on a thread of its own, the status bar tells how far it is, and the
    // page is written at the end; done(printed) then runs. False when no
    // print began (one is under way, or nothing to print).
    bool StartPrint(QPrinter& printer, std::function<void(bool printed)> done = {});
    bool PrintUnderWay() const { return print_ != nullptr; }
    // The page print under way (Pickplotprint.h).
    struct PrintJob;
    QPrinter& Printer() { return *printer_; }
    // The last preview page shown, and the preview while it is open.
    QImage last_preview_page_;
    QPointer<TPreview> preview;
    // Writes the screen picture as a bitmap; false (after the file-error box)
    // when it cannot be written.
    bool SavePicture(const std::string& path);

    // The controls, as the tests and the host reach them.
    QAction* ZoomOriginalBtn = nullptr;
    QAction* ZoomFixedBtn = nullptr;
    QAction* GoodBtn = nullptr;
    QAction* BadBtn = nullptr;
    QAction* SavePreview = nullptr;
    QAction* Save = nullptr;
    QAction* PrintPreview = nullptr;
    QAction* Print = nullptr;
    QAction* PrinterSetup = nullptr;
    QAction* FileExit = nullptr;
    QScrollArea* ImageBase = nullptr;
    QWidget* Image = nullptr;
    QLabel* Panels[4] = {};
    QLabel* HintWindow = nullptr;

    // Mouse on the picture, in picture pixels (the widget's events call these).
    void ImageMouseDown(Qt::MouseButton button, QPoint p);
    void ImageMouseMove(QPoint p);
    void ImageMouseUp(QPoint p);

    void ZoomOriginalBtnClick();
    void GoodBtnClick();
    void PreviewClick(bool paperStyle);
    void SaveClick();
    void PrintPreviewClick();
    void PrintClick();
    void PrinterSetupClick();

    // The title a page carries; asked for by the output commands.
    std::string title;
    bool paper_style = false;
    // Overlays drawn over the picture in place of XOR drawing.
    bool zoom_band = false, measuring = false, hint_showing = false;
    QPoint drag_start, drag_end;
    std::vector<int32_t> hits;

    // Hides the hover hint: the mouse left the picture, the window lost the
    // focus or a dialog opened over it.
    void HideHint();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class PickImageWidget;
    void PaintOverlay(QPainter& painter) const;
    void ShowHint(const PickHint& hint, QPoint cursorOnScreen);
    bool Busy() const;
    void RedrawWhenFree();
    // followed: the run's followed picks alone (PickFollow::Redraw).
    void DrawPicture(bool rebuild, bool followed);
    // Follows the published transponders (for at most budget ms, -1: all),
    // stamping their new marks; those not followed stay published.
    PickFollow FollowPublished(qint64 budget, bool& stamped);
    struct SettleDrawing;
    // list: the picks are listed again first (the picture shows
    // "drawing..." until the drawing is done).
    void StartSettle(bool list);
    static void RunSettle(SettleDrawing& s);
    void FinishSettle(unsigned generation);
    // The whole plot: at once, or for a large survey (outside a reading)
    // beside the window's thread.
    void DrawWhole(bool rebuild);
    void DropSettle();
    // The pick list of the survey as it stands, made now when no drawing
    // beside the window's thread made it.
    void EnsureListed();
    // The view's size from the window; a new picture of it when rebuilding
    // (or when there is none yet).
    void SizePicture(bool rebuild);
    // The picture without records: the background and "drawing..." on it.
    void DrawPlaceholder(bool rebuild);
    // A page job holding the window busy under the hourglass; none while
    // another page is under way.
    std::unique_ptr<PrintJob> NewPageJob();
    bool BeginPrint(QPrinter& printer);
    bool BeginPreview();
    void SetUpPage(std::unique_ptr<PrintJob> job, const PageSizes& sizes, int32_t pixelsPerInch);
    PreviewPage PreviewPageOfScreen() const;
    void RunPageJob(std::function<void(bool)> done);
    void ShowPageProgress(int percent);
    void LayOutPrintedPage();
    bool GatherPrintMarks(qint64 budgetMs);
    void DrawPrintedPage();
    // The page begun, gathered and drawn on this thread, then ended.
    bool FinishPageNow();
    void PrintStep();
    bool EndPrint(bool cancelled);
    void CancelPrint();
    void PrintSeesReading();

    PickPlotObserver* observer_;
    window_placement_struct* placement_;
    std::unique_ptr<QPrinter> printer_;
    const SourceVector* sources_;
    const ReceiverVector* transponders_;
    ObservationVector* observations_;
    PickPlotModel model_;
    QImage bitmap_;
    int view_width_ = 0, view_height_ = 0;
    bool resize_handler_ = false;
    bool reading_ = false;
    PlotBusy busy_;
    int last_plot_width_ = 0, last_plot_height_ = 0;
    bool pending_redraw_ = false;
    bool closed_ = false;
    // Following a run: the transponders published since the last live
    // redraw, and whether the picture changed since the last whole drawing
    // (marks added, or a whole drawing put off).
    static constexpr qint64 kWholeDrawingInterval = 1000; // ms
    static constexpr std::size_t kFollowChunk = 8;        // transponders
    bool followed_ = false;
    QElapsedTimer lastWhole_;
    std::vector<int32_t> published_;
    std::vector<PickMark> added_;
    // The whole drawing beside the window's thread; it looks for being
    // dropped after each slice of picks.
    static constexpr std::size_t kSettleSlice = 1 << 16;
    std::unique_ptr<SettleDrawing> settle_;
    // SettleRun follows what is left of the published transponders at the
    // next turn of the event loop.
    bool settleFollowing_ = false;
    unsigned settleGeneration_ = 0;
    // The model's pick list is of the survey as it stands.
    bool listed_ = true;
    // A large survey's picture waits for the whole drawing at the run's
    // wait or end: the run's marks are not stamped over it meanwhile.
    bool frozen_ = false;
    // The picture shows "drawing..." until the drawing beside the window's
    // thread takes its place: the read-outs and hits wait for it.
    bool preparing_ = false;
    std::unique_ptr<PrintJob> print_;
    QTimer* printTimer_ = nullptr;
};
