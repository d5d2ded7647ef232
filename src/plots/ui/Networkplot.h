#pragma once
// The network plot window: the survey's plan view with its tool bar, legend,
// menu, status bar and hints. The model (plots/Networkplot.h) decides what
// is drawn and what a command does; this window wires the controls, keeps
// the screen picture and paints overlays (zoom band, measuring line) over
// it, so a redraw leaves no traces.
#include "plots/Networkplot.h"
#include "plots/Plotpage.h"
#include "plots/ui/Plotoutputs.h"
#include "plots/ui/Plotpainter.h"

#include <QImage>
#include <QPointer>
#include <QPrinter>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class PickPlotObserver;
class QAction;
class QGridLayout;
class QElapsedTimer;
class QLabel;
class QMenuBar;
class QPainter;
class QVBoxLayout;
class QTimer;
class QToolButton;
class TPreview;
class TNetworkPlotCanvas;

class TNetworkPlot : public QWidget {
    Q_OBJECT
public:
    // placement: the main window's record for this window; smaSize: its three
    // class limits (metres), written back when the user changes one;
    // currentTransponder: the main window's current transponder index.
    TNetworkPlot(QWidget* owner, window_placement_struct* placement, SourceVector* sources,
                 ReceiverVector* transponders, ObservationVector* observations);
    ~TNetworkPlot() override;

    // Set by the creator before the window is first shown or drawn.
    PickPlotObserver* observer = nullptr;
    int32_t* sma_size = nullptr;
    std::function<int32_t()> current_transponder;
    // The open project's file (empty: none); a PDF page goes beside it.
    std::function<std::string()> project_path;
    // Called once when the window closes.
    std::function<void()> on_closed;

    // Draws the whole window; rebuild also sizes the screen picture (or sets
    // up a preview page). A call while the window is drawing, printing or
    // showing a dialog is kept and done once afterwards.
    void DrawPlot(bool rebuild);
    // The legend's limits from the main window's settings.
    void SetSmaSizes(const int32_t sizes[3]);
    void SetSingleTransponder(bool on);
    void ZoomExtentsClick();
    // While inputs are read the window is disabled and draws nothing from
    // the records.
    void SetReading(bool reading);
    bool Busy() const { return busy_.Active(); }
    // A large survey's picture is drawn on a helper thread meanwhile.
    bool DrawingAside() const { return drawingAside_; }
    // From this many observations a picture is drawn on a helper thread,
    // the window's events (not clicks or keys) running meanwhile.
    std::size_t draw_aside_from = 200000;

    NetworkPlotModel& Model() { return model_; }
    const QImage& Picture() const { return picture_; }
    // Builds the page image and shows it in the modal preview (the title as
    // it stands).
    void ShowPreview();
    // Paper style on the screen picture (Save > Preview) with this title.
    void SetPaperStyle(bool on, const std::string& title);
    // Draws a page image at the preview's size and resolution; a null image
    // when a close came while it was drawn beside the window's events (the
    // window then closes from the event loop).
    QImage RenderPreviewPage();
    // Prints one page on printer (a PDF printer writes through the safe
    // writer). False when nothing was printed.
    bool PrintOn(QPrinter& printer);
    // Writes the screen picture as a Windows bitmap. False on failure (told).
    bool SavePicture(const std::string& path);
    QPrinter& Printer() { return *printer_; }

    // Controls, named as the users and the tests know them.
    QToolButton *TrueScaleBtn, *PanBtn, *ZoomFixedBtn, *ZoomInBtn, *ZoomOutBtn, *ZoomExtentsBtn,
        *SingleRxBtn, *PlotLabelsBtn, *GoodBtn, *BadBtn, *EllipseBtn;
    QLabel *NumVisNodes, *NumGoodObs, *NumBadObs;
    QLabel* EllipseShape[4];
    QLabel* SMA[3];
    QAction *SavePreview, *Save, *PrintPreview, *Print, *PrinterSetup, *Monochrome, *ShowToolbar,
        *IncreaseSize, *DecreaseSize, *Exit;
    QLabel* StatusPanel[7];
    QWidget *ToolBar, *ButtonPanel, *CountsPanel, *LegendPanel, *StatusBar;
    TNetworkPlotCanvas* ImageBase;
    QLabel* HintWindow = nullptr;

    // Mouse on the picture (picture coordinates), as the canvas forwards it.
    void ImageMouseDown(Qt::MouseButton button, int x, int y, const QPoint& global);
    void ImageMouseMove(int x, int y, bool shift, const QPoint& global);
    void ImageMouseUp(int x, int y);

    // The preview window while it is open (tests).
    QPointer<TPreview> preview;
    int PreviewsOpened() const { return previewsOpened_; }

    // Hides the hover or click hint; the mouse left the picture, the window
    // lost the focus or a dialog opened over it.
    void HideHint();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TNetworkPlotCanvas;
    void BuildControls();
    void PlotBtnClick(QToolButton* sender);
    void PlotLabelsBtnClick();
    void LabelSizeClick(int step);
    void EllipseClick(int k);
    void SmaClick(int k);
    void ColourClick(TColor* colour);
    // The colour dialog from colour; true (colour set) when one was chosen.
    bool ChooseColour(TColor& colour);
    void ZoomTimerTick();
    void PreviewClick();
    void SavePreviewClick();
    void SaveClick();
    void PrintClick();
    void PrinterSetupClick();
    void UpdateCounts();
    void ShowHint(const HintRect& r, const std::string& text);
    NetworkSurface ScreenSurface() const;
    // One tool bar row where the buttons, counts and legend fit the window's
    // width, else two or three; true when that changed.
    bool ArrangeToolBar();
    // The status panels in as many rows as the window's width needs to show
    // each whole; true when that changed.
    bool ArrangeStatusBar();
    // Where the picture's top left corner stands in the visible box.
    QPoint PictureOrigin() const;
    void RunPendingRedraw();
    // Builds and paints the screen picture of surface s on a helper thread
    // into spare_, the window painting meanwhile, then shows it.
    void DrawAside(const NetworkSurface& s, const TextMeasure& measure, int32_t ppi);
    // Runs work on a helper thread, the window's events but clicks and keys
    // running here meanwhile.
    // tick runs on this thread after each turn of the events.
    void RunAside(const std::function<void()>& work, const std::function<void()>& tick = {});
    // Draws a preview or printed page of these sizes and resolution. With
    // progress, tells there how far the painting is once the page is built
    // (pageBuilt_), and stops when it is told to.
    void PaintPage(QPainter& painter, const PageSizes& sizes, int32_t ppi, bool printing,
                   PaintProgress* progress = nullptr);
    // "Preview... N%" over the status bar's panels while a preview's page is
    // drawn aside; a negative percent clears it.
    void ShowPreviewProgress(int percent);
    // previewProgress_ in percent.
    int PreviewPercent() const;

    NetworkPlotModel model_;
    window_placement_struct* placement_;
    std::unique_ptr<QPrinter> printer_;
    QImage picture_;
    QImage spare_; // the next picture of a large survey, while it is drawn
    DisplayList list_;
    QTimer* zoomTimer_;
    QGridLayout* toolRows_ = nullptr;
    int toolRowsMode_ = 1;
    QVBoxLayout* statusRows_ = nullptr;
    int statusWidths_[7] = {};
    int statusArrangement_ = -1; // the rows of the panels as last arranged
    std::unique_ptr<QElapsedTimer> zoomClock_;
    qint64 zoomDone_ = 0; // zoom steps done since the button went down
    double zoomStep_ = 60;
    ClickHintCycle hintCycle_;
    NetworkHits hits_;
    bool shown_ = false;
    bool previewing_ = false, printing_ = false, paperStyle_ = false;
    bool hintShowing_ = false, measuring_ = false, panning_ = false, zoomBand_ = false;
    QPoint dragStart_, dragEnd_;
    QPoint panOffset_; // how far the picture was dragged
    std::string title_;
    PlotBusy busy_;
    bool redrawPending_ = false;
    bool drawingAside_ = false;
    bool previewAside_ = false;
    // How far a preview's page drawn aside is (the drawing thread writes
    // it), and a close's word to stop painting it.
    PaintProgress previewProgress_;
    std::atomic<bool> pageBuilt_{false};
    QLabel* progressText_ = nullptr;
    int shownPercent_ = -1;
    bool rebuildPending_ = false;
    int previewsOpened_ = 0;
    int32_t lastPlotWidth_ = 0, lastPlotHeight_ = 0;
};

// The visible box: shows the middle third of the screen picture (the whole
// page in paper style) and the overlays, and hands the mouse to the plot in picture coordinates.
class TNetworkPlotCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TNetworkPlotCanvas(TNetworkPlot* plot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPoint ToPicture(const QPoint& p) const;
    TNetworkPlot* plot_;
};
