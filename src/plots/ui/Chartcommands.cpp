// The chart window's commands: paging and zoom, keys, view toggles and derived modes, scales
// and series, the info panel, colours, palettes and pictures.
#include "plots/ui/Chartform.h"

#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Qtdialogutils.h"
#include "common/ui/Qtgraphicsutils.h"
#include "plots/Chartpalette.h"
#include "plots/Chartsettings.h"
#include "plots/Plotattributes.h"
#include "plots/ui/Multiplotseries.h"
#include "plots/ui/Printplot.h"
#include "plots/ui/Singleplot.h"
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

using namespace ChartNavigation;

// ---- Paging and zoom ----

void TChart::UpBtnClick() {
    // Moves back one plot only when a plot comes before the active one; the move itself is left to
    // GotoPlot.
    if (model_.active_plot > 0)
        GotoPlot(model_.active_plot - 1);
}

void TChart::DownBtnClick() {
    // Stops at the last plot. With no plots, NumPlots() - 1 is -1, and the test fails for any
    // active index of -1 or more.
    if (model_.active_plot < model_.NumPlots() - 1)
        GotoPlot(model_.active_plot + 1);
}

void TChart::PageUpBtnClick() {
    // The target comes from the first visible plot and the plots per screen, not from the active
    // plot, so paging moves by screens.
    GotoPlot(PageUpTarget(model_.first_visible, model_.plots_per_screen));
}

void TChart::PageDownBtnClick() {
    // Works as page up does, with the plot count as the upper bound.
    GotoPlot(PageDownTarget(model_.first_visible, model_.plots_per_screen, model_.NumPlots()));
}

void TChart::SetZoomButtons(const HorizontalZoom& z) {
    ZoomInBtn->setEnabled(z.zoomInEnabled);
    ZoomOutBtn->setEnabled(z.zoomOutEnabled);
    // Back-to-original is offered exactly when zooming out is, as both only undo zooming.
    ZoomOriginalBtn->setEnabled(z.zoomOutEnabled);
}

void TChart::ZoomInBtnClick() {
    // The hourglass cursor lasts for the whole call, since the rows are rebuilt at their new
    // width.
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    // ZoomIn takes the current widths, factor, scroll position and plot area. It returns the new
    // row width, the scroll position to use afterwards, whether the rows are zoomed, and which
    // zoom buttons to enable.
    const HorizontalZoom z = ZoomIn(model_.row_width, model_.unzoomed_width, model_.max_width,
                                    static_cast<float>(model_.zoom_factor), ScrollPosition(),
                                    PlotAreaWidth(), model_.left_margin);
    // Only the step from unzoomed to zoomed turns scrolling on and recomputes the row height for a
    // scrolling layout; later steps keep both.
    if (z.zoomed && !model_.zoomed) {
        SetScrolling(true);
        model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, true);
    }
    model_.row_width = z.rowWidth;
    // Once set, the zoomed flag stays set here even when ZoomIn reports no zoom; only zoom out and
    // back-to-original clear it.
    model_.zoomed = model_.zoomed || z.zoomed;
    // The scroll bar goes to 0 before the rebuild, and the computed position is set after it. The
    // position is then applied against the rows' new width rather than clamped to the old range.
    SetScrollPosition(0);
    RebuildRows();
    SetScrollPosition(z.scroll);
    SetZoomButtons(z);
    // Focus returns to the chart so its keys keep reaching keyPressEvent after the button click.
    setFocus();
}

void TChart::ZoomOutBtnClick() {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const HorizontalZoom z =
        ZoomOut(model_.row_width, model_.unzoomed_width, static_cast<float>(model_.zoom_factor),
                ScrollPosition(), PlotAreaWidth(), model_.left_margin);
    model_.row_width = z.rowWidth;
    // When ZoomOut reports no zoom left, the chart goes back to its unzoomed layout: the flag is
    // cleared, scrolling is off, and the row height is computed without scrolling.
    if (!z.zoomed) {
        model_.zoomed = false;
        SetScrolling(false);
        model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, false);
    }
    SetScrollPosition(0);
    RebuildRows();
    SetScrollPosition(z.scroll);
    SetZoomButtons(z);
    // Zooming in is enabled whenever rows are narrower than the maximum width, overriding what
    // SetZoomButtons set.
    ZoomInBtn->setEnabled(model_.max_width > model_.row_width);
}

void TChart::ZoomOriginalBtnClick() {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    // This is an unconditional return to the unzoomed width. No scroll position is needed, since
    // scrolling is switched off.
    const HorizontalZoom z = ZoomOriginal(model_.unzoomed_width);
    model_.row_width = z.rowWidth;
    model_.row_height = RowHeight(PlotAreaHeight(), model_.plots_per_screen, false);
    model_.zoomed = false;
    SetScrolling(false);
    RebuildRows();
    SetZoomButtons(z);
    // Zooming in stays possible only when the maximum width exceeds the unzoomed one.
    ZoomInBtn->setEnabled(model_.max_width > model_.unzoomed_width);
}

void TChart::ViewZoomFactorClick() {
    char current[32];
    // %g shows the current factor without trailing zeros: 2 appears as "2" and 1.5 as "1.5".
    std::snprintf(current, sizeof current, "%g", model_.zoom_factor);
    const std::string answer = ShowInputDialog("Zoom Factor", "Zoom Factor:", current, false);
    // An answer that ParseZoomFactor refuses leaves the factor as it was; a new factor takes
    // effect on the next zoom step.
    if (const std::optional<float> f = ParseZoomFactor(answer))
        model_.zoom_factor = *f;
}

namespace {

// Copies the six view fields of a plot model into the plain struct that ChartNavigation works on.
// SetView writes them back, so each navigation call sees and changes exactly these fields.
PlotView ViewOf(const SinglePlotModel& m) {
    return PlotView{m.x_view_min, m.x_view_max, m.y_min, m.y_max, m.x_zoomed, m.y_fixed};
}

void SetView(SinglePlotModel& m, const PlotView& v) {
    m.x_view_min = v.xViewMin;
    m.x_view_max = v.xViewMax;
    m.y_min = v.yMin;
    m.y_max = v.yMax;
    m.x_zoomed = v.xZoomed;
    m.y_fixed = v.yFixed;
}

} // namespace

void TChart::PlotZoomOutClick() {
    SinglePlot* row = Row(model_.active_plot);
    if (!row)
        return;
    // Both zoom flags are cleared before ComputeSeriesRanges. It then recomputes every series'
    // range with no zoomed x view or fixed y range left.
    row->model.x_zoomed = false;
    row->model.y_fixed = false;
    row->model.ComputeSeriesRanges(row->model.num_series);
    DrawPlot(model_.active_plot);
}

void TChart::ZoomStep(int plot, int tag) {
    SinglePlot* row = Row(plot);
    // A plot without points is left alone; otherwise the view, the tag that picks the step, and
    // x_last go to ChartNavigation::ZoomStep.
    if (!row || row->model.num_points == 0)
        return;
    PlotView v = ViewOf(row->model);
    ChartNavigation::ZoomStep(v, tag, row->model.x_last);
    SetView(row->model, v);
    DrawPlot(plot);
}

// Stores the step kind for the timer and starts it. Each timeout runs StepTimerTick, so stepping
// repeats until StopStep is called.
void TChart::StartStep(int tag) {
    ZoomTimerTag = tag;
    ZoomTimer->start();
}

void TChart::StopStep() {
    ZoomTimer->stop();
}

// Steps the active plot with the tag that StartStep stored.
void TChart::StepTimerTick() {
    ZoomStep(model_.active_plot, ZoomTimerTag);
}

void TChart::MouseWheel(bool up, Qt::KeyboardModifiers keys, Qt::MouseButtons buttons) {
    // Wheel input is ignored before the chart is set up and while it has no rows.
    if (!initialised_ || rows_.empty())
        return;
    WheelInput in;
    in.up = up;
    in.ctrl = keys & Qt::ControlModifier;
    in.shift = keys & Qt::ShiftModifier;
    in.alt = keys & Qt::AltModifier;
    in.leftButton = buttons & Qt::LeftButton;
    in.rightButton = buttons & Qt::RightButton;
    in.middleButton = buttons & Qt::MiddleButton;
    // The Up/Down plot mode and the enabled state of the four navigation buttons go into
    // MouseWheelAction, which picks among navigation and zoom actions.
    in.plotMode = PlotUpDown1->isChecked();
    in.enabled = {UpBtn->isEnabled(), DownBtn->isEnabled(), PageUpBtn->isEnabled(),
                  PageDownBtn->isEnabled()};
    const WheelAction action = MouseWheelAction(in);
    switch (action) {
    case WheelAction::None:
        return;
    // Navigation goes through the buttons' click(), which does nothing on a disabled button and
    // otherwise runs the same handler as a mouse click.
    case WheelAction::PlotUp:
        UpBtn->click();
        return;
    case WheelAction::PlotDown:
        DownBtn->click();
        return;
    case WheelAction::PageUp:
        PageUpBtn->click();
        return;
    case WheelAction::PageDown:
        PageDownBtn->click();
        return;
    // Every other action is a zoom about the mouse cursor.
    default:
        ZoomAboutCursor(action);
    }
}

void TChart::ZoomAboutCursor(WheelAction action) {
    // Zooms the plot under the mouse (the hot plot), which may differ from the active plot. A plot
    // without points is left alone.
    SinglePlot* row = Row(model_.hot_plot);
    if (!row || row->model.num_points == 0)
        return;
    // The cursor's screen position, mapped into the row, is measured from the plot area's margins
    // and scaled by the area's size. A zero-sized area falls back to its centre, 0.5.
    const QPoint at = row->mapFromGlobal(QCursor::pos());
    SinglePlotModel& m = row->model;
    const double fx = m.area_width > 0 ? (at.x() - m.left_margin) / m.area_width : 0.5;
    const double fy = m.area_height > 0 ? (at.y() - m.top_margin) / m.area_height : 0.5;
    PlotView v = ViewOf(m);
    // When ZoomAboutCursor reports no change, the view is not written back and nothing is redrawn.
    if (!ChartNavigation::ZoomAboutCursor(v, action, fx, fy, m.x_last))
        return;
    SetView(m, v);
    DrawPlot(model_.hot_plot);
}

void TChart::wheelEvent(QWheelEvent* event) {
    // The event is accepted in every case, so the wheel never reaches a parent widget. A turn with
    // no vertical part does nothing.
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    MouseWheel(delta > 0, event->modifiers(), event->buttons());
}

bool TChart::eventFilter(QObject* watched, QEvent* event) {
    // Wheel events on the scroll area's viewport are taken over and consumed, so the scroll area
    // does not scroll and the chart's wheel actions apply instead.
    if (watched == PlotBox->viewport() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    // A hint belongs to the point under the mouse: it goes when the mouse
    // leaves the plot area.
    if (watched == PlotBox->viewport() && event->type() == QEvent::Leave)
        hint_window->hide();
    return XForm::eventFilter(watched, event);
}

// ---- Keys ----

void TChart::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Escape is swallowed here and never handed to the base class.
    if (key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Every key but Escape also goes to the base class, after the chart's own handling.
    HandleChartKey(key);
    XForm::keyPressEvent(event);
}

// Left acts as Up and Right as Down. Each key acts only when its button is enabled, so no move is
// tried before the first plot or past the last.
void TChart::HandleChartKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (UpBtn->isEnabled())
            UpBtn->click();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (DownBtn->isEnabled())
            DownBtn->click();
        break;
    case Qt::Key_PageUp:
        if (PageUpBtn->isEnabled())
            PageUpBtn->click();
        break;
    case Qt::Key_PageDown:
        if (PageDownBtn->isEnabled())
            PageDownBtn->click();
        break;
    case Qt::Key_End:
        // End and Home jump straight to the last or first plot. The Down or Up button being
        // enabled stands for not being there already.
        if (DownBtn->isEnabled())
            GotoPlot(model_.NumPlots() - 1);
        break;
    case Qt::Key_Home:
        if (UpBtn->isEnabled())
            GotoPlot(0);
        break;
    default:
        break;
    }
}

void TChart::HotkeysClick(int tag) {
    static const char* captions[4] = {"Delete Above parms.hotkeys", "Delete Between parms.hotkeys",
                                      "Delete Below parms.hotkeys", "Toggle Obs Use parms.hotkeys"};
    // The four tags index the first four hotkey characters; any other tag is ignored.
    if (tag < 0 || tag > 3)
        return;
    char* keys = model_.parms.hotkeys;
    // An unset key (NUL) is offered as a space.
    const std::string current(1, keys[tag] ? keys[tag] : ' ');
    const std::string answer = ShowInputDialog(captions[tag], "Key:", current, false);
    // An empty answer keeps the key. Only the answer's first byte is stored, and the fifth byte is
    // set to NUL so the four keys stay a terminated string.
    if (!answer.empty()) {
        keys[tag] = answer[0];
        keys[4] = '\0';
    }
}

// ---- View toggles and modes ----

void TChart::ViewGridLinesClick() {
    RedrawRowsOnScreen();
}

void TChart::ViewPlotNamesClick() {
    // Plot names need a taller top margin, 20 pixels against 9. The rows are rebuilt for it, and
    // the active plot is set again afterwards.
    model_.top_margin = ViewPlotNames->isChecked() ? 20 : 9;
    RebuildRows();
    SetPlotActive(model_.active_plot);
}

void TChart::NominalBtnClick() {
    RedrawRowsOnScreen();
}

void TChart::PlotPointsBtnClick() {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    RedrawRowsOnScreen();
}

void TChart::Shot_TimeBtnClick() {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    // Button down means time in seconds. Button up means shot points, which is when x_is_shot
    // holds and the label reads SP:.
    model_.x_is_shot = !Shot_TimeBtn->isChecked();
    XLabel->setText(Shot_TimeBtn->isChecked() ? QStringLiteral("Secs:") : QStringLiteral("SP:"));
    RedrawRowsOnScreen();
}

void TChart::ZoomWindowBtnClick() {
    ZoomWindowBtn->setToolTip(ZoomWindowBtn->isChecked() ? QStringLiteral("Disable Zoom Window")
                                                         : QStringLiteral("Enable Zoom Window"));
}

// Called with the mode button just toggled. Unchecking that button leaves all four up (no derived
// mode), and a null sender unchecks none.
void TChart::ROCDeltaBtnClick(QToolButton* sender) {
    // One group: at most one mode button is down.
    for (QToolButton* b : {ROCBtn, AccBtn, DeltaBtn, PolyDeltaBtn})
        if (b != sender && sender && sender->isChecked())
            b->setChecked(false);
    // Turning PolyDelta on takes its polynomial order from DPolyOrderPosition.
    if (sender == PolyDeltaBtn && PolyDeltaBtn->isChecked())
        model_.work_poly_order = DPolyOrderPosition;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const DerivedMode mode = CurrentMode();
    for (SinglePlot* row : rows_) {
        SinglePlotModel& m = row->model;
        // y_fixed is cleared only for the range computation and the redraw. Each row is drawn with
        // ranges fitted to its new derived data, then the flag is put back.
        const bool fixed = m.y_fixed;
        m.SetMode(mode);
        if (!m.ApplyDerivedMode())
            polyFailed_ = true;
        m.y_fixed = false;
        m.ComputeSeriesRanges(m.num_series);
        DrawPlot(row->PlotIndex());
        m.y_fixed = fixed;
    }
    ReportPolyFailure();
}

// ---- Scales and series ----

void TChart::SelectScaleClick() {
    // Ignored while the window is being set up and before it is initialised.
    if (setting_up_ || !initialised_)
        return;
    const int n = model_.NumSeries();
    // The ScaleBy item of each mode depends on the series count n, through ScaleModeMinMax,
    // ScaleModeMean and ScaleModeNominal.
    const int item = ScaleBy->currentIndex();
    const plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(model_.active_plot)];
    auto number = [](float v) { return QString::fromStdString(FormatGeneral(v)); };
    const bool minMax = item == ScaleModeMinMax(n);
    const bool mean = item == ScaleModeMean(n);
    const bool nominal = item == ScaleModeNominal(n);
    ScaleMinLabel->setVisible(minMax);
    ScaleMin->setVisible(minMax);
    ScaleMaxLabel->setVisible(minMax);
    ScaleMax->setVisible(minMax);
    ScaleByValueLabel->setVisible(mean || nominal);
    ScaleByValue->setVisible(mean || nominal);
    if (minMax) {
        ScaleMin->setText(number(e.scale_min));
        ScaleMax->setText(number(e.scale_max));
    } else if (mean) {
        // Byte B1 is the plus-minus sign in Latin-1, so the label reads Mean ± beside the value
        // field.
        ScaleByValueLabel->setText(QString::fromLatin1("Mean \xB1"));
        ScaleByValue->setText(number(e.mean_range));
    } else if (nominal) {
        ScaleByValueLabel->setText(QString::fromLatin1("Nominal \xB1"));
        ScaleByValue->setText(number(e.nominal_range));
    }
}

void TChart::ApplyScaleBtnClick(bool all) {
    if (!initialised_)
        return;
    const int n = model_.NumSeries();
    // Edits go into a copy of the active plot's parameters; nothing is stored until every needed
    // field has been read.
    plot_parms_struct values = model_.plot_parms[static_cast<std::size_t>(model_.active_plot)];
    const int item = ScaleBy->currentIndex();
    // With no item selected (-1), the mode stays the active plot's.
    if (item >= 0)
        values.scale_mode = item;
    // A value that cannot be a scale is refused with a message; the plots keep theirs.
    bool usable = true;
    // Reads one field through ReadScaleValue, with the range flag set for the ± fields. After the
    // first refusal, later fields are not read and no second message appears.
    auto read = [&](QLineEdit* e, bool range) {
        float v = 0.0f;
        std::string message;
        if (usable && !ReadScaleValue(Gui::ToBytes(e->text()), range, v, message)) {
            usable = false;
            ErrorBox(message, Ui::mbOK);
            e->setFocus();
        }
        return v;
    };
    if (item == ScaleModeMinMax(n)) {
        float lo = read(ScaleMin, false);
        float hi = read(ScaleMax, false);
        if (!usable)
            return;
        // Reversed bounds are swapped and shown swapped: min 10 and max 2 become 2 and 10.
        if (lo > hi) {
            std::swap(lo, hi);
            ScaleMin->setText(QString::fromStdString(FormatGeneral(lo)));
            ScaleMax->setText(QString::fromStdString(FormatGeneral(hi)));
        }
        values.scale_min = lo;
        values.scale_max = hi;
    } else if (item == ScaleModeMean(n)) {
        values.mean_range = read(ScaleByValue, true);
    } else if (item == ScaleModeNominal(n)) {
        values.nominal_range = read(ScaleByValue, true);
    }
    if (!usable)
        return;
    // All five scale fields are copied, including unedited ones. Applying to all plots therefore
    // gives every plot the active plot's full scale settings.
    auto apply = [&](plot_parms_struct& e) {
        e.scale_mode = values.scale_mode;
        e.scale_min = values.scale_min;
        e.scale_max = values.scale_max;
        e.mean_range = values.mean_range;
        e.nominal_range = values.nominal_range;
    };
    // When applied to all, only the rows on screen are redrawn; when applied to one, only the
    // active plot is redrawn.
    if (all) {
        for (plot_parms_struct& e : model_.plot_parms)
            apply(e);
        RedrawRowsOnScreen();
    } else {
        apply(model_.plot_parms[static_cast<std::size_t>(model_.active_plot)]);
        DrawPlot(model_.active_plot);
    }
}

void TChart::ApplySeriesSelectedBtnClick(bool all) {
    if (!initialised_)
        return;
    // The checked boxes' series, in box order, become the visible list.
    std::vector<int32_t> visible;
    for (MultiplotSeries* box : series_boxes)
        if (box->isChecked())
            visible.push_back(box->series_index);
    const int main = model_.plot_parms[static_cast<std::size_t>(model_.active_plot)].main_series;
    // Applying to all also gives every plot the active plot's main series; applying to one leaves
    // main_series alone.
    if (all) {
        for (plot_parms_struct& e : model_.plot_parms) {
            e.visible_series = visible;
            e.main_series = main;
        }
    } else {
        model_.plot_parms[static_cast<std::size_t>(model_.active_plot)].visible_series = visible;
    }
    RedrawRowsOnScreen();
    // The boxes are then set again from the active plot's stored list.
    SyncSeriesCheckBoxes(model_.active_plot);
}

void TChart::SyncSeriesCheckBoxes(int plot) {
    if (plot < 0 || plot >= model_.NumPlots())
        return;
    const std::vector<int32_t>& visible =
        model_.plot_parms[static_cast<std::size_t>(plot)].visible_series;
    // Each box is checked exactly when its series is in the plot's visible list.
    for (MultiplotSeries* box : series_boxes) {
        const bool on =
            std::find(visible.begin(), visible.end(), box->series_index) != visible.end();
        box->SetCheckedQuietly(on);
    }
}

void TChart::SeriesCheckClick(MultiplotSeries* box) {
    if (setting_up_ || !initialised_)
        return;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    // The boxes' checked fields are refreshed first, because isChecked below and LabelClick read
    // the fields rather than the widgets.
    for (MultiplotSeries* b : series_boxes)
        b->checked = b->isChecked();
    plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(model_.active_plot)];
    const int n = model_.NumSeries();
    // Uses a series number as a box index, so box k must hold series k. Out-of-range numbers count
    // as unchecked.
    auto isChecked = [this](int series) {
        return series >= 0 && series < static_cast<int>(series_boxes.size()) &&
               series_boxes[static_cast<std::size_t>(series)]->checked;
    };
    // Checking a box makes its series the main one. The history shifts down one place, losing the
    // last of its n entries, and the old main goes in front. With n = 3, [a, b, c] becomes [old
    // main, a, b].
    if (box->isChecked()) {
        for (int k = n - 2; k >= 0; --k)
            e.previous_main_series[static_cast<std::size_t>(k + 1)] =
                e.previous_main_series[static_cast<std::size_t>(k)];
        e.previous_main_series[0] = e.main_series;
        e.main_series = box->series_index;
    } else if (e.main_series == box->series_index) {
        // The latest earlier main series still drawn, else the first drawn series: the info
        // panel never describes a series that is not drawn.
        int next = -1;
        for (int k = 0; k < n && next < 0; ++k) {
            const int candidate = e.previous_main_series[static_cast<std::size_t>(k)];
            if (candidate != box->series_index && isChecked(candidate))
                next = candidate;
        }
        for (int s = 0; s < n && next < 0; ++s)
            if (isChecked(s))
                next = s;
        // With no series checked at all, main_series stays as it was.
        if (next >= 0)
            e.main_series = next;
    }
    // The change is applied to the active plot alone, which redraws the rows on screen and resyncs
    // the boxes.
    ApplySeriesSelectedBtnClick(false);
    UpdateInfoPanel(model_.hot_plot);
    if (legend_)
        OverlayKeyClick();
}

void TChart::LabelClick(MultiplotSeries* box) {
    // Only a drawn series can become the main one through its label; the history of earlier main
    // series is not touched.
    if (!box->checked)
        return;
    model_.plot_parms[static_cast<std::size_t>(model_.active_plot)].main_series = box->series_index;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    DrawPlot(model_.active_plot);
    if (legend_)
        OverlayKeyClick();
}

// ---- Info panel ----

void TChart::UpdateInfoPanel(int plot) {
    // Does nothing for a plot without a row.
    SinglePlot* row = Row(plot);
    if (!row)
        return;
    const SinglePlotModel& m = row->model;
    const plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(plot)];
    PlotLabel->setText(Gui::FromBytes(model_.parms.plot_names[static_cast<std::size_t>(plot)]));
    // Zoom out is offered while the x view is zoomed or the y range is fixed.
    ZoomOut1->setEnabled(m.x_zoomed || m.y_fixed);
    // main_series is clamped into the series range before it indexes the names and statistics.
    const int s = std::clamp<int>(e.main_series, 0, model_.NumSeries() - 1);
    std::string prefix;
    // A derived mode puts its name in front of the series name, as ROC followed by the name; the
    // plain mode adds nothing.
    switch (m.Mode()) {
    case DerivedMode::kROC:
        prefix = "ROC ";
        break;
    case DerivedMode::kAcc:
        prefix = "Acc ";
        break;
    case DerivedMode::kDelta:
        prefix = "Delta ";
        break;
    case DerivedMode::kPolyD:
        prefix = "PolyD ";
        break;
    default:
        break;
    }
    SeriesType->setText(
        Gui::FromBytes(prefix + model_.parms.series_names[static_cast<std::size_t>(s)]));
    // The colour the row draws its own curve in: red when it carries overlays.
    ActiveColour->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 6px;")
                                    .arg(ColourToQColor(m.SeriesColour(s)).name()));
    // A series without a counted point has no mean to show.
    const bool counted = m.counted[static_cast<std::size_t>(s)] > 0;
    const double mean = m.mean[static_cast<std::size_t>(s)];
    if (!counted)
        Mean->clear();
    else if (mean != kMissingValue && std::isfinite(mean))
        Mean->setText(Gui::FromBytes(m.ValueText(mean)));
    const double sd = m.sd[static_cast<std::size_t>(s)];
    // The standard deviation shows three decimals. It is blank when the series has no counted
    // point or the value is missing or not finite.
    Stdev->setText(counted && sd != kMissingValue && std::isfinite(sd)
                       ? QString::fromStdString(Format("%.3lf", sd))
                       : QString());
    InfoNumObs->setText(QString::number(m.num_points));
    // A partner below 0 means no comparison; otherwise Vs and the partner's name are shown.
    const int partner = model_.comparison_partner[static_cast<std::size_t>(plot)];
    if (partner >= 0) {
        Label0->setText(QStringLiteral("Vs"));
        Info0->setText(Gui::FromBytes(model_.parms.plot_names[static_cast<std::size_t>(partner)]));
    } else {
        Label0->clear();
        Info0->clear();
    }
    // The readouts name a point of the plot the panel names, as its curve is now, or nothing.
    if (readout_.plot == plot)
        ShowReadouts(*row);
    else
        ClearReadouts();
}

// ---- Colours, palettes, bitmaps ----

void TChart::ViewColourClick(int item) {
    // Out-of-range items are ignored. A cancelled dialog returns an invalid colour and changes
    // nothing.
    if (item < 0 || item >= static_cast<int>(ColourItems.size()))
        return;
    // The colour an item shows: a series colour, or the copy of a named colour.
    const QColor current = ColourToQColor(Colour(item));
    const QColor chosen = QColorDialog::getColor(current, this);
    if (!chosen.isValid())
        return;
    ApplyColour(item, QColorToColour(chosen));
}

void TChart::ApplyBackgroundColour() {
    // The canvas and the scroll area's viewport both take the background colour, so they show the
    // same colour behind the rows.
    QPalette background = PlotCanvas->palette();
    background.setColor(QPalette::Window, ColourToQColor(Colour(kColourBackground)));
    PlotCanvas->setPalette(background);
    PlotBox->viewport()->setPalette(background);
}

void TChart::ApplyColour(int item, TColor colour) {
    const int n = model_.NumSeries();
    // When ApplyColourChoice refuses the item or colour, nothing else is updated.
    if (!ApplyColourChoice(model_.colours, n, item, colour))
        return;
    ApplyBackgroundColour();
    // Items below the series count are series colours, and the matching check box swatch follows
    // them; the others are named colours.
    if (item < n)
        series_boxes[static_cast<std::size_t>(item)]->SetColour(Colour(item));
    RedrawRowsOnScreen();
}

void TChart::SavePaletteClick() {
    // setDefaultSuffix adds .pal to a name typed without a suffix.
    QFileDialog dialog(this, QStringLiteral("Save Palette"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Palette files (.pal) (*.pal)"));
    dialog.setDefaultSuffix(QStringLiteral("pal"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    PrepareSaveDialog(dialog, ApplicationFolder() + "/", "");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SavePalette(Gui::ToPath(dialog.selectedFiles().first()));
}

bool TChart::SavePalette(const std::string& path) {
    // The boxes' colours are copied into the model first, so the file holds the colours on screen.
    for (MultiplotSeries* box : series_boxes)
        model_.colours[static_cast<std::size_t>(box->series_index)] = box->Colour();
    return SavePaletteFile(path, model_.colours);
}

void TChart::LoadPaletteClick() {
    QFileDialog dialog(this, QStringLiteral("Load Palette"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Palette files (*.pal)"));
    dialog.setDefaultSuffix(QStringLiteral("pal"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    PrepareOpenDialog(dialog, ApplicationFolder() + "/", "");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadPalette(Gui::ToPath(dialog.selectedFiles().first()));
}

bool TChart::LoadPalette(const std::string& path) {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    // On failure the boxes, background and rows are not touched.
    if (!LoadPaletteFile(path, model_.colours, model_.NumSeries()))
        return false;
    for (MultiplotSeries* box : series_boxes)
        box->SetColour(Colour(box->series_index));
    ApplyBackgroundColour();
    RedrawRowsOnScreen();
    return true;
}

void TChart::SaveBitmapBtnClick(bool wholeForm) {
    QFileDialog dialog(this, QStringLiteral("Save Active Plot"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {QStringLiteral("PNG image (*.png)"), QStringLiteral("Windows Bitmap (*.bmp)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveBitmap(Gui::ToPath(dialog.selectedFiles().first()), wholeForm);
}

bool TChart::SaveBitmap(const std::string& path, bool wholeForm) {
    // The whole window is grabbed when wholeForm is set, otherwise the active row's picture. A
    // null image, as with no active row, returns false with no message.
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    QImage image;
    if (wholeForm) {
        image = grab().toImage();
    } else if (SinglePlot* row = Row(model_.active_plot)) {
        image = row->Picture();
    }
    if (image.isNull())
        return false;
    const QString name = Gui::FromPath(path);
    // The format follows the extension, case ignored: Plot.BMP is written as BMP, and any other
    // name, plot.jpg included, as PNG.
    const bool bmp = name.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
    // The image is encoded in memory first, so an encoding failure is reported before any file is
    // touched; WriteFileSafely then writes the bytes.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, bmp ? "BMP" : "PNG")) {
        ShowFileError(path, EIO);
        return false;
    }
    return WriteFileSafely(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
