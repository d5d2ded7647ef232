#pragma once
// The time-series chart window: stacked plot rows with a tool bar, menus, the Y-label strip
// and the info panel with the Series and Scale boxes. A creator builds a set-up record and
// calls OpenChart; the window then lives on its own, owns the record's data and frees itself
// when closed. Several charts may be open at once; they share only the settings file.
//
// Only the rows on screen (at most 10) exist; paging, zooming and resizing build them anew,
// so memory and drawing do not grow with the number of plots. What the rows show is computed
// by the chart and row models (plots/); this window wires and paints.
#include "common/ui/Xform.h"
#include "plots/Chartnavigation.h"
#include "plots/Chartpage.h"
#include "plots/Multiplotparms.h"
#include "plots/Singleplotmodel.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QPrinter;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class MultiplotSeries;
class SinglePlot;
class TPlotLegend;
class TPlotListWindow;
class TPrintPlot;
struct PlotPaintStyle;

class TChart : public XForm {
    Q_OBJECT
public:
    explicit TChart(QWidget* owner);
    ~TChart() override;

    // Sets the chart up once from the record: checks it (a refused record shows a message and
    // gives false: the caller frees the window), reads the settings file, builds the model,
    // the Series box, the Colour menu and the ScaleBy items, and places the window.
    bool InitialiseChart(multiplot_parms_struct record);

    ChartModel& Model() { return model_; }
    const ChartModel& Model() const { return model_; }
    TColor Colour(int entry) const;
    bool VerticalCursor() const;
    bool HorizontalCursor() const;
    // The row of a plot on screen, or null.
    SinglePlot* Row(int plot) const;
    int RowsOnScreen() const { return model_.plots_per_screen; }

    // ---- Operations the rows and the commands share ----
    virtual void UpdateInfoPanel(int plot);
    virtual void GotoPlot(int plot);
    virtual void SetPlotsPerScreen(int count);
    virtual void PlotMouseMove(int plot, int x, int y);
    virtual void PlotMouseDown(int plot, Qt::MouseButton button, Qt::KeyboardModifiers keys, int x,
                               int y);
    virtual void PlotMouseUp(int plot, Qt::KeyboardModifiers keys, int x, int y);
    virtual void SeriesCheckClick(MultiplotSeries* box);
    // A row on screen for the plot at the given top.
    virtual SinglePlot* CreatePlotImage(int plot, int top);
    virtual void ShowDataTable();
    virtual void HandleChartKey(int key);
    virtual void RedrawPlots();
    virtual void DrawNominalLine(QPainter& painter, const SinglePlotModel& row);

    // The model of a plot for an overlay or for printing (never shown).
    std::unique_ptr<SinglePlotModel> CreatePlotModel(int plot, bool forPrint, bool isOverlay);
    // Draws the row of a plot completely (background, frame, axes, series, overlays).
    void DrawPlot(int plot);
    // A release over a row: the row becomes active; the middle button zooms it out.
    void PlotMouseRelease(int plot, Qt::MouseButton button, Qt::KeyboardModifiers keys, int x,
                          int y);

    // ---- Commands ----
    void UpBtnClick();
    void DownBtnClick();
    void PageUpBtnClick();
    void PageDownBtnClick();
    void ZoomInBtnClick();
    void ZoomOutBtnClick();
    void ZoomOriginalBtnClick();
    void ViewZoomFactorClick();
    void PlotZoomOutClick();
    void ZoomStep(int plot, int tag);
    // One wheel step over the chart (mouse at a position of the plot area's contents).
    void MouseWheel(bool up, Qt::KeyboardModifiers keys, Qt::MouseButtons buttons);
    void ZoomAboutCursor(ChartNavigation::WheelAction action);
    void ViewPlotsperScreenClick(int count);
    void ViewGridLinesClick();
    void ViewPlotNamesClick();
    void ViewListClick();
    void ROCDeltaBtnClick(QToolButton* sender);
    void NominalBtnClick();
    void SelectScaleClick();
    // All: every plot; otherwise the active plot.
    void ApplyScaleBtnClick(bool all);
    void ApplySeriesSelectedBtnClick(bool all);
    void SyncSeriesCheckBoxes(int plot);
    void Shot_TimeBtnClick();
    void ZoomWindowBtnClick();
    void ResetClick();
    void PlotPointsBtnClick();
    void TableClick() { ShowDataTable(); }
    void FormResize();

    // Colours, palettes, bitmaps and hotkeys.
    void ViewColourClick(int item);
    // A Colour menu item takes a colour (what the colour dialog's OK does).
    void ApplyColour(int item, TColor colour);
    void SavePaletteClick();
    void LoadPaletteClick();
    bool SavePalette(const std::string& path);
    bool LoadPalette(const std::string& path);
    void SaveBitmapBtnClick(bool wholeForm);
    bool SaveBitmap(const std::string& path, bool wholeForm);
    void HotkeysClick(int tag);

    // Comparison, overlays and the legend.
    void DeltaABBtnClick();
    void OverlayBtnClick();
    void OverlayKeyClick();
    void LabelClick(MultiplotSeries* box);
    TPlotLegend* Legend() const { return legend_; }
    TPlotListWindow* ListWindow() const { return list_window_; }
    void ListWindowClosed();
    void LegendClosed();

    // Printing.
    // The open project's file (empty or unset: none); a PDF written for want of a printer
    // is offered beside it.
    std::function<std::string()> project_path;
    enum class PrintKind { Current, Chosen };
    void FilePrintClick(PrintKind kind);
    void FilePrinterSetupClick();
    // Prints plots on a paged device (a printer or a PDF writer): one plot a cell, rows x
    // columns cells a page. False when nothing could be begun.
    bool PrintPlots(QPagedPaintDevice& device, const std::vector<int>& plots, int rows, int columns,
                    const std::string& pageTitle);
    // The same on any device; newPage starts the next page (false: it could not).
    bool PrintPlotPages(QPaintDevice& device, const std::function<bool()>& newPage,
                        const std::vector<int>& plots, int rows, int columns,
                        const std::string& pageTitle);

    // ---- Controls ----
    // The tool bar: its controls wrap into further rows where the window is too narrow for
    // one, so none is ever out of reach.
    QWidget* ToolBar;
    QToolButton *CloseBtn, *PrintBtn;
    QToolButton *ZoomInBtn, *ZoomOutBtn, *ZoomOriginalBtn, *ZoomWindowBtn;
    QToolButton *ZoomInYBtn, *ZoomOutYBtn, *ZoomInXBtn, *ZoomOutXBtn, *BitBtn1, *BitBtn2, *LeftBtn,
        *RightBtn;
    QToolButton *UpBtn, *DownBtn, *PageUpBtn, *PageDownBtn;
    QToolButton *Shot_TimeBtn, *DeltaBtn, *ROCBtn, *AccBtn, *PolyDeltaBtn, *DPolyOrderUp,
        *DPolyOrderDown, *DeltaABBtn, *OverlayBtn, *PlotPointsBtn, *NominalBtn, *ViewListBtn;
    int DPolyOrderPosition = 5;
    void SetPolyOrderPosition(int position);

    QScrollArea* PlotBox;
    QWidget* PlotCanvas;
    QWidget* OrdinatePanel;
    QWidget* Info;
    QLabel *PlotNameLabel, *PlotLabel, *ActiveColour, *SeriesNameLabel, *SeriesType, *XLabel,
        *Xcoord, *YLabel, *Ycoord, *MeanLabel, *Mean, *StdevLabel, *Stdev, *Label0, *Info0,
        *NumObsLabel, *InfoNumObs, *Label5, *Info5;
    QGroupBox* SeriesBox;
    QPushButton* ApplySeriesAllBtn;
    QGroupBox* ScaleBox;
    QComboBox* ScaleBy;
    QLabel* ScaleByValueLabel;
    QLineEdit* ScaleByValue;
    QLabel *ScaleMinLabel, *ScaleMaxLabel;
    QLineEdit *ScaleMin, *ScaleMax;
    QPushButton *ApplyScaleSelectedBtn, *ApplyScaleAllBtn;

    QMenuBar* MenuBar;
    QMenu *FileMenu, *ViewMenu, *OptionsMenu, *ColourMenu, *PlotsPerScreenMenu, *CursorMenu,
        *HotkeysMenu, *MouseWheelMenu, *PlotPopup;
    QAction *FilePrintCurrent, *FilePrintItem, *FilePrinterSetup, *SaveSelectedPlotBitmap,
        *SaveFormBitmap, *FileExit;
    QAction *ViewZoomFactor, *ViewGridLines, *Hcursor, *Vcursor, *ViewPlotNames, *ViewList;
    std::vector<QAction*> PlotsPerScreenItems; // "1" .. "10"
    std::vector<QAction*> ColourItems;
    QAction *LoadPaletteItem, *SavePaletteItem, *PlotUpDown1, *PageUpDown1;
    QAction *PopupTitle, *Table1, *OverlayKey1, *ZoomOut1, *Reset1;
    std::vector<MultiplotSeries*> series_boxes;
    QLabel* hint_window;
    QTimer* Clock;
    QTimer* ZoomTimer;
    int ZoomTimerTag = 0;

    // Mouse state.
    bool cursor_shown = false;
    bool popup_shown = false;

signals:
    // Emitted when the window has written its settings and is about to go.
    void ChartClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The plot part of a PDF file's name: the one plot printed, else "Plots".
    std::string PdfPlotName(const std::vector<int>& plots) const;
    void BuildForm();
    void BuildToolBar();
    void BuildMenus();
    void BuildInfoPanel();
    void FreeRows();
    void RebuildRows();
    void UpdateNavigationButtons();
    void SetZoomButtons(const ChartNavigation::HorizontalZoom& zoom);
    void SetScrolling(bool on);
    int PlotAreaWidth() const;
    int PlotAreaHeight() const;
    int ScrollPosition() const;
    void SetScrollPosition(int position);
    DerivedMode CurrentMode() const;
    PlotPaintStyle PaintStyle(bool paper) const;
    // The overlay models of a row's drawing, reused from its last drawing where they still fit.
    std::vector<std::unique_ptr<SinglePlotModel>>& OverlayModels(SinglePlot& row);
    void DrawOverlaysAndSeries(QPainter& painter, SinglePlotModel& model,
                               std::vector<std::unique_ptr<SinglePlotModel>>& overlays);
    void RedrawRowsOnScreen();
    // The Y-label strip as wide as the labels of the rows on screen need (never narrower
    // than its default, at most a limit): rows are placed again at the new width, keeping
    // their views. Asked after a row is drawn; done once when the events are handled.
    void RequestOrdinateFit(const SinglePlotModel& row);
    void FitOrdinateStrip();
    // The plot area's background in the palette's background colour.
    void ApplyBackgroundColour();
    void SetPlotActive(int plot);
    void ReportPolyFailure();
    void StepTimerTick();
    void StartStep(int tag);
    void StopStep();
    void ShowOverlayHint(SinglePlot& row, int x, int y);
    // The X, point and value readouts at the place readout_ holds, read from row's current
    // curve; cleared where the row has nothing there.
    void ShowReadouts(const SinglePlot& row);
    void ClearReadouts();
    void WriteSettings();
    // One plot in its cell of a page (cell corner and size in device pixels).
    void PaintPrintedPlot(QPainter& painter, int plot, int cellX, int cellY, int cellWidth,
                          int cellHeight, double ppi);
    void PrintCaption(QPainter& painter, const SinglePlotModel& m);
    void PrintOverlayCaption(QPainter& painter, const SinglePlotModel& m);

    // Where the readouts were taken: the plot, the X value under the mouse and, after a left
    // press, the pixel row whose Y value they show. They belong to that plot alone: the info
    // panel reads them again from its curve whenever it describes that plot, and clears them
    // when it describes another.
    struct Readout {
        int plot = -1; // none
        float x = 0.0f;
        bool atPress = false;
        int pressY = 0;
    };
    Readout readout_;
    ChartModel model_;
    bool initialised_ = false;
    bool setting_up_ = false;
    bool settingsWritten_ = false;
    bool polyFailed_ = false;
    bool ordinateFitPending_ = false;
    std::vector<SinglePlot*> rows_; // by screen row
    TPlotLegend* legend_ = nullptr;
    TPlotListWindow* list_window_ = nullptr;
    TPrintPlot* print_dialog_ = nullptr;
    int lastWindowState_ = 0;
    bool minimisedNote_ = false;
    std::unique_ptr<QPrinter> printer_;
    QActionGroup* modeGroup_ = nullptr;
};

// The transponder chart: the X readout names transponders.
class TChart1 : public TChart {
    Q_OBJECT
public:
    explicit TChart1(QWidget* owner);
};

// Creates a chart window owned by `owner`, sets it up with the record, lets the creator adjust
// it (colours, buttons) and shows it. Null when the record was refused (after its message).
TChart* OpenChart(QWidget* owner, multiplot_parms_struct record,
                  const std::function<void(TChart&)>& adjust = {});
